// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_flags.h"

#include "day_iterator.h"
#include "markers.h"

#include <QSet>

// Works in two passes, since a day's exact marker line may come after other lines that count as
// that day.
std::vector<CountedFlag> countedFlags(QStringView file)
{
    struct Line
    {
        CountedFlag flag;
        bool own = false;
    };
    std::vector<Line> found;
    found.reserve(400);
    QSet<qint64> daysWithOwnLine;
    DayIterator days(file);
    for (DaySpan day; days.next(&day);) {
        if (!day.atLineStart)
            continue;
        // Another spelling of the date gives the same day number but fails the exact marker test.
        const bool own = day.date.isValid() && !daysWithOwnLine.contains(day.dayNumber)
                && day.markerLine(file).startsWith(dateMarker(day.date));
        if (own)
            daysWithOwnLine.insert(day.dayNumber);
        found.push_back({{day.dayNumber, day.flagged}, own});
    }
    std::vector<CountedFlag> flags;
    flags.reserve(found.size());
    for (const Line &line : found) {
        // An unreadable line after 4 May counts as 5 May and is dropped if 5 May has its own line
        // anywhere.
        if (line.own || !daysWithOwnLine.contains(line.flag.dayNumber))
            flags.push_back(line.flag);
    }
    return flags;
}
