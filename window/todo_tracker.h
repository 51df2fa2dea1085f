// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QLabel;
struct EditState;
struct UndoneScan;

// The counter's words before the number of undone days.
inline const QString todoCounterFixedText = QStringLiteral("Undone within\nthis year: ");

// The todo overview's part of the window: Mark Done, Mark Undone, Previous
// Todo, Next Todo, the counter of undone days and the shown day's state
// beside the date. It decides which of them can be used, from the last scan
// of the year file and the edits since; the window tells it what happened
// and acts on the buttons' signals itself.
class TodoTracker : public QObject
{
    Q_OBJECT

public:
    TodoTracker(QAction *markDone, QAction *previous, QAction *next, QLabel *counter,
                QObject *parent = nullptr);

    // Mark Undone and the label that shows the shown day's state; they are
    // shown and hidden with the other controls.
    void attachUndoneControls(QAction *markUndone, QLabel *dayState);

    // Shows or hides the actions, the counter and the day's state; prevCount
    // is the number the counter shows. A hidden action is disabled, and shown
    // again it gets back what was last asked of it.
    void setShown(bool shown, int prevCount);
    bool isShown() const { return shown; }

    // A scan's result: Mark Done for a day the file flags undone, Previous
    // and Next where there is such a day and stepping is possible (the
    // one-day view of a date in today's year), the counter in today's year.
    // A scan follows a save or a newly shown day, so no press is pending.
    void takeScan(const UndoneScan &scan, bool dayView);

    // After an edit, or once a view is shown: Mark Done in the one-day view
    // for a day the file flags undone or whose text changed; after a press
    // only once the text differs from the text at the press (writing after
    // Mark Done makes the day undone again, and edit says so). Mark Undone
    // in the one-day view for a day not marked undone. In raw view and the
    // jumble, followMarkerLine() then decides both.
    // shownText is asked only when needed: taking a big text out of the text
    // box is the costliest step of a keystroke.
    void followEdit(bool dayView, bool undoneInFile, bool changed, EditState *edit,
                    const std::function<QString()> &shownText);
    // In raw view and the jumble, after takeScan() or followEdit(): Mark
    // Done and Mark Undone change the shown day's marker line in the text,
    // so they follow that line: Mark Done while it carries the flag, Mark
    // Undone while it does not, neither without such a line (the jumble, a
    // marker edited away). The day's state beside the date says what the
    // line says, and whether that is saved yet.
    void followMarkerLine(std::optional<bool> flaggedInText);
    // Mark Done was pressed on text: it cannot be pressed again until the
    // text changes.
    void markDonePressed(EditState *edit, const QString &text);
    // Mark Undone was pressed: the next save flags the day.
    void markUndonePressed(EditState *edit);

private:
    void setWanted(QAction *action, bool enabled);
    bool &wantedOf(QAction *action);
    enum class Pending { None, Done, Undone };
    void showDayState(Pending press);

    QAction *markDone;
    QAction *previous;
    QAction *next;
    QLabel *counter;
    QAction *markUndone = nullptr;
    QLabel *dayState = nullptr;
    bool shown = false;
    bool markDoneWanted = true;
    bool previousWanted = true;
    bool nextWanted = true;
    bool markUndoneWanted = true;
    // The shown day's flag in its file, as the last scan found it.
    bool undoneInFile = false;
    bool dayView = true;
};
