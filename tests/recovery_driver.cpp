// SPDX-License-Identifier: GPL-3.0-or-later
// The diary's window in a process of its own, driven from outside:
// tst_recovery_process types into it, kills it and starts it again.
//
//   recovery_driver type TEXT        types TEXT at the start of today's text,
//                                    says "kept" once the recovery copy is on
//                                    disk and runs until it is ended
//   recovery_driver start ANSWER     starts as the user would; a question at
//                                    start-up is answered with ANSWER
//                                    ("restore" or "discard"); then reports
//                                    and ends without closing the window
//
// The working directory is the DB folder; XDG_DATA_HOME and XDG_CONFIG_HOME
// keep recovery copies and settings away from the user's. Reports go to
// standard output, one "name: value" line each, line ends written as "\n".

#include "enhanced_text_edit.h"
#include "main_window.h"
#include "recovery.h"
#include "unix_signals.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void report(const char *name, const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    std::printf("%s: %s\n", name, escaped.toUtf8().constData());
    std::fflush(stdout);
}

bool copyOnDisk()
{
    return !QDir(recovery::defaultFolder()).entryList({QStringLiteral("*.rec")}, QDir::Files).isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString mode = argc >= 3 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString argument = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode != QLatin1String("type") && mode != QLatin1String("start")) {
        std::fputs("usage: recovery_driver type TEXT | start restore|discard\n", stderr);
        return 2;
    }

    // Any question is answered, and any other message reported, so that
    // nothing waits for a click that never comes.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, &app, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        report("question", box->text());
        const bool restore = argument == QLatin1String("restore");
        if (QAbstractButton *button = box->button(restore ? QMessageBox::Yes : QMessageBox::Discard))
            button->click();
        else
            box->done(0);
    });
    answerer.start(20);

    MainWindow window;
    UnixSignals signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignals::terminationRequested, &window,
                     &MainWindow::endWithoutQuestion);
    window.show();
    if (mode == QLatin1String("start")) {
        report("shown", window.textBox()->toPlainText());
        report("unsaved", window.findChild<QLabel *>(QStringLiteral("saveMarker"))->text());
        return 0;
    }

    QTest::keyClicks(window.textBox(), argument);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (copyOnDisk()) {
            report("kept", QStringLiteral("yes"));
            watch.stop();
        }
    });
    watch.start(50);
    const int code = app.exec();
    report("ended", QString::number(code));
    return code;
}
