// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QDateEdit;

// The width that shows every day of the field's locale and display format
// in full at the field's font, never less than the 100 pixels the window's
// layout was made for.
int dateFieldWidth(const QDateEdit &field);
