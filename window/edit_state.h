// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the window keeps about the text in its text box, beside the diary's
// state: the text as loaded or saved last, and the Mark Done and Mark Undone
// presses.
struct EditState
{
    // The text box content as loaded or saved last; the change test compares
    // with it.
    QString originalTextboxContent;
    // The shown view's text as its file held it when loaded or saved last; a
    // save compares it with the file to notice words written elsewhere.
    QString textInFile;
    bool markDoneButtonHit = false;
    // The text box content at the moment Mark Done was pressed.
    QString markDoneButtonHitText;
    // Mark Undone was pressed: the next save flags the day, whatever the
    // todo overview's switch says by then.
    bool markUndoneButtonHit = false;
};
