#include "startup_probe.h"

#include "bench_support.h"
#include "diary_state.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "main_window.h"

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTextEdit>

#include <cstdio>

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
    // The probe's last line: "shown_ns=<monotonic clock> peak_mb=<megabytes>".
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    for (const QByteArray &field : lines.value(lines.size() - 1).split(' ')) {
        if (field.startsWith("shown_ns="))
            sample.shownMs = double(field.mid(9).toLongLong() - started) / 1e6;
        else if (field.startsWith("peak_mb="))
            sample.peakMb = field.mid(8).toDouble();
    }
    sample.ok = sample.shownMs > 0 && sample.peakMb > 0;
    if (!sample.ok)
        sample.failure = QStringLiteral("probe %1 gave no report").arg(kind);
    return sample;
}

namespace {

void report(qint64 shown)
{
    std::printf("shown_ns=%lld peak_mb=%.1f\n", static_cast<long long>(shown), peakResidentMb());
}

// The baseline: a plain main window of the diary's first size, holding a
// text editor that is empty, or that shows today's text as the store loads it.
int runBareWindow(bool withText)
{
    QString text;
    if (withText) {
        QString error;
        if (!loadDay(QString(), benchToday, &text, &error))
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
    report(monotonicNs());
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
    if (kind.startsWith(QLatin1String("bare")))
        return runBareWindow(kind == QLatin1String("bare-text"));

    MainWindow window;
    window.show();
    if (!waitForFirstPaint(window.textBox()->viewport()))
        return 2;
    const qint64 shown = monotonicNs();
    if (kind == QLatin1String("diary")) {
        // A short session: write something, go to another day and come
        // back, so that a save, the scans and the loads count towards the peak.
        toggleFirstCharacter(window.textBox());
        changeDay(window, benchDayA);
        toggleFirstCharacter(window.textBox());
        changeDay(window, benchToday);
    } else if (kind == QLatin1String("diary-raw")) {
        window.toggleRawView();
        settle();
        window.toggleRawView();
        settle();
    }
    report(shown);
    return 0;
}
