// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"

#include "day_iterator.h"
#include "diary_text.h"
#include "markers.h"

#include <vector>

namespace {

struct DayRange
{
    bool found = false;
    qsizetype markerLineStart = 0;
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
};

// The first line that begins with the day's marker text is the day. A
// marker quoted inside a line is the user's words, never the day.
DayRange locateDay(QStringView file, QStringView marker)
{
    DayRange range;
    DayIterator days(file);
    for (DaySpan day; days.next(&day);) {
        if (day.atLineStart && day.markerLine(file).startsWith(marker)) {
            range.found = true;
            range.markerLineStart = day.lineStart;
            range.textStart = day.textStart;
            range.textEnd = day.textEnd;
            return range;
        }
    }
    return range;
}

// True when every CR is followed by an LF, every LF follows a CR and the text
// ends in CR LF. Written without branches in the loop, so that an optimising
// compiler checks many characters at once: it runs over the whole year file
// on every save.
bool endsEveryLineInCrLf(QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    if (size < 2 || data[size - 1] != u'\n' || data[0] == u'\n')
        return false;
    unsigned mismatch = 0;
    for (qsizetype i = 1; i < size; ++i)
        mismatch |= unsigned(data[i - 1] == u'\r') ^ unsigned(data[i] == u'\n');
    return mismatch == 0;
}

// Every line of text ends in CR LF: a lone CR or LF becomes CR LF and a last
// line without a line end gets one. Lines that end in CR LF already are
// copied in runs, not one by one.
void appendLinesWithCrLf(QString &out, QStringView text)
{
    if (text.isEmpty() || endsEveryLineInCrLf(text)) {
        out += text;
        return;
    }
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == u'\r') {
            if (i + 1 < size && data[i + 1] == u'\n') {
                ++i;
                continue;
            }
            out += text.mid(copied, i + 1 - copied);
            out += u'\n';
            copied = i + 1;
        } else if (data[i] == u'\n') {
            out += text.mid(copied, i - copied);
            out += lineEnding;
            copied = i + 1;
        }
    }
    out += text.mid(copied);
    if (size > 0 && data[size - 1] != u'\r' && data[size - 1] != u'\n')
        out += lineEnding;
}

// Text typed into the editor is stored with one empty line after it; an empty
// text becomes two empty lines.
void appendStagedText(QString &out, QStringView text, QStringView (*trimLine)(QStringView))
{
    for (QStringView line : splitLines(text)) {
        out += trimLine(line);
        out += lineEnding;
    }
    if (text.isEmpty())
        out += lineEnding;
    out += lineEnding;
}

} // namespace

QString newYearFileText(int year)
{
    QString text;
    text.reserve(366 * 30);
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
        text += dateMarker(day);
        text += lineEnding;
        text += lineEnding;
    }
    return text;
}

DayText findDayText(QStringView file, QStringView marker)
{
    const DayRange range = locateDay(file, marker);
    if (!range.found)
        return {};
    return {true, file.mid(range.textStart, range.textEnd - range.textStart).toString()};
}

QString insertMarkerInOrder(QStringView file, QDate date)
{
    const qint64 target = dayNumber(date);
    qsizetype insertAt = -1;
    // Flagged marker lines that count as the day (unreadable ones, other
    // spellings of its date): once the day has its own marker they would
    // count no more, so their flag moves onto the inserted marker.
    std::vector<DaySpan> flagsToMove;
    DayIterator days(file);
    for (DaySpan day; days.next(&day);) {
        if (insertAt < 0 && day.dayNumber > target)
            insertAt = day.lineStart;
        if (day.flagged && day.dayNumber == target)
            flagsToMove.push_back(day);
    }
    if (insertAt < 0)
        insertAt = file.size();
    const QString marker = dateMarker(date);
    QString out;
    out.reserve(file.size() + marker.size() + 8);
    qsizetype copied = 0;
    const auto copyUpTo = [&](qsizetype end) {
        for (const DaySpan &day : flagsToMove) {
            if (day.lineStart < copied || day.textStart > end)
                continue;
            appendLinesWithCrLf(out, file.mid(copied, day.lineStart - copied));
            appendLinesWithCrLf(out, day.markerLine(file).toString().remove(notDoneMarker));
            copied = day.textStart;
        }
        appendLinesWithCrLf(out, file.mid(copied, end - copied));
        copied = end;
    };
    copyUpTo(insertAt);
    out += marker;
    if (!flagsToMove.empty())
        out += notDoneMarker;
    out += lineEnding;
    out += lineEnding;
    copyUpTo(file.size());
    return out;
}

namespace {

void appendDay(QString &out, QStringView marker, QStringView flag, QStringView content)
{
    out += marker;
    out += flag;
    out += lineEnding;
    appendStagedText(out, withoutTrailingWhiteSpace(content), withoutTrailingLineEnds);
}

bool storedAsItIs(QStringView lines)
{
    return lines.isEmpty() || endsEveryLineInCrLf(lines);
}

} // namespace

QString replaceDayText(QStringView file, QDate date, QStringView flag, QStringView content)
{
    const QString marker = dateMarker(date);
    DayRange range = locateDay(file, marker);
    if (!range.found) {
        const QString fixed = insertMarkerInOrder(file, date);
        return replaceDayText(fixed, date, flag, content);
    }
    QString out;
    out.reserve(file.size() + content.size() + 64);
    appendLinesWithCrLf(out, file.left(range.markerLineStart));
    appendDay(out, marker, flag, content);
    appendLinesWithCrLf(out, file.mid(range.textEnd));
    return out;
}

qsizetype dayLineNumber(QStringView file, QDate date)
{
    const DayRange range = locateDay(file, dateMarker(date));
    if (!range.found)
        return -1;
    // Every LF ends a line, and every CR that no LF follows. Counted without
    // branches, like endsEveryLineInCrLf, since the day may lie megabytes in.
    const char16_t *data = file.utf16();
    qsizetype lines = 0;
    for (qsizetype i = 0; i < range.markerLineStart; ++i)
        lines += qsizetype(data[i] == u'\n')
                + qsizetype(data[i] == u'\r' && (i + 1 == file.size() || data[i + 1] != u'\n'));
    return lines;
}

std::optional<DayEdit> dayEditIn(QStringView file, QDate date, QStringView flag,
                                 QStringView content)
{
    const QString marker = dateMarker(date);
    const DayRange range = locateDay(file, marker);
    if (!range.found || !storedAsItIs(file.left(range.markerLineStart))
        || !storedAsItIs(file.mid(range.textEnd)))
        return std::nullopt;
    DayEdit edit;
    edit.start = range.markerLineStart;
    edit.removed = range.textEnd - range.markerLineStart;
    edit.inserted.reserve(marker.size() + flag.size() + content.size() + 16);
    appendDay(edit.inserted, marker, flag, content);
    return edit;
}

QString wholeFileText(QStringView content)
{
    QString out;
    out.reserve(content.size() + 8);
    appendStagedText(out, withoutTrailingWhiteSpace(content), withoutTrailingWhiteSpace);
    return out;
}

bool sameWhenStored(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    QString storedA;
    QString storedB;
    appendLinesWithCrLf(storedA, a);
    appendLinesWithCrLf(storedB, b);
    return storedA == storedB;
}
