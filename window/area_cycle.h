// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

#include <functional>

class QDockWidget;
class QWidget;

// F6 and Shift+F6, as desktop programs have them: the keyboard's way from
// one area of the window to the next (the text box, the date field, each
// open panel), where Tab stays in the text box to type a tab. areas lists
// them in order each time, so panels opened or closed since count.
class AreaCycle
{
public:
    explicit AreaCycle(std::function<QList<QWidget *>()> areas);

    // Moves the focus into the area after (or before) the one that holds it;
    // the area reached, or null when there is none to go to.
    QWidget *next();
    QWidget *previous();

    // The widget in area that takes the focus: the area itself when it
    // takes focus, else its first child that does.
    static QWidget *focusTarget(QWidget *area);

private:
    QWidget *step(int by);

    std::function<QList<QWidget *>()> areas;
};

// A panel's own ways for the keyboard: Escape in it goes back to what home
// gives (the text box), closing the panel on the way when closes;
// Ctrl+Shift+F6 floats it and docks it again; its title bar's Float and
// Close buttons, which Qt leaves to the mouse, come after the panel's own
// controls in the Tab order.
void addPanelKeys(QDockWidget *panel, std::function<QWidget *()> home, bool closes);
