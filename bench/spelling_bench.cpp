// SPDX-License-Identifier: GPL-3.0-or-later
#include "spelling_bench.h"

#include "bench_support.h"
#include "diary_state.h"
#include "dictionary_finder.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "spell_checker.h"
#include "spelling_highlighter.h"
#include "spelling_menu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Measures what the spelling underlines cost by running one operation on the same window with the
// highlighter on and off. A benchmark body builds a SpellingDiary, gives up through readyOrSkipped
// if spelling cannot be checked, and hands its operation to onAgainstOff, which leaves the
// averages in the counters on_ms and off_ms. printSpellingSummary looks those counters up by
// benchmark name, so the names registered and the names in its rows must agree. The stored
// spelling setting is shared state: it is switched on for the life of a SpellingDiary and off
// again afterwards.
const char *const fileSize = "1MB";
const QString language = QStringLiteral("en_US");

void storeSpelling(bool on)
{
    QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    settings.setValue(QStringLiteral("spelling"), on);
    settings.setValue(QStringLiteral("spellingLanguages"), QStringList{language});
    // Written out at once, so that the setting is stored before a window is built after this call.
    settings.sync();
}

// The diary with spelling on and its dictionary read, or a reason why not.
struct SpellingDiary
{
    explicit SpellingDiary(const QString &folder)
    {
        prepareDiary(folder);
        storeSpelling(true);
        window = std::make_unique<MainWindow>(startingDiaryState(benchToday), benchClock());
        window->resize(400, 200);
        window->show();
        QElapsedTimer waited;
        waited.start();
        const SpellingMenu *menu = window->findChild<SpellingMenu *>();
        // Events are handled in slices of up to 10 ms until the checker's languages are exactly
        // en_US. After 10 seconds the wait ends without an error, which is why ready() asks the
        // same question again.
        while (menu->checker().languages() != QStringList{language} && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        highlighter = window->findChild<SpellingHighlighter *>();
        settle();
    }
    ~SpellingDiary()
    {
        // The window goes first and its remaining events are settled; only then is spelling stored
        // as off for whatever is measured next.
        window.reset();
        settle();
        storeSpelling(false);
    }
    bool ready() const
    {
        return highlighter && highlighter->isActive()
                && window->findChild<SpellingMenu *>()->checker().languages() == QStringList{language};
    }
    std::unique_ptr<MainWindow> window;
    // Found among the window's children, so the window owns it and it must not be used after
    // window is reset.
    SpellingHighlighter *highlighter = nullptr;
};

// Milliseconds that work takes.
template<typename Work>
double timed(Work work)
{
    const qint64 start = monotonicNs();
    work();
    return double(monotonicNs() - start) / 1e6;
}

// Each iteration runs the operation (which returns the milliseconds it
// measured) once with the underlines on and once off, in alternating order,
// so that a busy moment of a shared machine hits both alike. The time
// reported is the one with spelling on; the counters hold both.
template<typename Operation>
void onAgainstOff(benchmark::State &state, SpellingDiary &diary, Operation operation)
{
    double onMs = 0;
    double offMs = 0;
    bool onFirst = true;
    for (auto _ : state) {
        // The first iteration runs on then off, the second off then on, and so forth; each adds
        // exactly one measurement to either sum.
        for (const bool on : {onFirst, !onFirst}) {
            diary.highlighter->setActive(on);
            // What the switch itself sets off is finished here, before the operation starts its
            // own clock.
            settle();
            const double ms = operation();
            (on ? onMs : offMs) += ms;
            // Manual time is given in seconds: an operation of 25 ms is passed on as 0.025. The
            // run with spelling off goes into its counter alone.
            if (on)
                state.SetIterationTime(ms / 1000.0);
        }
        onFirst = !onFirst;
    }
    diary.highlighter->setActive(true);
    // kAvgIterations divides the sum by the number of iterations: 80 ms gathered over 40
    // iterations is reported as 2 ms.
    state.counters["on_ms"] = benchmark::Counter(onMs, benchmark::Counter::kAvgIterations);
    state.counters["off_ms"] = benchmark::Counter(offMs, benchmark::Counter::kAvgIterations);
}

bool hasDictionary()
{
    for (const InstalledDictionary &found : findDictionaries(standardDictionaryFolders())) {
        if (found.language == language)
            return true;
    }
    return false;
}

// False, with the benchmark skipped and the reason given, when there is no
// dictionary to check with.
bool readyOrSkipped(benchmark::State &state, const SpellingDiary &diary)
{
    // Asked first, so that a missing dictionary gets its own reason instead of the general one
    // below.
    if (!hasDictionary()) {
        state.SkipWithError("no en_US dictionary (apt install hunspell-en-us)");
        return false;
    }
    if (!diary.ready()) {
        state.SkipWithError("the dictionary was not read");
        return false;
    }
    return true;
}

// A day written in the dictionary's language, with a slip now and then.
QString englishDay()
{
    // The blank at the end keeps the copies apart. There is no line break, so all twelve, each
    // with its "rnet", form a single paragraph.
    const QString sentence = QStringLiteral(
            "Today the morning walk was cold and clear, we met at the station after work "
            "and called mother about the weekend plans; remember to pay the rnet. ");
    return sentence.repeated(12);
}

enum class View { day, englishDay, raw };

// Ten key presses: five letters typed into a word and taken back again.
void keyPresses(benchmark::State &state, const QString &folder, View view)
{
    SpellingDiary diary(folder);
    // The measuring loop must not be entered once the benchmark is skipped.
    if (!readyOrSkipped(state, diary))
        return;
    MainWindow &window = *diary.window;
    if (view == View::raw)
        window.toggleRawView();
    if (view == View::englishDay)
        window.textBox()->setPlainText(englishDay());
    // Placed after the view and the text are chosen, since setPlainText puts the cursor back at
    // the start.
    cursorToMiddle(window.textBox());
    settle();
    QWidget *box = window.textBox();
    onAgainstOff(state, diary, [box] {
        return timed([box] {
            // Five letters in and five out leave the text as it was, so every run starts from the
            // same state. The time covers all ten presses; the summary divides it by ten.
            for (int i = 0; i < 5; ++i)
                typeOrErase(box, true);
            for (int i = 0; i < 5; ++i)
                typeOrErase(box, false);
        });
    });
}

void rawOpen(benchmark::State &state, const QString &folder)
{
    SpellingDiary diary(folder);
    if (!readyOrSkipped(state, diary))
        return;
    MainWindow &window = *diary.window;
    bool opened = true;
    onAgainstOff(state, diary, [&] {
        const double ms = timed([&] {
            window.toggleRawView();
            // Inside the clock, so that work the opening leaves to the event loop is counted too.
            settle();
        });
        // Read while raw view should still be open, before the toggle back; one failed opening
        // keeps the flag false for good.
        opened = opened && window.state().showRawDBFlag;
        // Closing is not timed, but it has to be settled so that the next opening starts from the
        // day view.
        window.toggleRawView();
        settle();
        return ms;
    });
    if (!opened)
        state.SkipWithError("raw view did not open");
}

// Empty when the benchmark has no result, or when its result lacks the counter, so the caller can
// tell "not measured" from a measured zero.
std::optional<double> counter(const std::map<std::string, BenchResult> &results,
                              const char *operation, const char *name)
{
    const auto found = results.find(benchName(operation, fileSize));
    if (found == results.end())
        return std::nullopt;
    const auto value = found->second.counters.find(name);
    if (value == found->second.counters.end())
        return std::nullopt;
    return value->second;
}

} // namespace

void registerSpellingBenchmarks(const QString &yearFiles)
{
    // Other benchmarks measure the diary as it was before spelling existed.
    storeSpelling(false);
    const QString folder = yearFiles + QLatin1Char('/') + QString::fromLatin1(fileSize);
    // UseManualTime makes the library report what onAgainstOff passes to SetIterationTime. Of the
    // three repetitions only the aggregates are reported, not the single runs.
    const auto paired = [](benchmark::internal::Benchmark *b) {
        b->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3)->ReportAggregatesOnly(true);
    };
    // The iteration count is fixed instead of found by the library: 40 iterations in 3
    // repetitions, on and off, make 240 runs of ten key presses.
    paired(benchmark::RegisterBenchmark(benchName("spelling_keys_day", fileSize).c_str(), keyPresses,
                                        folder, View::day)
                   ->Iterations(40));
    paired(benchmark::RegisterBenchmark(benchName("spelling_keys_english", fileSize).c_str(),
                                        keyPresses, folder, View::englishDay)
                   ->Iterations(40));
    paired(benchmark::RegisterBenchmark(benchName("spelling_keys_raw", fileSize).c_str(), keyPresses,
                                        folder, View::raw)
                   ->Iterations(10));
    paired(benchmark::RegisterBenchmark(benchName("spelling_raw_open", fileSize).c_str(), rawOpen,
                                        folder)
                   ->Iterations(5));
}

void printSpellingSummary(const std::map<std::string, BenchResult> &results)
{
    struct Row
    {
        const char *operation;
        const char *title;
        // How many single operations one iteration holds; the printed times are divided by it.
        double per;
    };
    const Row rows[] = {{"spelling_keys_day", "Key press, one-day view (text in 7 languages)", 10},
                        {"spelling_keys_english", "Key press, one-day view (English text)", 10},
                        {"spelling_keys_raw", "Key press, raw view of 1 MB", 10},
                        {"spelling_raw_open", "Open raw view of 1 MB", 1}};
    std::printf("\n| Spelling (en_US, medians) | off ms | on ms | on ÷ off | target |\n"
                "|---|---:|---:|---:|---|\n");
    for (const Row &row : rows) {
        const auto off = counter(results, row.operation, "off_ms");
        const auto on = counter(results, row.operation, "on_ms");
        // An off time of zero would leave nothing to divide by, so such a row counts as not
        // measured.
        if (!off || !on || *off <= 0) {
            std::printf("| %s | – | – | – | not measured |\n", row.title);
            continue;
        }
        // The divisor per cancels out here. With 12 ms off and 13 ms on for ten presses, the row
        // shows 1.200, 1.300 and 1.08×, and the target is met. The verdict uses the unrounded
        // ratio, so 1.104 prints as 1.10× and is still missed.
        const double ratio = *on / *off;
        std::printf("| %s | %.3f | %.3f | %.2f× | %s |\n", row.title, *off / row.per,
                    *on / row.per, ratio, ratio <= 1.1 ? "met (≤ 1.1×)" : "missed (≤ 1.1×)");
    }
}
