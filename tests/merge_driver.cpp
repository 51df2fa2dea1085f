// SPDX-License-Identifier: GPL-3.0-or-later
// The diary's window in a process of its own, merging a conflict copy, for
// tests and measurements that end it with a signal while the merge runs:
//
//   merge_driver          clicks "Merge day by day…" on the copy the window
//                         offers, says "merging: yes" once the merge's
//                         preview is under way, clicks Import when it is
//                         there ("importing: yes"), declines every question
//                         and runs until it is ended
//
// The working directory is the DB folder; XDG_DATA_HOME and
// XDG_CONFIG_HOME keep recovery copies and settings away from the user's.
// Reports go to standard output, one "name: value" line each.

#include "conflict_merge.h"
#include "import_dialog.h"
#include "main_window.h"
#include "unix_signals.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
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
    MainWindow window;
    UnixSignals signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignals::terminationRequested, &window,
                     &MainWindow::endWithoutQuestion);

    bool merging = false;
    bool importing = false;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, &app, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            report("question", box->text());
            box->done(0);
        } else if (auto *dialog = qobject_cast<ImportDialog *>(modal)) {
            if (dialog->isBusy()) {
                if (!merging)
                    report("merging", QStringLiteral("yes"));
                merging = true;
            } else if (!importing && dialog->importButton()->isEnabled()) {
                importing = true;
                report("importing", QStringLiteral("yes"));
                QTimer::singleShot(0, dialog->importButton(), &QPushButton::click);
            }
        }
    });
    answerer.start(5);

    window.show();
    QTimer::singleShot(100, &window, [&window] {
        auto *notice = window.findChild<ConflictNotice *>();
        auto *merge = notice ? notice->findChild<QPushButton *>(QStringLiteral("conflictMerge"))
                             : nullptr;
        if (!merge || notice->isHidden()) {
            report("merging", QStringLiteral("no copy offered"));
            return;
        }
        merge->click();
        report("merge", QStringLiteral("done"));
    });
    const int code = app.exec();
    report("ended", QString::number(code));
    return code;
}
