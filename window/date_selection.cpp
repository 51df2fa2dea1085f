#include "main_window.h"

#include "calendar_dialog.h"

#include <QDateEdit>
#include <QEvent>

void MainWindow::selectDate()
{
    if (diaryState().showJumbleFlag)
        return;
    // A closed dialog is released at once; kept, one hidden dialog per use
    // would pile up for as long as the window lives.
    auto *opened = new CalendarDialog(this);
    dialog = opened;
    opened->exec();
    if (dialog == opened)
        dialog = nullptr;
    delete opened;
}

// Presses on the selector itself (its drop-down button) open the date dialog
// instead of the selector's own pop-up. Presses on the date text land on the
// selector's line edit, never reach this filter, and place the cursor for
// typing a date.
bool MainWindow::eventFilter(QObject *source, QEvent *event)
{
    if (source == dateSel
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)) {
        selectDate();
        return true;
    }
    return QMainWindow::eventFilter(source, event);
}
