// SPDX-License-Identifier: GPL-3.0-or-later
#include "todo_tracker.h"

#include "diary_state.h"
#include "edit_state.h"
#include "undone_scan.h"

#include <QAction>
#include <QLabel>

TodoTracker::TodoTracker(QAction *markDone, QAction *previous, QAction *next, QLabel *counter,
                         QObject *parent)
    : QObject(parent), markDone(markDone), previous(previous), next(next), counter(counter)
{
}

// Until this runs both pointers are null and the other methods skip them, so the shown state set
// so far is applied here.
void TodoTracker::attachUndoneControls(QAction *undoneAction, QLabel *stateLabel)
{
    markUndone = undoneAction;
    dayState = stateLabel;
    markUndone->setVisible(shown);
    markUndone->setEnabled(shown && markUndoneWanted);
    dayState->setVisible(shown);
    showDayState(Pending::None);
}

bool &TodoTracker::wantedOf(QAction *action)
{
    if (action == markDone)
        return markDoneWanted;
    if (action == previous)
        return previousWanted;
    // Anything but the first three falls through to Mark Undone's flag, so only the four held
    // actions may be passed.
    return action == next ? nextWanted : markUndoneWanted;
}

void TodoTracker::setWanted(QAction *action, bool enabled)
{
    if (!action)
        return;
    // Stored even while hidden: a true then leaves the action disabled, and setShown(true) enables
    // it from here.
    wantedOf(action) = enabled;
    action->setEnabled(enabled && shown);
}

void TodoTracker::setShown(bool on, int prevCount)
{
    shown = on;
    for (QAction *action : {markDone, previous, next, markUndone}) {
        if (!action)
            continue;
        action->setVisible(on);
        action->setEnabled(on && wantedOf(action));
    }
    if (dayState)
        dayState->setVisible(on);
    counter->setText(on ? todoCounterFixedText + QString::number(prevCount) : QString());
}

void TodoTracker::takeScan(const UndoneScan &scan, bool dayViewShown)
{
    dayView = dayViewShown;
    undoneInFile = scan.status.selectedDayUndoneInDB;
    const bool stepping = scan.fullTracking && dayView;
    setWanted(markDone, undoneInFile);
    setWanted(previous, stepping && scan.status.prevDay != 0);
    setWanted(next, stepping && scan.status.nextDay != 0);
    setWanted(markUndone, dayView && !undoneInFile);
    counter->setText(scan.fullTracking
                             ? todoCounterFixedText + QString::number(scan.status.prevCount)
                             : QString());
    showDayState(Pending::None);
}

void TodoTracker::followEdit(bool dayViewShown, bool flaggedInFile, bool changed, EditState *edit,
                             const std::function<QString()> &shownText)
{
    dayView = dayViewShown;
    undoneInFile = flaggedInFile;
    if (!dayView) {
        setWanted(markDone, undoneInFile && !changed);
    } else if (edit->markUndoneButtonHit) {
        // A pending Mark Undone can be taken back whatever the file or the text says.
        setWanted(markDone, true);
    } else if (!edit->markDoneButtonHit) {
        // While tracking is on, saving a changed text flags the day, so Mark Done is offered
        // before that save.
        setWanted(markDone, undoneInFile || changed);
    } else if (shownText() != edit->markDoneButtonHitText) {
        // Dropping the press lets the next save flag the day again. While the text is still the
        // same, Mark Done stays disabled as markDonePressed() left it.
        edit->markDoneButtonHit = false;
        setWanted(markDone, true);
    }
    // Worked out after the branches above, so a Mark Done just dropped counts as no press.
    const Pending press = edit->markUndoneButtonHit ? Pending::Undone
            : edit->markDoneButtonHit                ? Pending::Done
                                                     : Pending::None;
    setWanted(markUndone,
              dayView && press != Pending::Undone && (press == Pending::Done || !undoneInFile));
    showDayState(press);
}

void TodoTracker::followMarkerLine(std::optional<bool> flaggedInText)
{
    const bool flagged = flaggedInText.value_or(false);
    setWanted(markDone, flaggedInText && flagged);
    setWanted(markUndone, flaggedInText && !flagged);
    // A line that agrees with the file has nothing to save. With the flag in the file but not in
    // the line, the state is a pending Done.
    if (!flaggedInText || flagged == undoneInFile)
        showDayState(Pending::None);
    else
        showDayState(flagged ? Pending::Undone : Pending::Done);
}

void TodoTracker::markDonePressed(EditState *edit, const QString &text)
{
    edit->markDoneButtonHit = true;
    edit->markDoneButtonHitText = text;
    // The two press flags exclude each other; the later press wins.
    edit->markUndoneButtonHit = false;
    setWanted(markDone, false);
    setWanted(markUndone, dayView);
    showDayState(Pending::Done);
}

void TodoTracker::markUndonePressed(EditState *edit)
{
    edit->markUndoneButtonHit = true;
    edit->markDoneButtonHit = false;
    setWanted(markUndone, false);
    setWanted(markDone, true);
    showDayState(Pending::Undone);
}

void TodoTracker::showDayState(Pending press)
{
    if (!dayState)
        return;
    // A pending press outranks the file: after Mark Done the day reads as done even while
    // undoneInFile is true.
    const bool undone = press == Pending::Undone || (press == Pending::None && undoneInFile);
    dayState->setText(undone ? tr("Undone") : QString());
    // Set only when it changes: each setting tells a screen reader of a
    // change, and this runs at every keystroke.
    const QString name = undone ? tr("Day marked undone") : tr("Day not marked undone");
    if (dayState->accessibleName() != name)
        dayState->setAccessibleName(name);
    QString tip = undone ? tr("This day is marked undone") : tr("This day is not marked undone");
    if (press != Pending::None) {
        tip = press == Pending::Undone
                ? tr("This day is marked undone; the mark is written at the next save")
                : tr("This day is marked done; the mark is written at the next save");
    }
    dayState->setToolTip(tip);
    if (dayState->accessibleDescription() != tip)
        dayState->setAccessibleDescription(tip);
}
