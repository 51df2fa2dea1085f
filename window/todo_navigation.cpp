#include "main_window.h"

#include "diary_text.h"
#include "enhanced_text_edit.h"
#include "markers.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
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
    // No scan here: the next save or change of view brings the count up to date.
    todoCounter->setText(state ? todoCounterFixedText + QString::number(diary.unDones.prevCount)
                               : QString());
}

void MainWindow::markDone()
{
    edit.markDoneButtonHit = true;
    setTodoActionEnabled(btnMarkDone, false);
    setUnsavedMarker();
    edit.markDoneButtonHitText = textb->toPlainText();
}

// Runs on every keystroke and while a view is being shown, so it must not
// touch the disk: it works from the last scan's result. It takes the text
// out of the editor once and runs the change test once, since in raw view
// that copy is the biggest work a keystroke does; the unsaved marker is set
// as setUnsavedMarker() sets it.
void MainWindow::updateMDBtnAndSaveStatus()
{
    const QString shown = textb->toPlainText();
    const bool changed = hasChanges(shown);
    showUnsavedMarker(changed);
    if (shownView(diary) != ViewKind::Day) {
        setTodoActionEnabled(btnMarkDone, false);
    } else if (!edit.markDoneButtonHit) {
        setTodoActionEnabled(btnMarkDone, diary.unDones.selectedDayUndoneInDB || changed);
    } else if (shown != edit.markDoneButtonHitText) {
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
