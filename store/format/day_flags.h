// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

#include <vector>

// Which undone flags "++++" a year file's text counts. A day's flag is the
// one on the line loading finds for it: the first line that begins with its
// exact marker. A day without such a line takes the flags of the marker
// lines that count as it (unreadable ones, or other spellings of its date);
// visiting the day inserts its marker, and the date fix moves those flags
// onto it, so every counted flag can be reached and cleared. Later copies of
// a day's marker and "|||| " inside a line count for nothing.
struct CountedFlag
{
    qint64 dayNumber = 0;
    bool flagged = false;
};

// In file order; a day without its own marker line may appear more than once.
std::vector<CountedFlag> countedFlags(QStringView file);
