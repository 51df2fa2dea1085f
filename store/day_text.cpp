#include "day_text.h"

#include "diary_state.h"
#include "diary_text.h"
#include "markers.h"

namespace {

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
    const qsizetype hit = findMarker(file, marker);
    if (hit < 0)
        return range;
    range.found = true;
    range.markerLineStart = lineStartAt(file, hit);
    range.textStart = nextLineStart(file, hit);
    const qsizetype nextMarker = findMarkerOpening(file, range.textStart);
    range.textEnd = nextMarker < 0 ? file.size() : lineStartAt(file, nextMarker);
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
