// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup_probe.h"

#include "bench_support.h"
#include "diary_state.h"
#include "day_text.h"
#include "deferred_icon_style.h"
#include "diary_store.h"
#include "encrypted_bench.h"
#include "enhanced_text_edit.h"
#include "main_window.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QProcess>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>

StartupSample measureStartup(const QString &program, const QString &kind, const QString &folder)
{
    StartupSample sample;
    QProcess probe;
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = monotonicNs();
    probe.start(program, {QStringLiteral("--startup-probe"), kind, folder});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) {
        sample.failure = QStringLiteral("probe %1 failed: %2").arg(kind, QString::fromLocal8Bit(probe.readAllStandardError()));
        return sample;
    }
    // The probe's last line: "shown_ns=<monotonic clock> shown_cpu_ns=<processor
    // time by then> peak_mb=<megabytes>",
    // after the first changes of day also "changes_ns=<first>,<second>,<third>",
    // after raw view "changes_ns=<its opening>".
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray &field : lines.value(lines.size() - 1).split(' ')) {
        if (field.startsWith("shown_ns="))
            sample.shownMs = double(field.mid(9).toLongLong() - started) / 1e6;
        else if (field.startsWith("shown_cpu_ns="))
            sample.shownCpuMs = field.mid(13).toLongLong() / 1e6;
        else if (field.startsWith("peak_mb="))
            sample.peakMb = field.mid(8).toDouble();
        else if (field.startsWith("changes_ns=")) {
            for (const QByteArray &change : field.mid(11).split(','))
                sample.changesMs.push_back(change.toLongLong() / 1e6);
        }
    }
    const size_t timed = kind == QLatin1String("diary-first-changes") ? firstChanges
            : kind == QLatin1String("diary-raw") || kind == QLatin1String("bare-raw") ? 1
                                                                                     : 0;
    sample.ok = sample.shownMs > 0 && sample.peakMb > 0 && sample.changesMs.size() == timed;
    if (!sample.ok)
        sample.failure = QStringLiteral("probe %1 gave no report").arg(kind);
    return sample;
}

namespace {

// The processor time the process has used, all threads, from its start.
qint64 processCpuNs()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000000000 + used.tv_nsec;
}

// Taken when the first paint is seen: beside the wall time, which a busy
// machine stretches, the processor time up to then.
qint64 shownCpuNs = 0;

void report(qint64 shown, const std::vector<qint64> &changes = {})
{
    std::printf("shown_ns=%lld shown_cpu_ns=%lld peak_mb=%.1f", static_cast<long long>(shown),
                static_cast<long long>(shownCpuNs), peakResidentMb());
    for (size_t i = 0; i < changes.size(); ++i)
        std::printf("%s%lld", i == 0 ? " changes_ns=" : ",", static_cast<long long>(changes[i]));
    std::printf("\n");
}

// The first changes of day of a fresh process, each after an edit of the
// shown day, timed one by one around the change alone.
bool timeFirstChanges(MainWindow &window, std::vector<qint64> *changes)
{
    for (size_t i = 0; i < firstChanges; ++i) {
        const QDate next = i % 2 == 0 ? benchDayA : benchDayB;
        toggleFirstCharacter(window.textBox());
        const qint64 start = monotonicNs();
        changeDay(window, next);
        changes->push_back(monotonicNs() - start);
        if (window.state().prevDate != next) {
            std::fprintf(stderr, "the day did not change to %s\n", qPrintable(next.toString(Qt::ISODate)));
            return false;
        }
    }
    return true;
}

// The baseline: a plain main window of the diary's first size, holding a
// text editor that is empty, or that shows today's text as the store loads it.
int runBareWindow(bool withText)
{
    QString text;
    if (withText) {
        QString error;
        if (!loadDay(nullptr, QString(), benchToday, &text, &error))
            return 2;
    }
    QMainWindow window;
    auto *editor = new QTextEdit;
    editor->setPlainText(text);
    window.setCentralWidget(editor);
    window.resize(400, 200);
    window.show();
    if (!waitForFirstPaint(editor->viewport()))
        return 2;
    shownCpuNs = processCpuNs();
    report(monotonicNs());
    return 0;
}

// The floor of opening raw view: a plain text editor as wide as the diary's
// text box (a main window of the same size, the same layout margins) is
// given the whole year as the store reads it, goes to the day's line and
// scrolls it into view, in a fresh process like raw view's first opening.
int runBareRaw()
{
    QMainWindow window;
    auto *editor = new QTextEdit;
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->addWidget(editor);
    window.setCentralWidget(central);
    window.resize(400, 200);
    window.show();
    if (!waitForFirstPaint(editor->viewport()))
        return 2;
    const qint64 shown = monotonicNs();
    shownCpuNs = processCpuNs();
    // Raw view finds the year already read, kept since start-up.
    QString text;
    QString error;
    const QString yearFile = fileNameOf(QDir::currentPath(), FileKind::Year, benchYear, QDateTime());
    if (!loadWholeFile(nullptr, yearFile, benchYear, &text, &error))
        return 2;
    const qint64 start = monotonicNs();
    editor->setPlainText(text);
    const qsizetype line = dayLineNumber(text, benchToday);
    const QTextBlock block = editor->document()->findBlockByNumber(int(line));
    if (line < 0 || !block.isValid())
        return 2;
    editor->setTextCursor(QTextCursor(block));
    editor->ensureCursorVisible();
    settle();
    report(shown, {monotonicNs() - start});
    return 0;
}

} // namespace

int runStartupProbe(int argc, char **argv, const QString &kind, const QString &folder)
{
    useOffscreenPlatform();
    isolateBenchSettings();
    if (!folder.isEmpty())
        prepareDiary(folder);

    QApplication app(argc, argv);
    if (kind == QLatin1String("bare-raw"))
        return runBareRaw();
    if (kind.startsWith(QLatin1String("bare")))
        return runBareWindow(kind == QLatin1String("bare-text"));

    // As the program starts.
    deferStandardIcons();
    // The passphrase is typed the moment it is asked: the time counted is
    // the program's, before and after the question.
    if (kind == QLatin1String("diary-encrypted"))
        answerPassphrases(&app);
    MainWindow window(startingDiaryState(benchToday), benchClock());
    window.show();
    if (!waitForFirstPaint(window.textBox()->viewport()))
        return 2;
    const qint64 shown = monotonicNs();
    shownCpuNs = processCpuNs();
    if (kind == QLatin1String("diary") || kind == QLatin1String("diary-encrypted")) {
        // A short session: write something, go to another day and come
        // back, so that a save, the scans and the loads count towards the peak.
        toggleFirstCharacter(window.textBox());
        changeDay(window, benchDayA);
        toggleFirstCharacter(window.textBox());
        changeDay(window, benchToday);
    } else if (kind == QLatin1String("diary-first-changes")) {
        std::vector<qint64> changes;
        if (!timeFirstChanges(window, &changes))
            return 2;
        report(shown, changes);
        return 0;
    } else if (kind == QLatin1String("diary-raw")) {
        // The first opening of raw view in the process, timed as the
        // benchmark times the later ones.
        const qint64 start = monotonicNs();
        window.toggleRawView();
        settle();
        const qint64 opened = monotonicNs() - start;
        if (!window.state().showRawDBFlag)
            return 2;
        window.toggleRawView();
        settle();
        report(shown, {opened});
        return 0;
    }
    report(shown);
    return 0;
}
