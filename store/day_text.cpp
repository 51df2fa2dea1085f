#include "day_text.h"

#include "diary_state.h"
#include "diary_text.h"
#include "markers.h"

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

qsizetype lineStartAt(QStringView file, qsizetype pos)
{
    while (pos > 0 && !isLineBreak(file[pos - 1]))
        --pos;
    return pos;
}

// Position after the line break of the line that holds pos.
qsizetype nextLineStart(QStringView file, qsizetype pos)
{
    while (pos < file.size() && !isLineBreak(file[pos]))
        ++pos;
    if (pos < file.size()) {
        if (file[pos] == u'\r' && pos + 1 < file.size() && file[pos + 1] == u'\n')
            ++pos;
        ++pos;
    }
    return pos;
}

struct DayRange
{
    bool found = false;
    qsizetype markerLineStart = 0;
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
};

DayRange locateDay(QStringView file, QStringView marker)
{
    DayRange range;
    const qsizetype hit = file.indexOf(marker);
    if (hit < 0)
        return range;
    range.found = true;
    range.markerLineStart = lineStartAt(file, hit);
    range.textStart = nextLineStart(file, hit);
    const qsizetype nextMarker = file.indexOf(dateMarkerOpening, range.textStart);
    range.textEnd = nextMarker < 0 ? file.size() : lineStartAt(file, nextMarker);
    return range;
}

void appendLinesWithCrLf(QString &out, QStringView text)
{
    for (QStringView line : splitLines(text)) {
        out += withoutTrailingLineEnds(line);
        out += lineEnding;
    }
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
    const QString marker = dateMarker(date);
    QString out;
    out.reserve(file.size() + marker.size() + 8);
    qint64 running = 0;
    bool inserted = false;
    for (QStringView line : splitLines(file)) {
        if (!inserted && isMarkerLine(line)) {
            const QDate read = readMarkerDate(line);
            running = read.isValid() ? dayNumber(read) : running + 1;
            if (running > target) {
                out += marker;
                out += lineEnding;
                out += lineEnding;
                inserted = true;
            }
        }
        out += withoutTrailingLineEnds(line);
        out += lineEnding;
    }
    if (!inserted) {
        out += marker;
        out += lineEnding;
        out += lineEnding;
    }
    return out;
}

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
    out += marker;
    out += flag;
    out += lineEnding;
    appendStagedText(out, withoutTrailingWhiteSpace(content), withoutTrailingLineEnds);
    appendLinesWithCrLf(out, file.mid(range.textEnd));
    return out;
}

QString wholeFileText(QStringView content)
{
    QString out;
    out.reserve(content.size() + 8);
    appendStagedText(out, withoutTrailingWhiteSpace(content), withoutTrailingWhiteSpace);
    return out;
}
