// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QStringView>

// One day of a year file's text: its date marker line and the lines after it
// up to the next line that holds "|||| " (or the end of the file). Offsets
// are into the text the iterator walks.
struct DaySpan
{
    // The date the marker line names; invalid when it cannot be read, and
    // for a line that does not start with "|||| ".
    QDate date;
    // The date's day number, or, for an unreadable marker, one more than the
    // marker before it: such a line stands for the day after that one. A line
    // with "|||| " inside it keeps the number of the day it stands in.
    qint64 dayNumber = 0;
    // The marker line starts with "|||| " and holds the undone flag "++++".
    bool flagged = false;
    // The line starts with "|||| ": a marker somewhere inside a line ends the
    // day before it but opens no day of its own.
    bool atLineStart = false;
    qsizetype lineStart = 0;
    qsizetype textStart = 0; // the line after the marker line
    qsizetype textEnd = 0;   // where the next marker line starts

    QStringView markerLine(QStringView file) const
    {
        return file.mid(lineStart, textStart - lineStart);
    }
    QStringView text(QStringView file) const { return file.mid(textStart, textEnd - textStart); }
};

// Walks the marker lines of a year file's text once, in file order, without
// cutting the text into lines. Text before the first marker line belongs to
// no day.
class DayIterator
{
public:
    explicit DayIterator(QStringView file);

    // The next day, or false when no marker line is left.
    bool next(DaySpan *day);

private:
    QStringView file;
    qsizetype nextLine = -1; // start of the next marker line, -1 when none
    qint64 runningDay = 0;
};
