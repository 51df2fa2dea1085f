// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_matcher.h"

#include "day_iterator.h"
#include "diary_text.h"
#include "markers.h"
#include "tags.h"
#include "text_fold.h"
#include "text_memory.h"

#include <QtAlgorithms>

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// A term that is a tag ("#travel") matches whole tags only: "#trav" does not
// find "#travel", nor "#travel" a URL's "#travel" anchor.
bool acceptedAt(QStringView text, qsizetype pos, QStringView term, bool wholeTag)
{
    return !wholeTag || tagLengthAt(text, pos) == term.size();
}

// Finds one term again and again. Where SSE2 is there (every x86-64), eight
// places at a time are tested for the term's first and last character, and
// only the few places where both fit are compared in full: a word of common
// letters ("thursday") lets Horspool's method below move on only a few
// characters per step, which this does not mind. Elsewhere, and for the last
// few places of a text, Horspool's method, with its table made once per
// search instead of once per call, as QStringView::indexOf would.
class TermFinder
{
public:
    explicit TermFinder(const QString &term) : term(term), wholeTag(isTag(term))
    {
        const qsizetype m = term.size();
        skip.fill(m);
        for (qsizetype i = 0; i + 1 < m; ++i)
            skip[term.utf16()[i] & 0xFF] = m - 1 - i;
    }

    qsizetype find(QStringView text, qsizetype from = 0) const
    {
        const qsizetype m = term.size();
        if (m == 1)
            return text.indexOf(term.front(), from);
        const char16_t *data = text.utf16();
        const char16_t *pattern = QStringView(term).utf16();
        const char16_t last = pattern[m - 1];
        const qsizetype end = text.size() - m;
        qsizetype pos = from;
#ifdef __SSE2__
        const __m128i firstChars = _mm_set1_epi16(short(pattern[0]));
        const __m128i lastChars = _mm_set1_epi16(short(last));
        for (; pos + 7 <= end; pos += 8) {
            const __m128i atFirst =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
            const __m128i atLast =
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos + m - 1));
            // Two bits per place, both set where both characters fit.
            quint32 fits = quint32(_mm_movemask_epi8(_mm_and_si128(
                    _mm_cmpeq_epi16(atFirst, firstChars), _mm_cmpeq_epi16(atLast, lastChars))));
            while (fits != 0) {
                const int bit = qCountTrailingZeroBits(fits);
                const qsizetype place = pos + bit / 2;
                if (std::memcmp(data + place + 1, pattern + 1, size_t(m - 2) * 2) == 0
                    && acceptedAt(text, place, term, wholeTag))
                    return place;
                fits &= ~(3U << bit);
            }
        }
#endif
        while (pos <= end) {
            const char16_t c = data[pos + m - 1];
            if (c == last && std::memcmp(data + pos, pattern, size_t(m - 1) * 2) == 0
                && acceptedAt(text, pos, term, wholeTag))
                return pos;
            pos += skip[c & 0xFF];
        }
        return -1;
    }

    qsizetype size() const { return term.size(); }

private:
    QString term;
    bool wholeTag;
    std::array<qsizetype, 256> skip;
};

bool isQueryBlank(QChar c)
{
    return c.isSpace();
}

QStringView firstNonEmptyLine(QStringView text)
{
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype next = nextLineStart(text, start);
        const QStringView line = withoutTrailingLineEnds(text.mid(start, next - start));
        if (!trimmedDiary(line).isEmpty())
            return line;
        start = next;
    }
    return {};
}

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r';
}

// Folding keeps every line break and makes none, so the line that holds a
// folded position is found in the original text by counting line breaks.
qsizetype originalLineStart(QStringView folded, qsizetype foldedLineStart, QStringView original)
{
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < foldedLineStart; ++i)
        breaks += isLineBreak(folded.utf16()[i]);
    qsizetype pos = 0;
    for (; pos < original.size() && breaks > 0; ++pos)
        breaks -= isLineBreak(original.utf16()[pos]);
    return pos;
}

void addOccurrences(QStringView text, const TermFinder &term, QList<MatchRange> *ranges)
{
    for (qsizetype hit = term.find(text); hit >= 0; hit = term.find(text, hit + term.size()))
        ranges->append({hit, term.size()});
}

void sortAndJoin(QList<MatchRange> *ranges)
{
    std::sort(ranges->begin(), ranges->end(),
              [](const MatchRange &a, const MatchRange &b) { return a.start < b.start; });
    QList<MatchRange> joined;
    for (const MatchRange &range : std::as_const(*ranges)) {
        if (!joined.isEmpty() && range.start <= joined.last().start + joined.last().length) {
            MatchRange &last = joined.last();
            last.length = qMax(last.start + last.length, range.start + range.length) - last.start;
        } else {
            joined.append(range);
        }
    }
    ranges->swap(joined);
}

// Every match in one line, in line positions, sorted, overlaps joined.
// compared, when not null, is the line already folded one character to one
// (or the line itself with exact case).
QList<MatchRange> matchesInLine(QStringView line, QStringView compared,
                                const SearchQuery &query, const std::vector<TermFinder> &finders)
{
    QList<MatchRange> ranges;
    if (query.exactCase || !compared.isNull()) {
        for (const TermFinder &term : finders)
            addOccurrences(query.exactCase ? line : compared, term, &ranges);
    } else {
        const FoldedWithOrigin folded = foldWithOrigin(line);
        for (const TermFinder &term : finders)
            addOccurrences(folded.folded, term, &ranges);
        for (MatchRange &range : ranges) {
            const qsizetype start = folded.origin[size_t(range.start)];
            range.length = folded.origin[size_t(range.start + range.length)] - start;
            range.start = start;
        }
    }
    sortAndJoin(&ranges);
    return ranges;
}

std::vector<TermFinder> findersOf(const SearchQuery &query)
{
    std::vector<TermFinder> finders;
    finders.reserve(size_t(query.terms.size()));
    for (const QString &term : query.terms)
        finders.emplace_back(term);
    return finders;
}

int countOccurrences(QStringView text, const TermFinder &term, qsizetype from)
{
    int count = 0;
    for (qsizetype hit = from; hit >= 0; hit = term.find(text, hit + term.size()))
        ++count;
    return count;
}

// searchIn is the day's text as compared (folded unless exact case),
// original the same text as written; oneToOne when searchIn was folded one
// character to one. firstHit, when not negative, is where the first term is
// known to be first.
bool matchDay(QStringView searchIn, QStringView original, bool oneToOne,
              const SearchQuery &query, const std::vector<TermFinder> &finders,
              qsizetype firstHit, DayMatch *match)
{
    if (!query.hasTerms()) {
        match->line = firstNonEmptyLine(original).toString();
        return true;
    }
    // Every term must be there before any is counted: most days fail on the
    // first, longest term.
    std::vector<qsizetype> firstHits;
    firstHits.reserve(finders.size());
    for (size_t i = 0; i < finders.size(); ++i) {
        const qsizetype hit = i == 0 && firstHit >= 0 ? firstHit : finders[i].find(searchIn);
        if (hit < 0)
            return false;
        firstHits.push_back(hit);
    }
    int count = 0;
    for (size_t i = 0; i < finders.size(); ++i)
        count += countOccurrences(searchIn, finders[i], firstHits[i]);
    match->matchCount = count;

    const qsizetype earliest = *std::min_element(firstHits.begin(), firstHits.end());
    const bool samePositions = query.exactCase || oneToOne;
    const qsizetype lineStart = samePositions
            ? lineStartAt(original, earliest)
            : originalLineStart(searchIn, lineStartAt(searchIn, earliest), original);
    const QStringView line = withoutTrailingLineEnds(
            original.mid(lineStart, nextLineStart(original, lineStart) - lineStart));
    match->line = line.toString();
    match->lineMatches = matchesInLine(
            line, samePositions ? searchIn.mid(lineStart, line.size()) : QStringView(), query,
            finders);
    return true;
}

} // namespace

SearchQuery parseSearchQuery(QStringView text, bool exactCase, bool flaggedOnly)
{
    SearchQuery query;
    query.exactCase = exactCase;
    query.flaggedOnly = flaggedOnly;
    const auto add = [&](QStringView term) {
        if (trimmedDiary(term).isEmpty())
            return;
        const QString compared = exactCase ? term.toString() : foldedText(term);
        if (!compared.isEmpty() && !query.terms.contains(compared))
            query.terms.append(compared);
    };
    qsizetype pos = 0;
    while (pos < text.size()) {
        if (isQueryBlank(text[pos])) {
            ++pos;
        } else if (text[pos] == u'"') {
            const qsizetype close = text.indexOf(u'"', pos + 1);
            const qsizetype end = close < 0 ? text.size() : close;
            add(text.mid(pos + 1, end - pos - 1));
            pos = end + 1;
        } else {
            const qsizetype start = pos;
            while (pos < text.size() && !isQueryBlank(text[pos]) && text[pos] != u'"')
                ++pos;
            add(text.mid(start, pos - start));
        }
    }
    // The longest term is usually the rarest: trying it first rules out
    // most days soonest.
    std::stable_sort(query.terms.begin(), query.terms.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return query;
}

qint64 PreparedText::bytes() const
{
    return (memory ? memory->bytes() : 0) + 2 * (qint64(ownText.capacity()) + ownFolded.capacity())
            + qint64(days.capacity() * sizeof(PreparedDay));
}

namespace {

// Where the folded day texts go: the room after the text in its memory
// while it lasts, then a string of their own.
class FoldedWriter
{
public:
    FoldedWriter(PreparedText &prepared, char16_t *room, qsizetype roomSize)
        : prepared(prepared), room(room), roomSize(roomSize)
    {
    }

    qsizetype size() const { return room ? written : prepared.ownFolded.size(); }

    // Whether every character folded to exactly one.
    bool append(QStringView text)
    {
        bool oneToOne = true;
        if (room) {
            const qsizetype n = foldInto(text, room + written, roomSize - written, &oneToOne);
            if (n >= 0) {
                written += n;
                return oneToOne;
            }
            // Rare: folding made the text longer than the room left.
            prepared.ownFolded.reserve(written + 2 * text.size());
            prepared.ownFolded.append(QStringView(room, written));
            room = nullptr;
            oneToOne = true;
        }
        appendFolded(text, &prepared.ownFolded, &oneToOne);
        return oneToOne;
    }

    void finish()
    {
        if (room) {
            prepared.folded = QStringView(room, written);
            return;
        }
        if (prepared.ownFolded.capacity() > prepared.ownFolded.size() + prepared.ownFolded.size() / 16 + 64)
            prepared.ownFolded.squeeze();
        prepared.folded = prepared.ownFolded;
    }

private:
    PreparedText &prepared;
    char16_t *room;
    qsizetype roomSize;
    qsizetype written = 0;
};

void findDays(PreparedText &prepared, FoldedWriter &folded)
{
    const QStringView file = prepared.text;
    if (prepared.jumble) {
        PreparedDay whole;
        whole.textEnd = file.size();
        whole.foldedOneToOne = folded.append(file);
        whole.foldedEnd = folded.size();
        prepared.days.push_back(whole);
    } else {
        std::unordered_set<qint64> seen;
        DayIterator days(file);
        DaySpan span;
        while (days.next(&span)) {
            // A marker in the middle of a line ends the day above it but
            // opens none; a second copy of a day is not the one shown.
            if (!span.atLineStart || !seen.insert(span.dayNumber).second)
                continue;
            PreparedDay day;
            day.date = span.date.isValid() ? span.date : dateOfDayNumber(span.dayNumber);
            day.flagged = span.flagged;
            day.textStart = span.textStart;
            day.textEnd = span.textEnd;
            day.foldedStart = folded.size();
            day.foldedOneToOne = folded.append(span.text(file));
            day.foldedEnd = folded.size();
            prepared.days.push_back(day);
        }
    }
    folded.finish();
    prepared.days.shrink_to_fit();
}

} // namespace

PreparedText prepareText(QString text, bool jumble)
{
    PreparedText prepared;
    prepared.ownText = std::move(text);
    prepared.text = prepared.ownText;
    prepared.jumble = jumble;
    prepared.ownFolded.reserve(prepared.text.size());
    FoldedWriter folded(prepared, nullptr, 0);
    findDays(prepared, folded);
    return prepared;
}

PreparedText prepareText(std::shared_ptr<TextMemory> memory, qint64 textStart, qint64 textSize,
                         bool jumble)
{
    PreparedText prepared;
    prepared.text = QStringView(memory->data() + textStart, qsizetype(textSize));
    prepared.jumble = jumble;
    char16_t *room = memory->data() + textStart + textSize;
    FoldedWriter folded(prepared, room, qsizetype(memory->capacity() - textStart - textSize));
    prepared.memory = std::move(memory);
    findDays(prepared, folded);
    return prepared;
}

std::vector<DayMatch> matchPreparedText(const PreparedText &prepared, const SearchQuery &query,
                                        const DayOverride *override,
                                        const std::atomic<bool> *cancelled)
{
    std::vector<DayMatch> found;
    if (!query.hasTerms() && !query.flaggedOnly)
        return found;
    const bool exact = query.exactCase;
    const QStringView buffer = exact ? QStringView(prepared.text) : QStringView(prepared.folded);
    const auto startOf = [exact](const PreparedDay &day) {
        return exact ? day.textStart : day.foldedStart;
    };
    const auto endOf = [exact](const PreparedDay &day) { return exact ? day.textEnd : day.foldedEnd; };
    const std::vector<TermFinder> finders = findersOf(query);

    const std::vector<PreparedDay> &days = prepared.days;
    size_t overridden = days.size();
    if (override && !prepared.jumble) {
        for (size_t i = 0; i < days.size() && overridden == days.size(); ++i) {
            if (days[i].date == override->date)
                overridden = i;
        }
    }
    const auto tryDay = [&](size_t i, qsizetype firstHit) {
        const PreparedDay &day = days[i];
        if (query.flaggedOnly && !day.flagged)
            return;
        QStringView original = QStringView(prepared.text).mid(day.textStart, day.textEnd - day.textStart);
        QStringView searchIn = buffer.mid(startOf(day), endOf(day) - startOf(day));
        QString overrideFolded;
        bool oneToOne = day.foldedOneToOne;
        if (i == overridden) {
            oneToOne = false;
            original = override->text;
            overrideFolded = exact ? QString() : foldedText(override->text);
            searchIn = exact ? original : QStringView(overrideFolded);
            firstHit = -1;
        } else if (firstHit >= 0) {
            firstHit -= startOf(day);
        }
        DayMatch match;
        if (!matchDay(searchIn, original, oneToOne, query, finders, firstHit, &match))
            return;
        match.jumble = prepared.jumble;
        match.date = day.date;
        match.flagged = day.flagged;
        found.push_back(std::move(match));
    };

    if (!query.hasTerms() || query.flaggedOnly) {
        // Few days are flagged: each is looked at on its own.
        for (size_t i = 0; i < days.size(); ++i) {
            if (cancelled && i % 64 == 0 && cancelled->load(std::memory_order_relaxed))
                return {};
            tryDay(i, -1);
        }
        return found;
    }
    // The first term is looked for through the whole text at once; only the
    // days it turns up in are looked at further. The shown day's own text is
    // looked at in its turn.
    const TermFinder &first = finders.front();
    size_t day = 0;
    qsizetype from = 0;
    int steps = 0;
    while (day < days.size()) {
        if (cancelled && ++steps % 64 == 0 && cancelled->load(std::memory_order_relaxed))
            return {};
        const qsizetype hit = first.find(buffer, from);
        if (hit < 0)
            break;
        while (day < days.size() && endOf(days[day]) < hit + first.size()) {
            if (day == overridden)
                tryDay(day, -1);
            ++day;
        }
        if (day == days.size())
            break;
        if (hit < startOf(days[day])) {
            // In a marker line, or across the end of a day.
            from = hit + 1;
            continue;
        }
        tryDay(day, day == overridden ? -1 : hit);
        from = endOf(days[day]);
        ++day;
    }
    for (; day < days.size(); ++day) {
        if (day == overridden)
            tryDay(day, -1);
    }
    return found;
}

MatchRange firstMatchIn(QStringView text, const SearchQuery &query, qsizetype from)
{
    if (!query.hasTerms())
        return {from, 0};
    // Terms hold no line break, so a long text is folded a block of whole
    // lines at a time and the search stops at the first block with a match.
    constexpr qsizetype blockSize = 1 << 16;
    const std::vector<TermFinder> finders = findersOf(query);
    for (qsizetype start = qMax<qsizetype>(from, 0); start < text.size();) {
        qsizetype end = qMin(text.size(), start + blockSize);
        if (end < text.size())
            end = nextLineStart(text, end);
        const QStringView block = text.mid(start, end - start);
        const QList<MatchRange> ranges = matchesInLine(block, {}, query, finders);
        if (!ranges.isEmpty())
            return {start + ranges.first().start, ranges.first().length};
        start = end;
    }
    return {-1, 0};
}
