// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "day_iterator.h"

#include <QDate>
#include <QString>
#include <QStringView>

#include <map>
#include <optional>
#include <vector>

// Operations on the text of a year file. A day is its date marker line and
// the lines after it up to the next line that holds "|||| ". Only the first
// line that begins with a day's marker counts: later copies of it, copies
// inside a line and the lines under them are left alone, so repeated saves
// neither grow nor lose text.

// A new year file: every day's marker followed by one empty line.
QString newYearFileText(int year);

// The text under the day's marker line, line ends as in the file.
struct DayText
{
    bool found = false;
    QString text;
};
DayText findDayText(QStringView file, QStringView marker);

// Inserts the day's marker and one empty line before the first marker that
// lies after the day. An unreadable marker line counts as the day after the
// marker before it and stays as it is: it may be a line the user wrote, so
// the fix never removes it. When such lines carry the undone flag and count
// as the inserted day, the flag moves onto the inserted marker, where Mark
// Done can clear it. Every line ends in CR LF.
QString insertMarkerInOrder(QStringView file, QDate date);

// The file with the day's text replaced by content and its marker line
// rewritten with flag. A missing marker is first inserted in date order.
QString replaceDayText(QStringView file, QDate date, QStringView flag, QStringView content);

// Every day of the file that has a marker, found in one walk: for each date,
// the first line that begins with its marker, as findDayText finds it.
std::map<QDate, DaySpan> firstDaySpans(QStringView file);

// Many days replaced at once, as replaceDayText would replace them one after
// the other in date order, but with the file copied once instead of once a
// day: an import of a whole year stays linear in the file's size. Missing
// markers are first inserted with insertMarkerInOrder, one at a time (a file
// this program wrote has them all). Each date at most once.
struct DayReplacement
{
    QDate date;
    QString flag;
    QString content;
};
// The new text is made in into's memory when into is no one else's and has
// room enough: a year after another needs no fresh memory.
QString replaceDayTexts(QStringView file, std::vector<DayReplacement> days, QString into = {});
// The same, with the file's days found already: spans is firstDaySpans(file).
QString replaceDayTexts(QStringView file, const std::map<QDate, DaySpan> &spans,
                        std::vector<DayReplacement> days, QString into = {});

// The size replaceDayTexts(file, spans, days) would give its text, found
// without making it (a year whose text would be too large to store is told
// before any is written): in characters.
qsizetype replacedDayTextsSize(QStringView file, const std::map<QDate, DaySpan> &spans,
                               const std::vector<DayReplacement> &days);

// What replaceDayText changes, as one span of the file replaced by new text:
// the day's marker line and text. There is none when more of the file
// would change: when the day's marker is missing, or lines elsewhere do not
// end in CR LF yet. A big file is then saved from the memory that holds it,
// and edited there, without building a second copy.
struct DayEdit
{
    qsizetype start = 0;
    qsizetype removed = 0;
    QString inserted;
};
std::optional<DayEdit> dayEditIn(QStringView file, QDate date, QStringView flag,
                                 QStringView content);

// The number of the line (0 for the first, lines as splitLines cuts them)
// that begins with the day's marker, or -1 when no line does.
qsizetype dayLineNumber(QStringView file, QDate date);

// What a raw view or jumble text is stored as: every line without trailing
// white space, followed by one empty line.
QString wholeFileText(QStringView content);

// Whether two texts are the same once stored, every line ending in CR LF: a
// day or file whose line ends alone were changed elsewhere holds no other
// words, so the save's conflict check lets it pass.
bool sameWhenStored(QStringView a, QStringView b);
