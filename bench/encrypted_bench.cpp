// SPDX-License-Identifier: GPL-3.0-or-later
#include "encrypted_bench.h"

#include "bench_support.h"
#include "bench_table.h"
#include "diary_encryption.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "markers.h"
#include "openpgp_codec.h"
#include "passphrase.h"
#include "recovery.h"
#include "recovery_edit.h"
#include "undone_scan.h"
#include "year_text_cache.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// Benchmarks the encrypted diary and, as its yardstick, gpg on the same year. The plain year files
// are first copied and converted into "-encrypted" folders beside them; registration then ties
// each benchmark to its folder, and the library runs them later. The bodies set up untimed, pass
// only the operation under test to a Stopwatch, and skip with an error when a step fails, so a
// failed run leaves no figure. They share the benchmark passphrase, and those working through the
// store or window switch the diary with prepareDiary() first.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Counts user and system time of children that have ended and been waited for. A child still
// running adds nothing, so an operation measured this way must wait for its process before it
// returns.
double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Wall and processor time of the runs, as the table reads them: manual
// time for the wall, a counter "cpu_ms" averaged over the iterations.
class Stopwatch
{
public:
    // Holds a reference, so the watch must end before the benchmark's state does. As a local of
    // the benchmark function it does.
    explicit Stopwatch(benchmark::State &state) : state(state) {}
    // Published once, when the watch goes out of scope after the loop. The library divides the sum
    // by the iterations: 120 ms over 3 iterations is reported as 40.
    ~Stopwatch() { state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations); }

    // Call once per iteration, since each call sets that iteration's time, and only in benchmarks
    // registered with UseManualTime(). Work outside the operation, such as making the edit, is not
    // counted. Pass inChildren as true when another process does the work.
    template<typename Operation>
    void time(Operation operation, bool inChildren = false)
    {
        const double cpuStart = inChildren ? childrenCpuMs() : processCpuMs();
        // The wall clock starts last and is read first after the operation, so the processor time
        // calls stay out of the wall time.
        const qint64 start = monotonicNs();
        operation();
        // The library wants seconds, hence nanoseconds divided by 1e9.
        state.SetIterationTime(double(monotonicNs() - start) / 1e9);
        cpuMs += (inChildren ? childrenCpuMs() : processCpuMs()) - cpuStart;
    }

private:
    benchmark::State &state;
    double cpuMs = 0;
};

// Gives "db2025.txt", the plain name. The encrypted file is this name with encryptedEnding added.
QString yearFileName()
{
    return QStringLiteral("db%1.txt").arg(benchYear);
}

// The floor: gpg encrypts the year file with the codec's settings, the
// passphrase over a pipe, in a home folder of its own made once (warm).
void gpgSymmetric(benchmark::State &state, const QString &folder)
{
    QTemporaryDir home;
    // The same output name serves each run; "--yes" in the arguments lets gpg overwrite it without
    // asking.
    const QString output = home.filePath(QStringLiteral("out.gpg"));
    // Batch mode, loopback and descriptor 0 together make gpg take the passphrase from standard
    // input instead of opening a prompt. The count 4194304 is 2^22. The settings must stay equal
    // to the codec's for the ratio to compare like with like.
    const QStringList arguments{
            QStringLiteral("--homedir"), home.path(), QStringLiteral("--batch"), QStringLiteral("--yes"),
            QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
            QStringLiteral("--passphrase-fd"), QStringLiteral("0"), QStringLiteral("--symmetric"),
            QStringLiteral("--s2k-mode"), QStringLiteral("3"), QStringLiteral("--s2k-digest-algo"),
            QStringLiteral("SHA256"), QStringLiteral("--s2k-count"), QStringLiteral("4194304"),
            QStringLiteral("--cipher-algo"), QStringLiteral("AES256"), QStringLiteral("--compress-algo"),
            QStringLiteral("none"), QStringLiteral("-o"), output,
            folder + QLatin1Char('/') + yearFileName()};
    const auto run = [&] {
        QProcess gpg;
        gpg.start(QStringLiteral("gpg"), arguments);
        // gpg reads the passphrase up to the newline. Closing the channel afterwards ends its
        // input.
        gpg.write(benchPassphrase.toUtf8() + '\n');
        gpg.closeWriteChannel();
        // True only if gpg ended within two minutes, did not crash and returned 0. The wait also
        // collects the child, which childrenCpuMs() depends on.
        return gpg.waitForFinished(120000) && gpg.exitStatus() == QProcess::NormalExit
                && gpg.exitCode() == 0;
    };
    // An untimed first run: it lets gpg set up the new home folder, and it ends the benchmark
    // early if gpg is missing or refuses the arguments.
    if (!run()) {
        state.SkipWithError("gpg failed");
        return;
    }
    Stopwatch watch(state);
    for (auto _ : state) {
        bool done = false;
        watch.time([&] { done = run(); }, true);
        if (!done) {
            state.SkipWithError("gpg failed");
            // SkipWithError() does not leave a range-based loop by itself, so the break is needed
            // here and in the loops below.
            break;
        }
    }
    // Stops the background processes belonging to this home folder while it still exists; the
    // temporary folder is removed when the function returns.
    QProcess::execute(QStringLiteral("gpgconf"),
                      {QStringLiteral("--homedir"), home.path(), QStringLiteral("--kill"), QStringLiteral("all")});
}

// The change of day after an edit in the window, as in the plain rows:
// the edited day saved (encrypted, flushed, renamed), the next one shown.
void encryptedDayChange(benchmark::State &state, const QString &folder)
{
    prepareDiary(folder);
    QObject answerer;
    // Set up before the window is made, so that a passphrase dialog opened during its start-up is
    // answered rather than waiting for a user.
    answerPassphrases(&answerer);
    auto window = std::make_unique<MainWindow>(startingDiaryState(benchToday), benchClock());
    window->show();
    settle();
    changeDay(*window, benchDayA);
    QDate next = benchDayB;
    {
        Stopwatch watch(state);
        for (auto _ : state) {
            // Outside the timing, but needed in each round: without a changed text the change of
            // day would have nothing to save.
            toggleFirstCharacter(window->textBox());
            watch.time([&] { changeDay(*window, next); });
            // Both halves of the operation are checked: the window has moved to the new day, and
            // no unsaved change is left.
            if (window->state().prevDate != next || window->checkForChanges()) {
                state.SkipWithError("the day did not change, or was not saved");
                break;
            }
            next = next == benchDayA ? benchDayB : benchDayA;
        }
    }
    // Destroys the window while the passphrase timer still exists, then lets deferred deletes run
    // before the next benchmark starts.
    window.reset();
    settle();
}

// The store's part of the same change: save of the edited day, load of the
// next, scan of the year, through the cache the window keeps.
void encryptedStoreDayChange(benchmark::State &state, const QString &folder)
{
    prepareDiary(folder);
    const Passphrase key{QStringView(benchPassphrase)};
    const QString yearFile = fileNameOf(QString(), FileKind::Year, benchYear, {}, true);
    // Lives across the iterations, so they run with the cache already filled, as in a window that
    // stays open.
    YearTextCache texts;
    QString error;
    QString shown;
    QDate shownDate = benchDayA;
    QDate next = benchDayB;
    // Loads the first day untimed, which gives the loop a text to edit and reports an unreadable
    // diary before measuring.
    if (!loadDay(&texts, QString(), shownDate, &shown, &error, nullptr, &key)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    Stopwatch watch(state);
    for (auto _ : state) {
        // Adds or removes a leading "x", so the saved text differs from the loaded one each time.
        // A day gains it on one visit and loses it on the next, so the file does not grow.
        shown = shown.startsWith(u'x') ? shown.mid(1) : QStringLiteral("x") + shown;
        bool done = true;
        watch.time([&] {
            QString file;
            // The order matters: loadDay() overwrites shown, so the edited text must be saved
            // first. && stops at the first failure, with its reason in error. The comma drops the
            // scan's result and yields true, so the scan cannot fail the chain.
            done = saveDay(&texts, QString(), shownDate, notDoneMarker, shown, &error, nullptr, &key)
                    && loadDay(&texts, QString(), next, &shown, &error, nullptr, &key)
                    && readDiaryFile(&texts, yearFile, &file, &error, &key)
                    && (scanUndoneDays(file, next, benchToday), true);
        });
        if (!done) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        // shown now holds the text of next, so the dates swap to keep text and date together for
        // the following save.
        std::swap(shownDate, next);
    }
}

// What an encrypted start-up may add to a plain one: the year file
// decrypted once, from memory.
void decryptYear(benchmark::State &state, const QString &folder)
{
    QFile file(folder + QLatin1Char('/') + yearFileName() + encryptedEnding);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no encrypted year file");
        return;
    }
    // Read once before the loop, so the timing covers decryption without the disk.
    const QByteArray message = file.readAll();
    const Passphrase key{QStringView(benchPassphrase)};
    Stopwatch watch(state);
    for (auto _ : state) {
        QByteArray content;
        QString reason;
        openpgp::Outcome outcome = openpgp::Outcome::Failed;
        watch.time([&] { outcome = openpgp::decrypt(key, message, &content, &reason); });
        if (outcome != openpgp::Outcome::Done) {
            state.SkipWithError(qPrintable(reason));
            break;
        }
    }
}

// One write of an encrypted recovery copy, as the keeper makes it once
// typing pauses: the day, or raw view of the whole year, one letter added.
void encryptedRecoveryWrite(benchmark::State &state, const QString &folder, bool raw)
{
    prepareDiary(folder);
    const Passphrase key{QStringView(benchPassphrase)};
    QString text;
    QString error;
    // Both loads pass no cache. They only supply the text and are not timed.
    const bool loaded = raw
            ? readDiaryFile(nullptr, fileNameOf(QString(), FileKind::Year, benchYear, {}, true), &text,
                            &error, &key)
            : loadDay(nullptr, QString(), benchDayA, &text, &error, nullptr, &key);
    if (!loaded) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    QTemporaryDir recoveryFolder;
    recovery::InstanceCopy copy(recoveryFolder.path(), folder, QStringLiteral("bench"));
    recovery::Record record;
    record.dbFolder = recovery::absoluteDbFolder(folder);
    record.view = raw ? ViewKind::Raw : ViewKind::Day;
    record.date = benchDayA;
    record.textInFile = text;
    record.changed = QDateTime::currentDateTime();
    const QString shownForm = recovery::textBoxForm(text);
    bool odd = false;
    Stopwatch watch(state);
    for (auto _ : state) {
        // Alternates between the loaded text and the same with "x" at the end, so consecutive
        // writes differ while textInFile stays as loaded.
        record.shown = odd ? shownForm + QStringLiteral("x") : shownForm;
        odd = !odd;
        bool written = false;
        watch.time([&] { written = copy.write(record, &error, &key); });
        if (!written) {
            state.SkipWithError(qPrintable(error));
            break;
        }
    }
    // Size of the last copy written, in decimal megabytes; it goes out as a counter beside the
    // times.
    state.counters["copy_MB"] = double(QFileInfo(copy.path()).size()) / 1e6;
}

} // namespace

QString encryptedFolderOf(const QString &dir, const char *sizeLabel)
{
    return dir + QLatin1Char('/') + QString::fromLatin1(sizeLabel) + QStringLiteral("-encrypted");
}

// Must succeed before the encrypted benchmarks run, as they open these folders. It stops at the
// first size that fails, leaving the sizes already done in place.
bool makeEncryptedYearFiles(const QString &dir)
{
    const Passphrase key{QStringView(benchPassphrase)};
    for (const BenchSize &size : benchSizes) {
        const QString folder = encryptedFolderOf(dir, size.label);
        const QString plain = dir + QLatin1Char('/') + QString::fromLatin1(size.label) + QLatin1Char('/')
                + yearFileName();
        QString error;
        // QFile::copy() does not overwrite, and files of an earlier run would mix with the new
        // ones, so the folder starts empty.
        QDir(folder).removeRecursively();
        // Works on a copy, because the plain year file is still needed as gpg's input.
        if (!QDir().mkpath(folder) || !QFile::copy(plain, folder + QLatin1Char('/') + yearFileName())
            || convertDiary(folder, nullptr, &key, &error) != ConversionOutcome::Done) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(folder), qPrintable(error));
            return false;
        }
        std::printf("%s/%s%s: encrypted\n", qPrintable(folder), qPrintable(yearFileName()),
                    encryptedEnding.data());
    }
    return true;
}

void answerPassphrases(QObject *context)
{
    // The context owns the timer, so deleting the context ends the answering.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [] {
        // With no modal widget open, or one of another type, the cast gives null and nothing
        // happens.
        if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            dialog->setTextValue(benchPassphrase);
            dialog->accept();
        }
    });
    // An interval of 0 fires whenever an event loop has nothing else to do. That includes the
    // dialog's own loop, which blocks the code that opened it, so the dialog is answered without a
    // noticeable wait.
    timer->start(0);
}

void registerEncryptedBenchmarks(const QString &dir)
{
    // UseManualTime() makes the library take the Stopwatch's times. Of the three repetitions only
    // aggregates are reported, and the summary keeps their median.
    const auto manual = [](benchmark::internal::Benchmark *b) {
        return b->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(0.3)->Repetitions(3)
                ->ReportAggregatesOnly(true);
    };
    for (const BenchSize &size : benchSizes) {
        const QString plain = dir + QLatin1Char('/') + QString::fromLatin1(size.label);
        const QString sealed = encryptedFolderOf(dir, size.label);
        // The only one here given the plain folder: gpg encrypts the plain year file, while the
        // others work on the encrypted diary.
        manual(benchmark::RegisterBenchmark(benchName("gpg_symmetric", size.label).c_str(),
                                            gpgSymmetric, plain));
        manual(benchmark::RegisterBenchmark(benchName("enc_day_after_edit", size.label).c_str(),
                                            encryptedDayChange, sealed));
        manual(benchmark::RegisterBenchmark(benchName("enc_store_after_edit", size.label).c_str(),
                                            encryptedStoreDayChange, sealed));
        manual(benchmark::RegisterBenchmark(benchName("decrypt_year", size.label).c_str(),
                                            decryptYear, sealed));
        // The last argument is passed on as raw: false writes the one-day view, true the whole
        // year.
        manual(benchmark::RegisterBenchmark(benchName("enc_recovery_day", size.label).c_str(),
                                            encryptedRecoveryWrite, sealed, false));
        manual(benchmark::RegisterBenchmark(benchName("enc_recovery_raw", size.label).c_str(),
                                            encryptedRecoveryWrite, sealed, true));
    }
}
