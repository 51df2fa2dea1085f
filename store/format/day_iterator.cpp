// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_iterator.h"

#include "diary_text.h"
#include "markers.h"

namespace {

// The start of the line holding the first "|||| " at or after from, or -1.
qsizetype markerLineFrom(QStringView file, qsizetype from)
{
    const qsizetype hit = findMarkerOpening(file, from);
    return hit < 0 ? -1 : lineStartAt(file, hit);
}

} // namespace

DayIterator::DayIterator(QStringView file) : file(file), nextLine(markerLineFrom(file, 0)) { }

bool DayIterator::next(DaySpan *day)
{
    if (nextLine < 0)
        return false;
    DaySpan span;
    span.lineStart = nextLine;
    // The line holds a "|||| " at or after its start; the line after it
    // starts past that one's line end.
    const qsizetype opening = findMarkerOpening(file, nextLine);
    span.textStart = nextLineStart(file, opening);
    nextLine = markerLineFrom(file, span.textStart);
    span.textEnd = nextLine < 0 ? file.size() : nextLine;

    const QStringView line = span.markerLine(file);
    span.atLineStart = line.startsWith(dateMarkerOpening);
    // A "|||| " inside a line is words the user wrote (a marker quoted in a
    // day's text): it ends the day it stands in, but names no day, counts as
    // none and carries no flag, so the running day stays where it was.
    if (span.atLineStart) {
        span.date = readMarkerDate(line);
        runningDay = span.date.isValid() ? dayNumber(span.date) : runningDay + 1;
        span.flagged = line.contains(notDoneMarker);
    }
    span.dayNumber = runningDay;
    *day = span;
    return true;
}
