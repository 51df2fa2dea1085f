#include "main_window.h"

#include <QAction>
#include <QDateEdit>

// Previous and next day from the keyboard. The keys belong to the window, not
// to a menu, so the menus stay as they are; they work wherever the focus is.
void MainWindow::createDayKeys()
{
    const auto addDayKey = [this](const char *name, const QList<QKeySequence> &keys, int days) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, days] { stepDays(days); });
    };
    addDayKey("previousDay", {QKeySequence(Qt::ALT | Qt::Key_Left),
                              QKeySequence(Qt::CTRL | Qt::Key_PageUp)}, -1);
    addDayKey("nextDay", {QKeySequence(Qt::ALT | Qt::Key_Right),
                          QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, +1);
}

// The day goes through the view cycle as a day picked in the date selector
// does: the shown day is saved first, and in raw view the new day's marker is
// selected. The jumble has no day to move.
void MainWindow::stepDays(int days)
{
    const DiaryState &state = diary;
    if (state.showJumbleFlag)
        return;
    dateSel->setDate(state.prevDate.addDays(days));
    showText();
}
