// SPDX-License-Identifier: GPL-3.0-or-later
// How long merging a sync tool's conflict copy of a 1 MB year file takes
// (read, planned, written, as "Merge day by day" and --import COPY do), with
// and without a base, and what keeping the base costs a save and a load.
// Each figure is the median of ROUNDS runs:
//   quillory_merge_bench [ROUNDS]

#include "diary_folder.h"
#include "diary_import.h"
#include "diary_store.h"
#include "import_sources.h"
#include "merge_base.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Every day of 2024 with thirteen lines of about 110 characters: 1 MB as
// UTF-16. changed names the days given one more line, with what.
QString yearText(const std::function<QString(QDate)> &extraLine)
{
    QString text;
    const QString line = QStringLiteral("Walked by the river, coffee with friends, then work on the "
                                        "garden until the rain came back again. ");
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1)) {
        text += QStringLiteral("|||| %1 %2\r\n")
                        .arg(QLocale(QLocale::English).dayName(day.dayOfWeek()),
                             day.toString(Qt::ISODate));
        for (int i = 0; i < 13; ++i)
            text += QString::number(i) + QLatin1Char(' ') + line + QStringLiteral("\r\n");
        const QString extra = extraLine(day);
        if (!extra.isEmpty())
            text += extra + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return text;
}

QString nothing(QDate)
{
    return QString();
}

// This computer changed every tenth day, the other every seventh: some days
// were changed on both.
QString ours(QDate day)
{
    return day.dayOfYear() % 10 == 0 ? QStringLiteral("Written here") : QString();
}

QString theirs(QDate day)
{
    return day.dayOfYear() % 7 == 0 ? QStringLiteral("Written there") : QString();
}

bool write(const QString &path, const QString &text)
{
    QString error;
    const bool ok = writeDiaryFile(nullptr, path, text, path + QStringLiteral(".tmp"), &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double milliseconds(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const QString base = yearText(nothing);
    const QString here = yearText(ours);
    const QString there = yearText(theirs);
    std::printf("year file: %lld bytes\n", static_cast<long long>(diaryFileBytes(here.size())));

    for (const bool withBase : {true, false}) {
        std::vector<double> plans;
        std::vector<double> merges;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir dir;
            const QString yearFile = dir.filePath(QStringLiteral("db2024.txt"));
            const QString copy = dir.filePath(QStringLiteral("db2024 (conflicted copy 2024-11-01).txt"));
            if (!write(yearFile, base))
                return 1;
            if (withBase)
                noteFileRead(yearFile, base, nullptr);
            if (!write(yearFile, here) || !write(copy, there))
                return 1;
            const DiaryFolder folder(dir.path(), nullptr);
            plans.push_back(milliseconds([&] {
                const ImportSource source = readImportSource(copy, ImportFormat::Quillory);
                planImport(folder, source);
            }));
            QString error;
            bool merged = false;
            merges.push_back(milliseconds([&] {
                const ImportSource source = readImportSource(copy, ImportFormat::Quillory);
                merged = writeImport(folder, source, QDateTime::currentDateTime(), &error);
            }));
            if (!merged) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
        }
        std::printf("conflict copy, %s: read and planned %.1f ms, read, merged and written "
                    "%.1f ms\n",
                    withBase ? "with a base" : "without a base", median(plans), median(merges));
    }

    // A save of one day with nothing changed elsewhere, and the part of it
    // that notes what was written for the base; a load that finds the file
    // as noted, and one that takes a new base.
    QTemporaryDir dir;
    const QString yearFile = dir.filePath(QStringLiteral("db2024.txt"));
    if (!write(yearFile, here))
        return 1;
    std::vector<double> saves;
    std::vector<double> notes;
    std::vector<double> loads;
    std::vector<double> newBases;
    QString text;
    QString error;
    for (int round = 0; round < rounds; ++round) {
        SaveGuard guard;
        QString loaded;
        loadDay(nullptr, dir.path(), QDate(2024, 3, 1), &text, &error, &loaded);
        guard.expected = loaded;
        saves.push_back(milliseconds([&] {
            saveDay(nullptr, dir.path(), QDate(2024, 3, 1), QString(),
                    text.trimmed() + QStringLiteral("\nmore ") + QString::number(round), &error,
                    &guard);
        }));
        notes.push_back(milliseconds([&] { noteFileWritten(yearFile); }));
        loads.push_back(milliseconds([&] {
            loadDay(nullptr, dir.path(), QDate(2024, 3, 2), &text, &error);
        }));
        // Written over by another program: a new file, a new base.
        write(yearFile, here + QStringLiteral("\r\n"));
        newBases.push_back(milliseconds([&] {
            loadDay(nullptr, dir.path(), QDate(2024, 3, 2), &text, &error);
        }));
    }
    std::printf("one-day save of a 1 MB year: %.2f ms, of which noting the write for the base "
                "%.2f ms\n",
                median(saves), median(notes));
    std::printf("one-day load (file read anew): %.2f ms; when it takes a new base: %.2f ms\n",
                median(loads), median(newBases));
    return 0;
}
