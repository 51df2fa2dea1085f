// SPDX-License-Identifier: GPL-3.0-or-later
// How long importing ten years of daily notes takes: 3,650 Markdown files,
// one a day, read and merged into an empty diary, against two floors
// measured beside it in every round: saving the same ten year files
// (writeDiaryFile, crash-safe) and nothing else, and reading the same notes
// with bare QFile calls. Then cold: the import and the save floor each in a
// fresh process, taking turns. Also how much memory the import takes above
// what a fresh process held before it, against the largest year file and
// the whole import. scripts/bench.sh may run it:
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
#include <QProcess>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int noteCount = 3650;
const QDate firstDay(2015, 1, 1);

// A day's words: forty to seventy lines of ordinary words, about 3 kB (a
// page, as a diarist who writes every day may well write), the same every
// run; ten years of them are far more than one year's text.
QByteArray noteText(QRandomGenerator *random)
{
    static const char *const words[] = {"walked", "the", "river", "coffee", "rain", "work",
                                        "meeting", "book", "slept", "well", "garden",
                                        "Grüße", "friends", "dinner", "tired", "happy"};
    QByteArray text;
    const int lines = 40 + int(random->bounded(31));
    for (int line = 0; line < lines; ++line) {
        const int count = 4 + int(random->bounded(10));
        for (int word = 0; word < count; ++word) {
            text += words[random->bounded(int(sizeof words / sizeof words[0]))];
            text += word + 1 < count ? ' ' : '\n';
        }
    }
    return text;
}

long statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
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

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void report(const char *what, const std::vector<double> &ms)
{
    std::printf("%-52s %9.1f %9.1f\n", what, median(ms), *std::min_element(ms.begin(), ms.end()));
}

bool emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    return QDir().mkpath(path);
}

bool importInto(const QString &notes, const QString &diary, const QDateTime &now)
{
    QString error;
    const ImportSource source = openImportSource(notes, ImportFormat::DailyNotes);
    if (source.located.size() != size_t(noteCount)
        || !writeImport(DiaryFolder(diary, nullptr), source, now, &error)) {
        std::fprintf(stderr, "import failed: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// The reading floor: every note opened and read whole, as the notes' folder
// lists them, and nothing else done with it.
bool readNotesBare(const QString &notes)
{
    const QDir folder(notes);
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
            return false;
    }
    return true;
}

bool readYearFiles(const QString &diary, QList<int> *years, QStringList *texts)
{
    *years = yearsInFolder(diary);
    for (const int year : *years) {
        QString text;
        QString error;
        if (!readDiaryFile(nullptr, fileNameOf(diary, FileKind::Year, year, {}), &text, &error))
            return false;
        *texts << text;
    }
    return !years->isEmpty();
}

bool saveYearFiles(const QString &floor, const QList<int> &years, const QStringList &texts)
{
    QString error;
    for (qsizetype i = 0; i < years.size(); ++i) {
        const QString path = fileNameOf(floor, FileKind::Year, years[i], {});
        if (!writeDiaryFile(nullptr, path, texts[i], path + QStringLiteral(".part"), &error)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(error));
            return false;
        }
    }
    return true;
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
    // A fresh process's import: the memory it took and its time.
    if (argc > 2 && qstrcmp(argv[2], "--import-once") == 0) {
        const QString diary = root + QStringLiteral("/once");
        if (!emptyFolder(diary))
            return 1;
        const long before = statusKilobytes("VmRSS:");
        bool ok = false;
        const double ms = timedMs([&] {
            ok = importInto(root + QStringLiteral("/notes"), diary,
                            QDateTime(QDate(2025, 1, 1), QTime(9, 30)));
        });
        if (!ok)
            return 1;
        std::printf("%ld %.3f\n", statusKilobytes("VmHWM:") - before, ms);
        return 0;
    }
    // A fresh process's save of the year files the rounds made: its time.
    if (argc > 2 && qstrcmp(argv[2], "--save-once") == 0) {
        const QString floor = root + QStringLiteral("/floor-once");
        QList<int> years;
        QStringList texts;
        if (!emptyFolder(floor) || !readYearFiles(root + QStringLiteral("/diary"), &years, &texts))
            return 1;
        bool ok = false;
        const double ms = timedMs([&] { ok = saveYearFiles(floor, years, texts); });
        if (!ok)
            return 1;
        std::printf("%.3f\n", ms);
        return 0;
    }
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
                "saving the ten year files it makes and reading the notes with bare QFile\n"
                "calls, the three taking turns in each of %d rounds; median and fastest in\n"
                "ms. Files in the page cache.\n\n",
                noteCount, double(noteBytes) / 1e6, qPrintable(firstDay.toString(Qt::ISODate)),
                qPrintable(firstDay.addDays(noteCount - 1).toString(Qt::ISODate)), rounds);

    // One import first, so that the year files to save are the ones it makes.
    const QDateTime now(QDate(2025, 1, 1), QTime(9, 30));
    if (!emptyFolder(diary) || !importInto(notes, diary, now))
        return 1;
    QStringList texts;
    QList<int> years;
    if (!readYearFiles(diary, &years, &texts))
        return 1;
    qint64 largestYearBytes = 0;
    for (const QString &text : texts)
        largestYearBytes = std::max(largestYearBytes, qint64(text.size()) * 2);

    std::vector<double> importMs;
    std::vector<double> readMs;
    std::vector<double> bareReadMs;
    std::vector<double> saveMs;
    for (int round = 0; round < rounds; ++round) {
        bool ok = emptyFolder(diary) && emptyFolder(floor);
        importMs.push_back(timedMs([&] { ok = importInto(notes, diary, now); }));
        readMs.push_back(timedMs([&] {
            ok = ok && readImportSource(notes, ImportFormat::DailyNotes).entries.size()
                            == size_t(noteCount);
        }));
        bareReadMs.push_back(timedMs([&] { ok = ok && readNotesBare(notes); }));
        saveMs.push_back(timedMs([&] { ok = ok && saveYearFiles(floor, years, texts); }));
        if (!ok)
            return 1;
    }

    // Cold: each import and each save in a fresh process, taking turns. The
    // memory of one import is its peak above what the process held before,
    // so nothing freed by the rounds above is reused.
    const auto runOnce = [&root](const char *what, QList<QByteArray> *printed) {
        QProcess once;
        once.start(QCoreApplication::applicationFilePath(), {root, QLatin1String(what)});
        if (!once.waitForFinished(120000) || once.exitCode() != 0)
            return false;
        *printed = once.readAllStandardOutput().trimmed().split(' ');
        return true;
    };
    std::vector<double> coldImportMs;
    std::vector<double> coldSaveMs;
    std::vector<double> importKbs;
    for (int round = 0; round < rounds; ++round) {
        QList<QByteArray> imported;
        QList<QByteArray> saved;
        if (!runOnce("--import-once", &imported) || imported.size() != 2
            || !runOnce("--save-once", &saved) || saved.size() != 1) {
            std::fprintf(stderr, "a fresh process's import or save failed\n");
            return 1;
        }
        importKbs.push_back(imported.at(0).toDouble());
        coldImportMs.push_back(imported.at(1).toDouble());
        coldSaveMs.push_back(saved.at(0).toDouble());
    }
    const long importKb = long(median(importKbs));

    std::printf("%-52s %9s %9s\n", "", "median", "fastest");
    report("import: read, merge, write the 10 year files", importMs);
    report("  reading the notes (readImportSource)", readMs);
    report("floor: save the 10 year files (writeDiaryFile)", saveMs);
    report("floor: read the notes (QFile, nothing else)", bareReadMs);
    std::printf("\nimport ÷ save floor: %.2f×; import ÷ (save + read floors): %.2f× (medians)\n",
                median(importMs) / median(saveMs),
                median(importMs) / (median(saveMs) + median(bareReadMs)));
    std::printf("\nCold, each in a fresh process, taking turns, %d times:\n", rounds);
    report("import: read, merge, write the 10 year files", coldImportMs);
    report("floor: save the 10 year files (writeDiaryFile)", coldSaveMs);
    std::printf("cold import ÷ cold save floor: %.2f× (medians)\n\n",
                median(coldImportMs) / median(coldSaveMs));
    std::printf("memory one import takes (a fresh process's peak above its size before,\n"
                "median):\n"
                "%ld kB; the largest year file in memory %lld kB, the notes' text in memory\n"
                "(UTF-16) %lld kB\n",
                importKb, largestYearBytes / 1024, noteBytes * 2 / 1024);
    return 0;
}
