// SPDX-License-Identifier: GPL-3.0-or-later
// How long importing ten years of daily notes takes: 3,650 Markdown files,
// one a day, read and merged into an empty diary, against the floor of
// saving the same ten year files (writeDiaryFile, crash-safe) and nothing
// else; and the process's peak memory after each. scripts/bench.sh may run
// it:
//   quillory_import_bench FOLDER [ROUNDS]

#include "diary_folder.h"
#include "diary_import.h"
#include "diary_store.h"
#include "import_sources.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int noteCount = 3650;
const QDate firstDay(2015, 1, 1);

// A day's words: three to eight lines of ordinary words, a few hundred
// bytes, the same every run.
QByteArray noteText(QRandomGenerator *random)
{
    static const char *const words[] = {"walked", "the", "river", "coffee", "rain", "work",
                                        "meeting", "book", "slept", "well", "garden",
                                        "Grüße", "friends", "dinner", "tired", "happy"};
    QByteArray text;
    const int lines = 3 + int(random->bounded(6));
    for (int line = 0; line < lines; ++line) {
        const int count = 4 + int(random->bounded(10));
        for (int word = 0; word < count; ++word) {
            text += words[random->bounded(int(sizeof words / sizeof words[0]))];
            text += word + 1 < count ? ' ' : '\n';
        }
    }
    return text;
}

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double timedMs(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-52s %9.1f %9.1f %9ld\n", what, ms[ms.size() / 2], ms.front(), peakKilobytes());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillory_import_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString notes = root + QStringLiteral("/notes");
    const QString diary = root + QStringLiteral("/diary");
    const QString floor = root + QStringLiteral("/floor");
    if (!QDir().mkpath(notes))
        return 1;
    QRandomGenerator random(2015);
    qint64 noteBytes = 0;
    for (int n = 0; n < noteCount; ++n) {
        const QDate day = firstDay.addDays(n);
        QFile file(notes + QLatin1Char('/') + day.toString(Qt::ISODate) + QStringLiteral(".md"));
        const QByteArray text = noteText(&random);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
        noteBytes += text.size();
    }
    std::printf("Importing %d daily notes (%.1f MB, %s to %s) into an empty diary, against\n"
                "saving the ten year files it makes; median and fastest of %d rounds in ms,\n"
                "the process's peak memory up to then in kB. Files in the page cache.\n\n",
                noteCount, double(noteBytes) / 1e6, qPrintable(firstDay.toString(Qt::ISODate)),
                qPrintable(firstDay.addDays(noteCount - 1).toString(Qt::ISODate)), rounds);
    std::printf("%-52s %9s %9s %9s\n", "", "median", "fastest", "peak kB");
    std::printf("%-52s %9s %9s %9ld\n", "(notes written, before any step)", "", "",
                peakKilobytes());

    // The import first, so that the year files to save are the ones it made.
    const QDateTime now(QDate(2025, 1, 1), QTime(9, 30));
    std::vector<double> importMs;
    for (int round = 0; round < rounds; ++round) {
        QDir(diary).removeRecursively();
        if (!QDir().mkpath(diary))
            return 1;
        QString error;
        bool ok = true;
        importMs.push_back(timedMs([&] {
            const ImportSource source = readImportSource(notes, ImportFormat::DailyNotes);
            ok = source.entries.size() == size_t(noteCount)
                    && writeImport(DiaryFolder(diary, nullptr), source, now, &error);
        }));
        if (!ok) {
            std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    std::vector<double> onlyReadMs;
    for (int round = 0; round < rounds; ++round)
        onlyReadMs.push_back(timedMs([&] { readImportSource(notes, ImportFormat::DailyNotes); }));

    QStringList texts;
    const QList<int> years = yearsInFolder(diary);
    for (const int year : years) {
        QString text;
        QString error;
        if (!readDiaryFile(nullptr, fileNameOf(diary, FileKind::Year, year, {}), &text, &error))
            return 1;
        texts << text;
    }
    std::vector<double> floorMs;
    for (int round = 0; round < rounds; ++round) {
        QDir(floor).removeRecursively();
        if (!QDir().mkpath(floor))
            return 1;
        bool ok = true;
        QString error;
        floorMs.push_back(timedMs([&] {
            for (qsizetype i = 0; i < years.size() && ok; ++i) {
                const QString path = fileNameOf(floor, FileKind::Year, years[i], {});
                ok = writeDiaryFile(nullptr, path, texts[i], path + QStringLiteral(".part"),
                                    &error);
            }
        }));
        if (!ok) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
            return 1;
        }
    }
    // In the order measured, so the peak beside each is the peak up to it.
    report("import: read, merge, write the 10 year files", importMs);
    report("reading the notes only (readImportSource)", onlyReadMs);
    report("floor: save the 10 year files (writeDiaryFile)", floorMs);
    return 0;
}
