// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"

#include "day_iterator.h"
#include "diary_text.h"
#include "markers.h"

#include <QtAlgorithms>

#include <algorithm>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// line without a line end gets one. A text whose lines all end in CR LF
// already is copied whole.
void appendLinesWithCrLf(QString &out, QStringView text)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    // Text whose first line ends in LF alone is not looked through for
    // lines that all end in CR LF.
    const qsizetype firstEnd = indexOfEither(text, u'\n', u'\r');
    const bool crLfFirst = firstEnd + 1 < size && data[firstEnd] == u'\r'
            && data[firstEnd + 1] == u'\n';
    if (text.isEmpty() || (crLfFirst && endsEveryLineInCrLf(text))) {
        out += text;
        return;
    }
    // Copied in one pass, eight characters at a time where no line ends
    // among them (an import builds a year of days at once). A lone CR or LF
    // grows by one character: there is room for a line end in sixteen
    // characters, and more is made when lines are shorter.
    const qsizetype before = out.size();
    qsizetype room = size + size / 16 + 18;
    out.resize(before + room);
    char16_t *at = reinterpret_cast<char16_t *>(out.data()) + before;
    qsizetype to = 0;
    qsizetype from = 0;
    const auto lineEnd = [&] {
        from += data[from] == u'\r' && from + 1 < size && data[from + 1] == u'\n' ? 2 : 1;
        at[to++] = u'\r';
        at[to++] = u'\n';
    };
    while (from < size) {
        if (to + 18 > room) {
            room = to + (size - from) * 2 + 18;
            out.resize(before + room);
            at = reinterpret_cast<char16_t *>(out.data()) + before;
        }
#ifdef __SSE2__
        if (from + 8 <= size) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + from));
            const int ends = _mm_movemask_epi8(_mm_or_si128(
                    _mm_cmpeq_epi16(chars, _mm_set1_epi16(short(u'\n'))),
                    _mm_cmpeq_epi16(chars, _mm_set1_epi16(short(u'\r')))));
            // All eight are stored; only those before a line end count.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(at + to), chars);
            const int kept = ends == 0 ? 8 : int(qCountTrailingZeroBits(quint32(ends)) / 2);
            to += kept;
            from += kept;
            if (ends != 0)
                lineEnd();
            continue;
        }
#endif
        if (data[from] == u'\n' || data[from] == u'\r')
            lineEnd();
        else
            at[to++] = data[from++];
    }
    if (data[size - 1] != u'\n' && data[size - 1] != u'\r') {
        at[to++] = u'\r';
        at[to++] = u'\n';
    }
    out.resize(before + to);
}

// The size appendLinesWithCrLf gives text: every line end, CR LF counted
// once, becomes two characters, and a last line without one gets them.
qsizetype storedLinesSize(QStringView text)
{
    if (text.isEmpty() || endsEveryLineInCrLf(text))
        return text.size();
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype stored = 0;
    for (qsizetype from = 0; from < size;) {
        const qsizetype end = indexOfEither(text, u'\n', u'\r', from);
        stored += end - from;
        if (end == size)
            return stored + 2;
        stored += 2;
        from = end + (data[end] == u'\r' && end + 1 < size && data[end + 1] == u'\n' ? 2 : 1);
    }
    return stored;
}

// Text typed into the editor is stored with one empty line after it; an empty
// text becomes two empty lines. Every line is cut as splitLines cuts them,
// and ends in CR LF.
void appendStagedText(QString &out, QStringView text)
{
    appendLinesWithCrLf(out, text);
    if (text.isEmpty())
        out += lineEnding;
    out += lineEnding;
}

// The same, each line also without its trailing white space.
void appendStagedTrimmedText(QString &out, QStringView text)
{
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype next = nextLineStart(text, start);
        out += withoutTrailingWhiteSpace(text.sliced(start, next - start));
        out += lineEnding;
        start = next;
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
    appendStagedText(out, withoutTrailingWhiteSpace(content));
}

qsizetype appendedDaySize(QStringView marker, QStringView flag, QStringView content)
{
    const QStringView text = withoutTrailingWhiteSpace(content);
    return marker.size() + flag.size() + lineEnding.size() + storedLinesSize(text)
            + (text.isEmpty() ? lineEnding.size() : 0) + lineEnding.size();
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
    appendStagedTrimmedText(out, withoutTrailingWhiteSpace(content));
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

namespace {

// The date whose marker a line begins with, so that line.startsWith(
// dateMarker(date)) holds, or an invalid date. Stricter than readMarkerDate,
// which also reads other spellings and refuses words after the date: the
// lookup by marker text takes neither.
QDate dateOfMarkerPrefix(QStringView line)
{
    if (!line.startsWith(dateMarkerOpening))
        return {};
    const qsizetype space = line.indexOf(u' ', dateMarkerOpening.size());
    if (space < 0 || line.size() < space + 11)
        return {};
    const QStringView digits = line.mid(space + 1, 10);
    int parts[3] = {};
    const qsizetype starts[3] = {0, 5, 8};
    const qsizetype lengths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (qsizetype j = starts[i]; j < starts[i] + lengths[i]; ++j) {
            if (digits[j] < u'0' || digits[j] > u'9')
                return {};
            parts[i] = parts[i] * 10 + (digits[j].unicode() - u'0');
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    return date.isValid() && line.startsWith(dateMarker(date)) ? date : QDate();
}

} // namespace

std::map<QDate, DaySpan> firstDaySpans(QStringView file)
{
    std::map<QDate, DaySpan> days;
    DayIterator iterator(file);
    for (DaySpan day; iterator.next(&day);) {
        if (!day.atLineStart)
            continue;
        const QDate date = dateOfMarkerPrefix(day.markerLine(file));
        if (date.isValid())
            days.emplace(date, day);
    }
    return days;
}

QString replaceDayTexts(QStringView file, std::vector<DayReplacement> days, QString into)
{
    return replaceDayTexts(file, firstDaySpans(file), std::move(days), std::move(into));
}

QString replaceDayTexts(QStringView file, const std::map<QDate, DaySpan> &spansOfFile,
                        std::vector<DayReplacement> days, QString into)
{
    std::sort(days.begin(), days.end(),
              [](const DayReplacement &a, const DayReplacement &b) { return a.date < b.date; });
    const std::map<QDate, DaySpan> *known = &spansOfFile;
    QString withMarkers;
    for (const DayReplacement &day : days) {
        if (known->count(day.date) == 0)
            withMarkers = insertMarkerInOrder(
                    withMarkers.isNull() ? file : QStringView(withMarkers), day.date);
    }
    std::map<QDate, DaySpan> spansWithMarkers;
    if (!withMarkers.isNull()) {
        file = withMarkers;
        spansWithMarkers = firstDaySpans(file);
        known = &spansWithMarkers;
    }
    const std::map<QDate, DaySpan> &spans = *known;

    struct Cut
    {
        DaySpan span;
        const DayReplacement *day;
    };
    std::vector<Cut> cuts;
    cuts.reserve(days.size());
    qsizetype added = 0;
    for (const DayReplacement &day : days) {
        const auto found = spans.find(day.date);
        if (found == spans.end())
            continue;
        cuts.push_back({found->second, &day});
        added += day.content.size() + day.flag.size() + 64;
    }
    // A file edited elsewhere may hold its days out of date order.
    std::sort(cuts.begin(), cuts.end(), [](const Cut &a, const Cut &b) {
        return a.span.lineStart < b.span.lineStart;
    });
    QString out = std::move(into);
    out.truncate(0);
    out.reserve(file.size() + added);
    qsizetype copied = 0;
    for (const Cut &cut : cuts) {
        appendLinesWithCrLf(out, file.mid(copied, cut.span.lineStart - copied));
        appendDay(out, dateMarker(cut.day->date), cut.day->flag, cut.day->content);
        copied = cut.span.textEnd;
    }
    appendLinesWithCrLf(out, file.mid(copied));
    return out;
}

qsizetype replacedDayTextsSize(QStringView file, const std::map<QDate, DaySpan> &spans,
                               const std::vector<DayReplacement> &days)
{
    // A missing marker moves the lines after it and may move flags: rare
    // (a file this program wrote has every marker), so the text is made.
    for (const DayReplacement &day : days) {
        if (spans.count(day.date) == 0)
            return replaceDayTexts(file, spans, days).size();
    }
    std::vector<std::pair<const DaySpan *, const DayReplacement *>> cuts;
    cuts.reserve(days.size());
    for (const DayReplacement &day : days)
        cuts.emplace_back(&spans.at(day.date), &day);
    std::sort(cuts.begin(), cuts.end(),
              [](const auto &a, const auto &b) { return a.first->lineStart < b.first->lineStart; });
    qsizetype size = 0;
    qsizetype copied = 0;
    for (const auto &[span, day] : cuts) {
        size += storedLinesSize(file.mid(copied, span->lineStart - copied));
        size += appendedDaySize(dateMarker(day->date), day->flag, day->content);
        copied = span->textEnd;
    }
    return size + storedLinesSize(file.mid(copied));
}
