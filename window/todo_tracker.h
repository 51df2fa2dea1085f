#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QLabel;
struct EditState;
struct UndoneScan;

// The counter's words before the number of undone days.
inline const QString todoCounterFixedText = QStringLiteral("Undone within\nthis year: ");

// The todo overview's part of the window: Mark Done, Previous Todo, Next Todo
// and the counter of undone days. It decides which of them can be used, from
// the last scan of the year file and the edits since; the window tells it
// what happened and acts on the buttons' signals itself.
class TodoTracker : public QObject
{
    Q_OBJECT

public:
    TodoTracker(QAction *markDone, QAction *previous, QAction *next, QLabel *counter,
                QObject *parent = nullptr);

    // Shows or hides the three actions and the counter; prevCount is the
    // number the counter shows. A hidden action is disabled, and shown again
    // it gets back what was last asked of it.
    void setShown(bool shown, int prevCount);
    bool isShown() const { return shown; }

    // A scan's result: Mark Done for a day the file flags undone, Previous
    // and Next where there is such a day and stepping is possible (the
    // one-day view of a date in today's year), the counter in today's year.
    void takeScan(const UndoneScan &scan, bool dayView);

    // After an edit, or once a view is shown: Mark Done only in the one-day
    // view, for a day the file flags undone or whose text changed; after a
    // press only once the text differs from the text at the press (writing
    // after Mark Done makes the day undone again, and edit says so).
    // shownText is asked only when needed: taking a big text out of the text
    // box is the costliest step of a keystroke.
    void followEdit(bool dayView, bool undoneInFile, bool changed, EditState *edit,
                    const std::function<QString()> &shownText);
    // Mark Done was pressed on text: it cannot be pressed again until the
    // text changes.
    void markDonePressed(EditState *edit, const QString &text);

private:
    void setWanted(QAction *action, bool enabled);

    QAction *markDone;
    QAction *previous;
    QAction *next;
    QLabel *counter;
    bool shown = false;
    bool markDoneWanted = true;
    bool previousWanted = true;
    bool nextWanted = true;
};
