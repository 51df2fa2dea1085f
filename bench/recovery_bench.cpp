// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery_bench.h"

#include "bench_support.h"
#include "bench_table.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "recovery.h"
#include "recovery_edit.h"
#include "recovery_keeper.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// One write of the copy as the timer makes it: the text as loaded and as
// shown, checksummed, written under a scratch name, flushed and renamed.
// The copies go beside the year file, so they meet the same disk.
void recoveryWrite(benchmark::State &state, const QString &folder, bool raw)
{
    prepareDiary(folder);
    QString text;
    QString error;
    const bool loaded = raw
            ? readDiaryFile(nullptr, fileNameOf(QString(), FileKind::Year, benchYear, {}), &text,
                            &error)
            : loadDay(nullptr, QString(), benchDayA, &text, &error);
    if (!loaded) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QString recoveryFolder = folder + QStringLiteral("/recovery-bench");
    {
        recovery::InstanceCopy copy(recoveryFolder, folder, QStringLiteral("bench"));
        recovery::Record record;
        record.dbFolder = recovery::absoluteDbFolder(folder);
        record.view = raw ? ViewKind::Raw : ViewKind::Day;
        record.date = benchDayA;
        record.textInFile = text;
        record.changed = QDateTime::currentDateTime();
        const QString shownForm = recovery::textBoxForm(text);
        bool odd = false;
        for (auto _ : state) {
            state.PauseTiming();
            // As the text box holds it, line ends "\n", one letter added
            // every other time.
            record.shown = odd ? shownForm + QStringLiteral("x") : shownForm;
            odd = !odd;
            state.ResumeTiming();
            if (!copy.write(record, &error)) {
                state.SkipWithError(qPrintable(error));
                break;
            }
        }
        state.counters["copy_MB"] = double(QFileInfo(copy.path()).size()) / 1e6;
    }
    QDir(recoveryFolder).removeRecursively();
}

// What the keystroke path gained: a restart of the recovery timer.
void timerRestart(benchmark::State &state)
{
    RecoveryKeeper keeper(QDir::tempPath(), QStringLiteral("bench"),
                          [] { return std::optional<recovery::Record>(); }, benchClock());
    for (auto _ : state)
        keeper.textChanged();
}

// A whole key press in the window, once as the program runs it and once with
// the recovery timer cut off from the text box: the difference is what
// keeping copies costs a keystroke.
void keyPress(benchmark::State &state, const QString &folder, bool raw, bool withRecovery)
{
    prepareDiary(folder);
    auto window = std::make_unique<MainWindow>(startingDiaryState(benchToday), benchClock());
    window->show();
    settle();
    if (raw)
        window->toggleRawView();
    if (!withRecovery) {
        for (RecoveryKeeper *keeper : window->findChildren<RecoveryKeeper *>())
            QObject::disconnect(window->textBox(), nullptr, keeper, nullptr);
    }
    cursorToMiddle(window->textBox());
    settle();
    bool add = true;
    for (auto _ : state) {
        typeOrErase(window->textBox(), add);
        add = !add;
    }
    window.reset();
    settle();
}

} // namespace

void registerRecoveryBenchmarks(const QString &yearFilesDir)
{
    const auto inMs = [](benchmark::internal::Benchmark *b) {
        return b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.3)->Repetitions(3)
                ->ReportAggregatesOnly(true);
    };
    for (const BenchSize &size : benchSizes) {
        const QString folder = yearFilesDir + QLatin1Char('/') + QString::fromLatin1(size.label);
        inMs(benchmark::RegisterBenchmark(benchName("recovery_day", size.label).c_str(),
                                          recoveryWrite, folder, false));
        inMs(benchmark::RegisterBenchmark(benchName("recovery_raw", size.label).c_str(),
                                          recoveryWrite, folder, true));
        inMs(benchmark::RegisterBenchmark(benchName("key_press_raw_kept", size.label).c_str(),
                                          keyPress, folder, true, true));
        inMs(benchmark::RegisterBenchmark(benchName("key_press_raw_unkept", size.label).c_str(),
                                          keyPress, folder, true, false));
    }
    benchmark::RegisterBenchmark("key_timer_restart", timerRestart)->Unit(benchmark::kNanosecond);
}
