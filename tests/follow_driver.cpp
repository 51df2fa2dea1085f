// SPDX-License-Identifier: GPL-3.0-or-later
// The diary's window in a process of its own, for tests that change its files
// from outside while it runs, as a sync tool does:
//
//   follow_driver [TEXT]   shows today's text, types TEXT at its start when
//                          given, and runs until it is ended
//
// Reports go to standard output, one "name: value" line each, line ends
// written as "\n": "shown: TEXT" once the window stands and whenever the
// text box shows another text; "note: TEXT" whenever the note above the text
// says something new; "typed: yes" after the typing. Any question is
// reported and declined. The working directory is the DB folder;
// XDG_DATA_HOME and XDG_CONFIG_HOME keep recovery copies and settings away
// from the user's.

#include "enhanced_text_edit.h"
#include "main_window.h"
#include "recovery_keeper.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

void report(const char *name, QString value)
{
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::printf("%s: %s\n", name, value.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 2) {
        std::fputs("usage: follow_driver [TEXT]\n", stderr);
        return 2;
    }

    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, &app, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            report("question", box->text());
            box->done(0);
        }
    });
    answerer.start(20);

    MainWindow window;
    if (auto *keeper = window.findChild<RecoveryKeeper *>())
        keeper->setDelay(24 * 60 * 60 * 1000);
    window.show();
    QEnhancedTextEdit *box = window.textBox();
    QString shown = box->diaryText();
    report("shown", shown);
    // Looked at after each change has been handled, not at every keystroke.
    QObject::connect(box, &QTextEdit::textChanged, &window, [box, &shown] {
        QTimer::singleShot(0, box, [box, &shown] {
            if (box->diaryText() != shown) {
                shown = box->diaryText();
                report("shown", shown);
            }
        });
    });
    QString noted;
    QTimer noteWatch;
    QObject::connect(&noteWatch, &QTimer::timeout, &window, [&window, &noted] {
        const auto *note = window.findChild<QWidget *>(QStringLiteral("diskChangeNote"));
        const auto *text = window.findChild<QLabel *>(QStringLiteral("diskChangeNoteText"));
        const QString now = note && text && !note->isHidden() ? text->text() : QString();
        if (now != noted) {
            noted = now;
            report("note", now);
        }
    });
    noteWatch.start(20);
    if (argc == 2) {
        box->moveCursor(QTextCursor::Start);
        QTest::keyClicks(box, QString::fromLocal8Bit(argv[1]));
        report("typed", QStringLiteral("yes"));
    }
    return app.exec();
}
