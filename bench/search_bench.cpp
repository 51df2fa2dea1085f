// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the diary search is, side by side with ripgrep in the same run.
// scripts/bench_search.sh builds and runs it.
//
//   quillory_search_bench --make-files DIR [--big]
//        DIR/1MB: 10 year files of about 1 MB; with --big also
//        DIR/10MB: 30 year files of about 10 MB (300 MB)
//   quillory_search_bench --files DIR [--big]
//
// "First search" is a search by a searcher that has read nothing yet (the
// page cache is warm, as for ripgrep); "repeated" searches the unchanged
// files again, and "other" searches them for the next word of the list. The
// repeat target is 10 ms of processor time. ripgrep (rg -c -i WORD FOLDER,
// which reads UTF-16 with a byte-order mark) is timed as a whole process.

#include "bench_support.h"
#include "diary_search.h"
#include "search_panel.h"
#include "year_file_maker.h"
#include "year_text_cache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

struct FileSet
{
    const char *label;
    int files;
    qint64 bytes;
    int firstYear;
};
const FileSet small{"1MB", 10, 1000000, 2015};
const FileSet big{"10MB", 30, 10000000, 1995};

const char *const words[] = {"thursday", "tandlaegen", "Grüße", "xylophone"};

QString folderOf(const QString &dir, const FileSet &set)
{
    return dir + QLatin1Char('/') + QString::fromLatin1(set.label);
}

int makeFiles(const QString &dir, const FileSet &set)
{
    const QString folder = folderOf(dir, set);
    if (!QDir().mkpath(folder))
        return 1;
    for (int i = 0; i < set.files; ++i) {
        const int year = set.firstYear + i;
        const QString path = folder + QStringLiteral("/db%1.txt").arg(year);
        if (!writeYearFile(path, makeYearFileText(year, set.bytes, quint64(year))))
            return 1;
    }
    std::printf("%s: %d year files of about %lld bytes\n", qPrintable(folder), set.files,
                static_cast<long long>(set.bytes));
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Processor time, user and system, of this process (all its threads) or of
// its finished children: on a busy machine it says more than the clock.
double cpuMs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// ripgrep as the user would run it; -1 when it cannot be run. cpu, when
// given, receives its processor time.
double ripgrepMs(const QString &folder, const char *word, double *cpu = nullptr)
{
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    QProcess rg;
    rg.setStandardOutputFile(QProcess::nullDevice());
    rg.start(QStringLiteral("rg"), {QStringLiteral("-c"), QStringLiteral("-i"),
                                    QString::fromUtf8(word), folder});
    if (!rg.waitForFinished(600000) || rg.exitStatus() != QProcess::NormalExit
        || rg.exitCode() > 1)
        return -1;
    const double wall = msSince(timer);
    if (cpu)
        *cpu = cpuMs(RUSAGE_CHILDREN) - cpuBefore;
    return wall;
}

SearchRequest requestFor(const QString &folder, const char *word)
{
    return {DiaryFolder(folder, nullptr), parseSearchQuery(QString::fromUtf8(word), false, false),
            {}};
}

void compareWithRipgrep(const QString &folder, int rounds)
{
    std::printf("\n%-12s %9s %10s %9s %10s %10s %9s %9s %9s %6s\n", "word", "rg ms", "first ms",
                "first/rg", "rg cpu", "first cpu", "repeat ms", "rep. cpu", "other cpu", "days");
    const size_t wordCount = std::size(words);
    for (size_t w = 0; w < wordCount; ++w) {
        const char *word = words[w];
        // Another word over the same kept texts: what a changed query costs.
        const char *otherWord = words[(w + 1) % wordCount];
        std::vector<double> rg;
        std::vector<double> first;
        std::vector<double> repeated;
        std::vector<double> rgCpu;
        std::vector<double> firstCpu;
        std::vector<double> repeatedCpu;
        std::vector<double> otherCpu;
        size_t days = 0;
        // Taking turns, so a busy moment of the machine hits both alike.
        for (int round = 0; round < rounds; ++round) {
            double cpu = 0;
            rg.push_back(ripgrepMs(folder, word, &cpu));
            rgCpu.push_back(cpu);
            DiarySearcher searcher;
            const double cpuBefore = cpuMs(RUSAGE_SELF);
            QElapsedTimer timer;
            timer.start();
            days = searcher.search(requestFor(folder, word)).size();
            first.push_back(msSince(timer));
            firstCpu.push_back(cpuMs(RUSAGE_SELF) - cpuBefore);
            for (int again = 0; again < 3; ++again) {
                const double repeatStart = cpuMs(RUSAGE_SELF);
                timer.restart();
                searcher.search(requestFor(folder, word));
                repeated.push_back(msSince(timer));
                repeatedCpu.push_back(cpuMs(RUSAGE_SELF) - repeatStart);
            }
            const double otherStart = cpuMs(RUSAGE_SELF);
            searcher.search(requestFor(folder, otherWord));
            otherCpu.push_back(cpuMs(RUSAGE_SELF) - otherStart);
        }
        const double rgMs = median(rg);
        const double firstMs = median(first);
        std::printf("%-12s %9.1f %10.1f %9.2f %10.1f %10.1f %9.2f %9.2f %9.2f %6zu\n", word, rgMs,
                    firstMs, rgMs > 0 ? firstMs / rgMs : 0.0, median(rgCpu), median(firstCpu),
                    median(repeated), median(repeatedCpu), median(otherCpu), days);
    }
}

// The whole 300 MB: time to the first file's results, to the end, the
// memory kept and the process's peak.
void searchBig(const QString &folder)
{
    std::printf("\n300 MB (30 files of 10 MB), one search each, searcher kept between words:\n");
    std::printf("%-12s %10s %14s %12s %12s %12s\n", "word", "rg ms", "first result", "all ms",
                "kept MiB", "peak MiB");
    DiarySearcher searcher;
    for (const char *word : words) {
        const double rgMs = ripgrepMs(folder, word);
        QElapsedTimer timer;
        timer.start();
        double firstResultMs = -1;
        searcher.search(requestFor(folder, word), nullptr, [&](std::vector<DayMatch>) {
            if (firstResultMs < 0)
                firstResultMs = msSince(timer);
        });
        std::printf("%-12s %10.1f %14.1f %12.1f %12.1f %12.1f\n", word, rgMs, firstResultMs,
                    msSince(timer), double(searcher.keptBytes()) / (1 << 20), peakResidentMb());
    }
    std::printf("memory bound of the kept texts: %.0f MiB\n",
                double(searcher.memoryBound()) / (1 << 20));
}

// Types a word into the search panel one key at a time, as fast as a quick
// typist, and records the longest time the event loop was kept from running
// meanwhile, until the last results are in.
void typingStalls(const QString &folder)
{
    SearchPanel panel(std::make_shared<YearTextCache>());
    panel.setScopeProvider([folder] { return SearchScope{DiaryFolder(folder, nullptr), {}}; });
    panel.show();
    QLineEdit *field = panel.queryField();
    qint64 longestGapNs = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapNs = qMax(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.restart();
    });
    const QString word = QStringLiteral("thursday");
    for (int round = 0; round < 2; ++round) {
        field->clear();
        settle();
        ticker.start();
        sinceTick.restart();
        longestGapNs = 0;
        for (QChar c : word) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 80)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QElapsedTimer wait;
        wait.start();
        while ((panel.isSearching() || wait.elapsed() < 400) && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ticker.stop();
        std::printf("typing \"%s\" (%s): longest event-loop stall %.1f ms, %d days found\n",
                    qPrintable(word), round == 0 ? "files not read yet" : "files kept",
                    double(longestGapNs) / 1e6, panel.daysFound());
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bool withBig = std::find_if(argv, argv + argc, [](const char *a) {
                             return std::strcmp(a, "--big") == 0;
                         }) != argv + argc;
    if (argc >= 3 && std::strcmp(argv[1], "--make-files") == 0) {
        const QString dir = QString::fromLocal8Bit(argv[2]);
        return makeFiles(dir, small) != 0 || (withBig && makeFiles(dir, big) != 0) ? 1 : 0;
    }
    if (argc < 3 || std::strcmp(argv[1], "--files") != 0) {
        std::fprintf(stderr, "usage: %s --make-files DIR [--big]\n"
                             "       %s --files DIR [--big]\n", argv[0], argv[0]);
        return 1;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    useOffscreenPlatform();
    isolateBenchSettings();
    QApplication app(argc, argv);

    const QString smallFolder = folderOf(dir, small);
    std::printf("10 year files of about 1 MB (%s), medians of 9 rounds.\n"
                "Times are wall-clock; cpu is processor time, user and system, of all threads:",
                qPrintable(smallFolder));
    compareWithRipgrep(smallFolder, 9);
    std::printf("\n");
    typingStalls(smallFolder);
    if (withBig)
        searchBig(folderOf(dir, big));
    return 0;
}
