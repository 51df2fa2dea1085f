// SPDX-License-Identifier: GPL-3.0-or-later
// The diary's window in a process of its own, for tests that end it with a
// signal while it holds unsaved words:
//
//   typing_driver TEXT    types TEXT at the start of today's text, says
//                         "typed: yes" and runs until it is ended
//
// Its recovery copy waits far longer than any test, so only the ending can
// write it. Any question is reported and declined. The working directory is
// the DB folder; XDG_DATA_HOME and XDG_CONFIG_HOME keep recovery copies and
// settings away from the user's. Reports go to standard output, one
// "name: value" line each.

#include "enhanced_text_edit.h"
#include "main_window.h"
#include "recovery_keeper.h"
#include "unix_signals.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void report(const char *name, const QString &value)
{
    std::printf("%s: %s\n", name, value.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: typing_driver TEXT\n", stderr);
        return 2;
    }
    const QString typed = QString::fromLocal8Bit(argv[1]);

    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, &app, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            report("question", box->text());
            box->done(0);
        }
    });
    answerer.start(20);

    MainWindow window;
    UnixSignals signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignals::terminationRequested, &window,
                     &MainWindow::endWithoutQuestion);
    auto *keeper = window.findChild<RecoveryKeeper *>();
    if (!keeper) {
        std::fputs("typing_driver: the window keeps no recovery copy\n", stderr);
        return 2;
    }
    keeper->setDelay(24 * 60 * 60 * 1000);
    window.show();
    window.textBox()->moveCursor(QTextCursor::Start);
    QTest::keyClicks(window.textBox(), typed);
    report("typed", QStringLiteral("yes"));
    const int code = app.exec();
    report("ended", QString::number(code));
    return code;
}
