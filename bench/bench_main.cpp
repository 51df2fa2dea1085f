// SPDX-License-Identifier: GPL-3.0-or-later
// Quillory's performance benchmark. Measures, for year files of about 0.1, 1
// and 10 MB, what a user waits for (a change of day, opening raw view, a
// keystroke, start-up) against copying the same file with a flush to disk,
// and prints a table of times and ratios. scripts/bench.sh builds and runs it.
//
//   quillory_bench --make-year-files DIR    writes DIR/<size>/db2025.txt
//   quillory_bench --year-files DIR [--no-startup] [Google Benchmark flags]
//   quillory_bench --startup-probe KIND FOLDER   (used by the benchmark itself)

#include "bench_support.h"
#include "bench_table.h"
#include "day_text.h"
#include "diary_state.h"
#include "diary_store.h"
#include "encrypted_bench.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "spelling_bench.h"
#include "recovery_bench.h"
#include "startup_probe.h"
#include "undone_scan.h"
#include "year_file_maker.h"
#include "year_text_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QInputDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

QString yearFileIn(const QString &folder)
{
    return folder + QStringLiteral("/db%1.txt").arg(benchYear);
}

int makeYearFiles(const QString &dir)
{
    for (const BenchSize &size : benchSizes) {
        const QString folder = dir + QLatin1Char('/') + QString::fromLatin1(size.label);
        if (!QDir().mkpath(folder))
            return 1;
        const QString path = yearFileIn(folder);
        if (!writeYearFile(path, makeYearFileText(benchYear, size.bytes)))
            return 1;
        std::printf("%s: %lld bytes\n", qPrintable(path), static_cast<long long>(QFile(path).size()));
    }
    // A diary just begun: the year file as the program creates it.
    const QString fresh = dir + QStringLiteral("/new");
    if (!QDir().mkpath(fresh) || !writeYearFile(yearFileIn(fresh), newYearFileText(benchYear)))
        return 1;
    // The same year files in encrypted diaries.
    return makeEncryptedYearFiles(dir) ? 0 : 1;
}

// A failing load or save opens a message box, which would wait for a click
// forever: the benchmark stops instead, saying what went wrong. An
// encrypted diary's passphrase question is answered (answerPassphrases).
void stopOnDialogs()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && !qobject_cast<QInputDialog *>(modal)) {
            const auto *box = qobject_cast<QMessageBox *>(modal);
            std::fprintf(stderr, "The diary showed a dialog: %s\n",
                         box ? qPrintable(box->text()) : "(not a message box)");
            std::exit(3);
        }
    });
    timer->start(100);
}

// The window as the user sees it: todo overview on, shown, settled.
struct OpenDiary
{
    explicit OpenDiary(const QString &folder)
    {
        prepareDiary(folder);
        window = std::make_unique<MainWindow>(startingDiaryState(benchToday), benchClock());
        window->show();
        settle();
    }
    ~OpenDiary()
    {
        window.reset();
        settle();
    }
    std::unique_ptr<MainWindow> window;
};

QStringList copyArguments(const QString &folder)
{
    return {QStringLiteral("if=") + yearFileIn(folder), QStringLiteral("of=") + folder + QStringLiteral("/copy.bin"),
            QStringLiteral("bs=1M"), QStringLiteral("conv=fsync"), QStringLiteral("status=none")};
}

// The floor: dd reads the year file once and writes it once, flushed to disk.
void copyFile(benchmark::State &state, const QString &folder)
{
    const QStringList args = copyArguments(folder);
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("dd"), args) != 0) {
            state.SkipWithError("dd failed");
            break;
        }
    }
    QFile::remove(folder + QStringLiteral("/copy.bin"));
}

// The disk of a shared machine is sometimes slow for a while. Operations
// compared with the copy therefore make a copy right before each run of
// theirs and report both, so that the ratio compares like with like.
class CopyAlongside
{
public:
    CopyAlongside(benchmark::State &state, const QString &folder)
        : state(state), folder(folder), args(copyArguments(folder))
    {
    }
    ~CopyAlongside()
    {
        state.counters["copy_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
        QFile::remove(folder + QStringLiteral("/copy.bin"));
    }
    bool copy()
    {
        const qint64 start = monotonicNs();
        const bool done = QProcess::execute(QStringLiteral("dd"), args) == 0;
        totalMs += double(monotonicNs() - start) / 1e6;
        return done;
    }

private:
    benchmark::State &state;
    QString folder;
    QStringList args;
    double totalMs = 0;
};

// One copy of the folder's year file, timed; nothing when dd fails.
std::optional<double> timedCopy(const QString &folder)
{
    const qint64 start = monotonicNs();
    if (QProcess::execute(QStringLiteral("dd"), copyArguments(folder)) != 0)
        return std::nullopt;
    return double(monotonicNs() - start) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times one run of an operation for a benchmark that uses manual time.
template<typename Operation>
void timeOnce(benchmark::State &state, Operation operation)
{
    const qint64 start = monotonicNs();
    operation();
    state.SetIterationTime(double(monotonicNs() - start) / 1e9);
}

void changeOfDay(benchmark::State &state, const QString &folder, bool withEdit)
{
    OpenDiary diary(folder);
    MainWindow &window = *diary.window;
    changeDay(window, benchDayA);
    CopyAlongside floor(state, folder);
    QDate next = benchDayB;
    for (auto _ : state) {
        if (!floor.copy()) {
            state.SkipWithError("dd failed");
            break;
        }
        if (withEdit)
            toggleFirstCharacter(window.textBox());
        timeOnce(state, [&] { changeDay(window, next); });
        if (window.state().prevDate != next) {
            state.SkipWithError("the day did not change");
            break;
        }
        next = next == benchDayA ? benchDayB : benchDayA;
    }
}

// What the store does for the same change of day, without the editor: the
// save of an edited day, then the load and the scan of the year.
// The difference to the whole change of day is the text editor's work.
void storeDayChange(benchmark::State &state, const QString &folder, bool withEdit)
{
    prepareDiary(folder);
    const QString yearFile = yearFileIn(folder);
    QString error;
    QString shown;
    QDate shownDate = benchDayA;
    QDate next = benchDayB;
    // The window's cache of year texts, as the window holds it.
    YearTextCache texts;
    const auto scan = [&](QDate date) {
        QString file;
        return checkDatabaseFile(yearFile, benchYear, &error)
                && readDiaryFile(&texts, yearFile, &file, &error)
                && (scanUndoneDays(file, date, benchToday), true);
    };
    if (!loadDay(&texts, QString(), shownDate, &shown, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    CopyAlongside floor(state, folder);
    for (auto _ : state) {
        if (!floor.copy()) {
            state.SkipWithError("dd failed");
            break;
        }
        if (withEdit)
            shown = shown.startsWith(u'x') ? shown.mid(1) : QStringLiteral("x") + shown;
        bool done = true;
        timeOnce(state, [&] {
            if (withEdit)
                done = saveDay(&texts, QString(), shownDate, notDoneMarker, shown, &error);
            done = done && loadDay(&texts, QString(), next, &shown, &error) && scan(next);
        });
        if (!done) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        std::swap(shownDate, next);
    }
}

// The store's share of start-up: the year file read from disk for the first
// time, today's text found in it and the year scanned.
void storeOpen(benchmark::State &state, const QString &folder)
{
    prepareDiary(folder);
    const QString yearFile = yearFileIn(folder);
    QString error;
    for (auto _ : state) {
        // A cache of its own each time: the first read goes to the disk.
        YearTextCache texts;
        QString text;
        QString file;
        if (!loadDay(&texts, QString(), benchToday, &text, &error)
            || !readDiaryFile(&texts, yearFile, &file, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        benchmark::DoNotOptimize(scanUndoneDays(file, benchToday, benchToday));
    }
}

// The text editor's share of a change of day: a plain QTextEdit in a window
// of the diary's size shows the same two days in turn.
void editorAlone(benchmark::State &state, const QString &folder)
{
    prepareDiary(folder);
    QString dayA;
    QString dayB;
    QString error;
    if (!loadDay(nullptr, QString(), benchDayA, &dayA, &error)
        || !loadDay(nullptr, QString(), benchDayB, &dayB, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QMainWindow window;
    auto *editor = new QTextEdit;
    window.setCentralWidget(editor);
    window.resize(400, 200);
    window.show();
    editor->setPlainText(dayA);
    settle();
    bool showA = false;
    for (auto _ : state) {
        editor->setPlainText(showA ? dayA : dayB);
        settle();
        showA = !showA;
    }
}

void openRawView(benchmark::State &state, const QString &folder)
{
    OpenDiary diary(folder);
    MainWindow &window = *diary.window;
    for (auto _ : state) {
        window.toggleRawView();
        settle();
        state.PauseTiming();
        const bool opened = window.state().showRawDBFlag;
        window.toggleRawView();
        settle();
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("raw view did not open");
            break;
        }
    }
}

// The text-changed handler alone, as it runs after each keystroke.
void keystrokeHandler(benchmark::State &state, const QString &folder, bool raw)
{
    OpenDiary diary(folder);
    MainWindow &window = *diary.window;
    if (raw)
        window.toggleRawView();
    cursorToMiddle(window.textBox());
    window.textBox()->textCursor().insertText(QStringLiteral("x"));
    settle();
    for (auto _ : state)
        window.updateMDBtnAndSaveStatus();
}

// A whole key press as the user makes it: the editor inserts or deletes a
// character, relays out and repaints, and the handler runs.
void keyPress(benchmark::State &state, const QString &folder, bool raw)
{
    OpenDiary diary(folder);
    MainWindow &window = *diary.window;
    if (raw)
        window.toggleRawView();
    cursorToMiddle(window.textBox());
    settle();
    bool add = true;
    for (auto _ : state) {
        typeOrErase(window.textBox(), add);
        add = !add;
    }
    state.counters["chars"] = window.textBox()->document()->characterCount();
}

// The floor of a key press in raw view: a plain QTextEdit of the diary's
// text box's size and font, holding the whole year file's text, takes the
// same key presses in the middle of the text.
void keyPressBare(benchmark::State &state, const QString &folder)
{
    QSize size;
    QFont font;
    {
        OpenDiary diary(folder);
        size = diary.window->textBox()->size();
        font = diary.window->textBox()->font();
    }
    QString text;
    QString error;
    if (!loadWholeFile(nullptr, yearFileIn(folder), benchYear, &text, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QMainWindow window;
    auto *editor = new QTextEdit;
    editor->setFont(font);
    editor->setPlainText(text);
    editor->setFixedSize(size);
    window.setCentralWidget(editor);
    window.show();
    cursorToMiddle(editor);
    editor->setFocus();
    settle();
    bool add = true;
    for (auto _ : state) {
        typeOrErase(editor, add);
        add = !add;
    }
    state.counters["chars"] = editor->document()->characterCount();
}

// Start-up runs in fresh processes, taking turns between the bare window and
// the diary on each file, so that a busy moment of the machine hits all of
// them alike; each counts by its median time and its highest peak memory.
void measureStartups(std::map<std::string, BenchResult> &results, const QString &dir, int rounds)
{
    const QString program = QCoreApplication::applicationFilePath();
    struct Probe
    {
        std::string name;
        QString kind;
        QString folder;
        std::vector<double> times;
        double peak = 0;
        std::vector<double> cpuTimes;
    };
    std::vector<Probe> probes = {
            {benchName("startup", "bare"), QStringLiteral("bare"), QString(), {}, 0, {}},
            {benchName("startup", "new"), QStringLiteral("diary"), dir + QStringLiteral("/new"), {}, 0, {}}};
    for (const BenchSize &size : benchSizes) {
        const QString folder = dir + QLatin1Char('/') + QString::fromLatin1(size.label);
        probes.push_back({benchName("startup", size.label), QStringLiteral("diary"), folder, {}, 0, {}});
        probes.push_back({benchName("startup_text", size.label), QStringLiteral("bare-text"), folder, {}, 0, {}});
        probes.push_back({benchName("startup_encrypted", size.label), QStringLiteral("diary-encrypted"),
                          encryptedFolderOf(dir, size.label), {}, 0, {}});
    }
    // The first changes of day in a fresh process, each probe right after a
    // copy of its year file, so that the ratio pairs times of the same moment.
    struct FirstChanges
    {
        const char *size = nullptr;
        QString folder;
        std::vector<double> copies;
        std::vector<std::vector<double>> times = std::vector<std::vector<double>>(firstChanges);
        std::vector<std::vector<double>> ratios = std::vector<std::vector<double>>(firstChanges);
        std::vector<double> rawOpens;   // the first raw view of a fresh process
        double rawPeak = 0;
        std::vector<double> bareRawOpens;   // a bare text editor given the same year
        double bareRawPeak = 0;
    };
    std::vector<FirstChanges> cold;
    for (const BenchSize &size : benchSizes) {
        FirstChanges changes;
        changes.size = size.label;
        changes.folder = dir + QLatin1Char('/') + QString::fromLatin1(size.label);
        cold.push_back(changes);
    }
    for (int round = 0; round < rounds; ++round) {
        for (Probe &probe : probes) {
            const StartupSample sample = measureStartup(program, probe.kind, probe.folder);
            if (!sample.ok) {
                std::fprintf(stderr, "%s\n", qPrintable(sample.failure));
                continue;
            }
            probe.times.push_back(sample.shownMs);
            probe.cpuTimes.push_back(sample.shownCpuMs);
            probe.peak = qMax(probe.peak, sample.peakMb);
        }
        for (FirstChanges &changes : cold) {
            const std::optional<double> copyMs = timedCopy(changes.folder);
            const StartupSample sample = measureStartup(program, QStringLiteral("diary-first-changes"), changes.folder);
            if (!copyMs || !sample.ok) {
                std::fprintf(stderr, "%s\n", copyMs ? qPrintable(sample.failure) : "dd failed");
                continue;
            }
            changes.copies.push_back(*copyMs);
            for (size_t i = 0; i < firstChanges; ++i) {
                changes.times[i].push_back(sample.changesMs[i]);
                changes.ratios[i].push_back(sample.changesMs[i] / *copyMs);
            }
            // Raw view of the whole year on top, for its memory and its time.
            const StartupSample raw = measureStartup(program, QStringLiteral("diary-raw"), changes.folder);
            if (!raw.ok) {
                std::fprintf(stderr, "%s\n", qPrintable(raw.failure));
                continue;
            }
            changes.rawOpens.push_back(raw.changesMs.front());
            changes.rawPeak = qMax(changes.rawPeak, raw.peakMb);
            const StartupSample bareRaw = measureStartup(program, QStringLiteral("bare-raw"), changes.folder);
            if (!bareRaw.ok) {
                std::fprintf(stderr, "%s\n", qPrintable(bareRaw.failure));
                continue;
            }
            changes.bareRawOpens.push_back(bareRaw.changesMs.front());
            changes.bareRawPeak = qMax(changes.bareRawPeak, bareRaw.peakMb);
        }
    }
    for (FirstChanges &changes : cold) {
        if (changes.copies.empty())
            continue;
        for (size_t i = 0; i < firstChanges; ++i) {
            BenchResult &result = results[benchName(firstChangeName(i), changes.size)];
            result.ms = median(changes.times[i]);
            result.counters["copy_ms"] = median(changes.copies);
            result.counters["ratio"] = median(changes.ratios[i]);
            std::printf("%-24s median %8.2f ms of %zu runs, copy %7.2f ms, median ratio %5.2f\n",
                        benchName(firstChangeName(i), changes.size).c_str(), result.ms,
                        changes.times[i].size(), result.counters["copy_ms"], result.counters["ratio"]);
        }
        if (!changes.rawOpens.empty()) {
            BenchResult &raw = results[benchName("raw_open_cold", changes.size)];
            raw.ms = median(changes.rawOpens);
            raw.counters["copy_ms"] = median(changes.copies);
            results[benchName("startup_raw", changes.size)].counters["peak_MB"] = changes.rawPeak;
            std::printf("%-24s median %8.1f ms of %zu runs, peak memory %6.1f MiB\n",
                        benchName("raw_open_cold", changes.size).c_str(), raw.ms,
                        changes.rawOpens.size(), changes.rawPeak);
        }
        if (!changes.bareRawOpens.empty()) {
            BenchResult &bare = results[benchName("raw_open_bare", changes.size)];
            bare.ms = median(changes.bareRawOpens);
            bare.counters["peak_MB"] = changes.bareRawPeak;
            std::printf("%-24s median %8.1f ms of %zu runs, peak memory %6.1f MiB\n",
                        benchName("raw_open_bare", changes.size).c_str(), bare.ms,
                        changes.bareRawOpens.size(), changes.bareRawPeak);
        }
        QFile::remove(changes.folder + QStringLiteral("/copy.bin"));
    }
    for (Probe &probe : probes) {
        if (probe.times.empty())
            continue;
        BenchResult &result = results[probe.name];
        result.ms = median(probe.times);
        result.counters["peak_MB"] = probe.peak;
        result.counters["cpu_ms"] = median(probe.cpuTimes);
        std::printf("%-24s median %8.1f ms of %zu runs, processor %6.1f ms, peak memory %6.1f MiB\n",
                    probe.name.c_str(), result.ms, probe.times.size(), result.counters["cpu_ms"],
                    probe.peak);
    }
}

void registerAll(const QString &dir)
{
    const auto inMs = [](benchmark::internal::Benchmark *b) {
        return b->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    // What the targets compare is repeated, and counts by its median.
    const auto repeated = [&](benchmark::internal::Benchmark *b) {
        return inMs(b)->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
    };
    const auto besideCopy = [](benchmark::internal::Benchmark *b) {
        return b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.3)->Repetitions(3)
                ->ReportAggregatesOnly(true);
    };
    for (const BenchSize &size : benchSizes) {
        const QString folder = dir + QLatin1Char('/') + QString::fromLatin1(size.label);
        repeated(benchmark::RegisterBenchmark(benchName("copy", size.label).c_str(), copyFile,
                                              folder));
        besideCopy(benchmark::RegisterBenchmark(benchName("day_no_edit", size.label).c_str(),
                                              changeOfDay, folder, false));
        besideCopy(benchmark::RegisterBenchmark(benchName("store_no_edit", size.label).c_str(),
                                              storeDayChange, folder, false));
        besideCopy(benchmark::RegisterBenchmark(benchName("day_after_edit", size.label).c_str(),
                                              changeOfDay, folder, true));
        besideCopy(benchmark::RegisterBenchmark(benchName("store_after_edit", size.label).c_str(),
                                              storeDayChange, folder, true));
        repeated(benchmark::RegisterBenchmark(benchName("editor_day", size.label).c_str(),
                                              editorAlone, folder));
        repeated(benchmark::RegisterBenchmark(benchName("store_open", size.label).c_str(),
                                              storeOpen, folder));
        inMs(benchmark::RegisterBenchmark(benchName("raw_open", size.label).c_str(), openRawView,
                                          folder));
        inMs(benchmark::RegisterBenchmark(benchName("key_handler_day", size.label).c_str(),
                                          keystrokeHandler, folder, false));
        inMs(benchmark::RegisterBenchmark(benchName("key_handler_raw", size.label).c_str(),
                                          keystrokeHandler, folder, true));
        inMs(benchmark::RegisterBenchmark(benchName("key_press_day", size.label).c_str(), keyPress,
                                          folder, false));
        // Raw view's key press and its floor are compared, so repeated alike.
        repeated(benchmark::RegisterBenchmark(benchName("key_press_raw", size.label).c_str(),
                                              keyPress, folder, true));
        repeated(benchmark::RegisterBenchmark(benchName("key_press_bare", size.label).c_str(),
                                              keyPressBare, folder));
    }
    registerRecoveryBenchmarks(dir);
    registerEncryptedBenchmarks(dir);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make-year-files") == 0)
        return makeYearFiles(QString::fromLocal8Bit(argv[2]));
    if (argc >= 4 && std::strcmp(argv[1], "--startup-probe") == 0)
        return runStartupProbe(argc, argv, QString::fromLocal8Bit(argv[2]),
                               QString::fromLocal8Bit(argv[3]));

    benchmark::Initialize(&argc, argv);
    QString dir;
    bool skipStartup = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--year-files") == 0 && i + 1 < argc)
            dir = QDir(QString::fromLocal8Bit(argv[i + 1])).absolutePath();
        skipStartup = skipStartup || std::strcmp(argv[i], "--no-startup") == 0;
    }
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: %s --year-files DIR [benchmark flags]\n"
                             "       %s --make-year-files DIR\n", argv[0], argv[0]);
        return 1;
    }

    useOffscreenPlatform();
    isolateBenchSettings();
    QApplication app(argc, argv);
    stopOnDialogs();
    registerAll(dir);
    registerSpellingBenchmarks(dir);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (!skipStartup)
        measureStartups(reporter.results, dir, 7);
    printSummary(reporter.results, dir);
    printSpellingSummary(reporter.results);
    return 0;
}
