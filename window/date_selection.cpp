// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "calendar_dialog.h"
#include "diary_folder.h"
#include "enhanced_text_edit.h"

#include <QDateEdit>
#include <QEvent>
#include <QTimer>

void MainWindow::selectDate()
{
    if (diary.showJumbleFlag)
        return;
    // The calendar offers only days the date selector can take; the selector
    // would silently move any other day to the nearest one it accepts.
    CalendarDialog calendar(dateSel->minimumDate(), dateSel->maximumDate(), dateSel->date(),
                            shownFolder(), diary.undoneTrackerFlag, this);
    connect(&calendar, &CalendarDialog::dateChosen, this, [this](QDate date) {
        dateSel->setDate(date);
        dateChanged();
    });
    calendar.dropDownFrom(dateSel);
    calendar.exec();
    // However the dialog closed, the cursor goes back where the user writes.
    textb->setFocus();
}

// The text box's first paint ends the start: what it did not need follows.
// Presses on the selector itself (its drop-down button) open the date dialog
// instead of the selector's own pop-up. Presses on the date text land on the
// selector's line edit, never reach this filter, and place the cursor for
// typing a date.
bool MainWindow::eventFilter(QObject *source, QEvent *event)
{
    if (textb && source == textb->viewport() && event->type() == QEvent::Paint) {
        textb->viewport()->removeEventFilter(this);
        QTimer::singleShot(0, this, &MainWindow::finishStart);
        return QMainWindow::eventFilter(source, event);
    }
    if (source == dateSel
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)) {
        selectDate();
        return true;
    }
    return QMainWindow::eventFilter(source, event);
}
