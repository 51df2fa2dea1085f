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

void TodoTracker::setWanted(QAction *action, bool enabled)
{
    (action == markDone ? markDoneWanted : action == previous ? previousWanted : nextWanted) =
            enabled;
    action->setEnabled(enabled && shown);
}

void TodoTracker::setShown(bool on, int prevCount)
{
    shown = on;
    const std::pair<QAction *, bool> actions[] = {
        {markDone, markDoneWanted}, {previous, previousWanted}, {next, nextWanted}};
    for (const auto &[action, wanted] : actions) {
        action->setVisible(on);
        action->setEnabled(on && wanted);
    }
    counter->setText(on ? todoCounterFixedText + QString::number(prevCount) : QString());
}

void TodoTracker::takeScan(const UndoneScan &scan, bool dayView)
{
    const bool stepping = scan.fullTracking && dayView;
    setWanted(markDone, scan.status.selectedDayUndoneInDB);
    setWanted(previous, stepping && scan.status.prevDay != 0);
    setWanted(next, stepping && scan.status.nextDay != 0);
    counter->setText(scan.fullTracking
                             ? todoCounterFixedText + QString::number(scan.status.prevCount)
                             : QString());
}

void TodoTracker::followEdit(bool dayView, bool undoneInFile, bool changed, EditState *edit,
                             const std::function<QString()> &shownText)
{
    if (!dayView) {
        setWanted(markDone, false);
    } else if (!edit->markDoneButtonHit) {
        setWanted(markDone, undoneInFile || changed);
    } else if (shownText() != edit->markDoneButtonHitText) {
        edit->markDoneButtonHit = false;
        setWanted(markDone, true);
    }
}

void TodoTracker::markDonePressed(EditState *edit, const QString &text)
{
    edit->markDoneButtonHit = true;
    edit->markDoneButtonHitText = text;
    setWanted(markDone, false);
}
