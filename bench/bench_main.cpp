// Quillory's performance benchmark. Measures, for year files of about 0.1, 1
// and 10 MB, what a user waits for (a change of day, opening raw view, a
// keystroke, start-up) against copying the same file with a flush to disk,
// and prints a table of times and ratios. scripts/bench.sh builds and runs it.
//
//   quillory_bench --make-year-files DIR    writes DIR/<size>/db2025.txt
//   quillory_bench --year-files DIR [Google Benchmark flags]
//   quillory_bench --startup-probe KIND FOLDER   (used by the benchmark itself)

#include "bench_support.h"
#include "bench_table.h"
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "startup_probe.h"
#include "year_file_maker.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTextDocument>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    return 0;
}

// A failing load or save opens a message box, which would wait for a click
// forever: the benchmark stops instead, saying what went wrong.
void stopOnDialogs()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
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
        window = std::make_unique<MainWindow>();
        window->show();
        settle();
    }
    ~OpenDiary()
    {
        window.reset();
        settle();
        resetDiaryState();
    }
    std::unique_ptr<MainWindow> window;
};

void copyFile(benchmark::State &state, const QString &folder)
{
    const QString copy = folder + QStringLiteral("/copy.bin");
    const QStringList args = {QStringLiteral("if=") + yearFileIn(folder), QStringLiteral("of=") + copy,
                              QStringLiteral("bs=1M"), QStringLiteral("conv=fsync"),
                              QStringLiteral("status=none")};
    for (auto _ : state) {
        if (QProcess::execute(QStringLiteral("dd"), args) != 0) {
            state.SkipWithError("dd failed");
            break;
        }
    }
    QFile::remove(copy);
}

void changeOfDay(benchmark::State &state, const QString &folder, bool withEdit)
{
    OpenDiary diary(folder);
    MainWindow &window = *diary.window;
    changeDay(window, benchDayA);
    QDate next = benchDayB;
    for (auto _ : state) {
        if (withEdit) {
            state.PauseTiming();
            toggleFirstCharacter(window.textBox());
            state.ResumeTiming();
        }
        changeDay(window, next);
        if (diaryState().prevDate != next) {
            state.SkipWithError("the day did not change");
            break;
        }
        next = next == benchDayA ? benchDayB : benchDayA;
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
        const bool opened = diaryState().showRawDBFlag;
        window.toggleRawView();
        settle();
        state.ResumeTiming();
        if (!opened) {
            state.SkipWithError("raw view did not open");
            break;
        }
    }
}

// Puts the cursor in the middle of the text, away from any selection.
void cursorToMiddle(MainWindow &window)
{
    QTextCursor cursor(window.textBox()->document());
    cursor.setPosition(window.textBox()->document()->characterCount() / 2);
    window.textBox()->setTextCursor(cursor);
}

// The text-changed handler alone, as it runs after each keystroke.
void keystrokeHandler(benchmark::State &state, const QString &folder, bool raw)
{
    OpenDiary diary(folder);
    MainWindow &window = *diary.window;
    if (raw)
        window.toggleRawView();
    cursorToMiddle(window);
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
    cursorToMiddle(window);
    settle();
    bool add = true;
    for (auto _ : state) {
        const int key = add ? Qt::Key_X : Qt::Key_Backspace;
        const QString text = add ? QStringLiteral("x") : QString();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(window.textBox(), &press);
        QApplication::sendEvent(window.textBox(), &release);
        settle();
        add = !add;
    }
}

void startUp(benchmark::State &state, const QString &kind, const QString &folder)
{
    double peak = 0;
    for (auto _ : state) {
        const StartupSample sample =
                measureStartup(QCoreApplication::applicationFilePath(), kind, folder);
        if (!sample.ok) {
            state.SkipWithError(qPrintable(sample.failure));
            break;
        }
        state.SetIterationTime(sample.shownMs / 1000.0);
        peak = qMax(peak, sample.peakMb);
    }
    state.counters["peak_MB"] = peak;
}

void registerAll(const QString &dir)
{
    const auto inMs = [](benchmark::internal::Benchmark *b) {
        return b->Unit(benchmark::kMillisecond)->UseRealTime();
    };
    benchmark::RegisterBenchmark(benchName("startup", "bare").c_str(), startUp,
                                 QStringLiteral("bare"), QString())
            ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
    for (const BenchSize &size : benchSizes) {
        const QString folder = dir + QLatin1Char('/') + QString::fromLatin1(size.label);
        inMs(benchmark::RegisterBenchmark(benchName("copy", size.label).c_str(), copyFile, folder))
                ->MinTime(1.0);
        inMs(benchmark::RegisterBenchmark(benchName("day_no_edit", size.label).c_str(), changeOfDay,
                                          folder, false))
                ->MinTime(1.0);
        inMs(benchmark::RegisterBenchmark(benchName("day_after_edit", size.label).c_str(),
                                          changeOfDay, folder, true))
                ->MinTime(1.0);
        inMs(benchmark::RegisterBenchmark(benchName("raw_open", size.label).c_str(), openRawView,
                                          folder));
        inMs(benchmark::RegisterBenchmark(benchName("key_handler_day", size.label).c_str(),
                                          keystrokeHandler, folder, false));
        inMs(benchmark::RegisterBenchmark(benchName("key_handler_raw", size.label).c_str(),
                                          keystrokeHandler, folder, true));
        inMs(benchmark::RegisterBenchmark(benchName("key_press_day", size.label).c_str(), keyPress,
                                          folder, false));
        inMs(benchmark::RegisterBenchmark(benchName("key_press_raw", size.label).c_str(), keyPress,
                                          folder, true));
        benchmark::RegisterBenchmark(benchName("startup", size.label).c_str(), startUp,
                                     QStringLiteral("diary"), folder)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
        benchmark::RegisterBenchmark(benchName("startup_raw", size.label).c_str(), startUp,
                                     QStringLiteral("diary-raw"), folder)
                ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    }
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
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--year-files") == 0)
            dir = QDir(QString::fromLocal8Bit(argv[i + 1])).absolutePath();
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

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter.results, dir);
    return 0;
}
