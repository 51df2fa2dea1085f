// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "diary_text.h"
#include "enhanced_text_edit.h"
#include "markers.h"
#include "todo_tracker.h"
#include "view_cycle.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QToolBar>

void MainWindow::todoOverview(bool state)
{
    diary.undoneTrackerFlag = state;
    todoTracker->setShown(state, diary.unDones.prevCount);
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

// Raw view is saved as it stands: there the flag is put on or taken off the
// day's marker line in the text, where it shows and where the save finds it.
// The jumble has no days to mark.
void MainWindow::markDone()
{
    if (shownView(diary) != ViewKind::Day) {
        viewCycle->flagShownDay(false);
        return;
    }
    todoTracker->markDonePressed(&edit, textb->diaryText());
    setUnsavedMarker();
}

void MainWindow::markUndone()
{
    if (shownView(diary) != ViewKind::Day) {
        viewCycle->flagShownDay(true);
        return;
    }
    todoTracker->markUndonePressed(&edit);
    setUnsavedMarker();
}

// Runs on every keystroke and while a view is being shown, so it must not
// touch the disk: it works from the last scan's result. The change test runs
// once, since in raw view the text it takes out of the editor is the biggest
// work a keystroke does; the unsaved marker is set as setUnsavedMarker()
// sets it.
void MainWindow::updateMDBtnAndSaveStatus()
{
    const bool changed = viewCycle->shownTextChanged();
    showUnsavedMarker(changed);
    todoTracker->followEdit(shownView(diary) == ViewKind::Day,
                            diary.unDones.selectedDayUndoneInDB, changed, &edit,
                            [this] { return textb->diaryText(); });
    if (shownView(diary) != ViewKind::Day)
        todoTracker->followMarkerLine(viewCycle->shownDayFlagged());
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
