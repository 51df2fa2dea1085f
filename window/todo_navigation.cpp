#include "main_window.h"

#include "diary_text.h"
#include "enhanced_text_edit.h"
#include "markers.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QToolBar>
#include <QVariant>

namespace {

// A hidden todo action is disabled; the state asked for last is kept here so
// that showing the action again gives it back (enabled if nothing was asked).
const char *const wantedEnabledProperty = "wantedEnabled";

bool wantedEnabled(const QAction *action)
{
    const QVariant wanted = action->property(wantedEnabledProperty);
    return !wanted.isValid() || wanted.toBool();
}

} // namespace

void MainWindow::setTodoActionEnabled(QAction *action, bool enabled)
{
    action->setProperty(wantedEnabledProperty, enabled);
    action->setEnabled(enabled && action->isVisible());
}

void MainWindow::todoOverview(bool state)
{
    diary.undoneTrackerFlag = state;
    for (QAction *action : {btnMarkDone, btnPrevTodo, btnNextTodo}) {
        action->setVisible(state);
        action->setEnabled(state && wantedEnabled(action));
    }
    todoCounter->setText(state ? todoCounterFixedText + QString::number(diary.unDones.prevCount)
                               : QString());
    // The tool bar keeps the room its buttons, "*" and the counter need, so
    // none of them drops into its overflow menu; where the fonts need more
    // than the default width, the window opens wider.
    toolbar->setMinimumWidth(toolbar->sizeHint().width());
    // Switched on, the (read-only) scan runs at once, so the counter and
    // Previous/Next are right before the day changes. At start-up the first
    // view does it.
    if (state && textb) {
        getDoneStatus(diary.prevDate);
        // The scan sets Mark Done from the file; text typed since counts too.
        updateMDBtnAndSaveStatus();
    }
}

void MainWindow::markDone()
{
    edit.markDoneButtonHit = true;
    setTodoActionEnabled(btnMarkDone, false);
    setUnsavedMarker();
    edit.markDoneButtonHitText = textb->diaryText();
}

// Runs on every keystroke and while a view is being shown, so it must not
// touch the disk: it works from the last scan's result. It takes the text
// out of the editor once and runs the change test once, since in raw view
// that copy is the biggest work a keystroke does; the unsaved marker is set
// as setUnsavedMarker() sets it.
void MainWindow::updateMDBtnAndSaveStatus()
{
    const bool changed = shownTextChanged();
    showUnsavedMarker(changed);
    if (shownView(diary) != ViewKind::Day) {
        setTodoActionEnabled(btnMarkDone, false);
    } else if (!edit.markDoneButtonHit) {
        setTodoActionEnabled(btnMarkDone, diary.unDones.selectedDayUndoneInDB || changed);
    } else if (textb->diaryText() != edit.markDoneButtonHitText) {
        // Writing after Mark Done makes the day undone again.
        edit.markDoneButtonHit = false;
        setTodoActionEnabled(btnMarkDone, true);
    }
}

void MainWindow::prevTodo()
{
    stepToDay(diary.unDones.prevDay);
}

void MainWindow::nextTodo()
{
    stepToDay(diary.unDones.nextDay);
}

// Day 0 means the last scan found no such day: nothing happens.
void MainWindow::stepToDay(qint64 day)
{
    if (day == 0)
        return;
    dateSel->setDate(dateOfDayNumber(day));
    showText();
}
