// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_matcher.h"

#include "day_iterator.h"
#include "diary_text.h"
#include "markers.h"
#include "tags.h"
#include "text_fold.h"
#include "text_memory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace {

// A term that is a tag ("#travel") matches whole tags only: "#trav" does not
// find "#travel", nor "#travel" a URL's "#travel" anchor.
bool acceptedAt(QStringView text, qsizetype pos, QStringView term, bool wholeTag)
{
    return !wholeTag || tagLengthAt(text, pos) == term.size();
}

// Finds one term again and again (Horspool's method): the table of how far
// to move on is made once per search instead of once per call, as
// QStringView::indexOf would.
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
        for (qsizetype pos = from, end = text.size() - m; pos <= end;) {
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

void addOccurrences(QStringView text, QStringView term, QList<MatchRange> *ranges)
{
    const bool wholeTag = isTag(term);
    for (qsizetype hit = text.indexOf(term); hit >= 0;) {
        if (acceptedAt(text, hit, term, wholeTag)) {
            ranges->append({hit, term.size()});
            hit = text.indexOf(term, hit + term.size());
        } else {
            hit = text.indexOf(term, hit + 1);
        }
    }
}

// Every match in one line, in line positions, sorted, overlaps joined.
QList<MatchRange> matchesInLine(QStringView line, const SearchQuery &query)
{
    QList<MatchRange> ranges;
    if (query.exactCase) {
        for (const QString &term : query.terms)
            addOccurrences(line, term, &ranges);
    } else {
        const FoldedWithOrigin folded = foldWithOrigin(line);
        for (const QString &term : query.terms)
            addOccurrences(folded.folded, term, &ranges);
        for (MatchRange &range : ranges) {
            const qsizetype start = folded.origin[size_t(range.start)];
            range.length = folded.origin[size_t(range.start + range.length)] - start;
            range.start = start;
        }
    }
    std::sort(ranges.begin(), ranges.end(),
              [](const MatchRange &a, const MatchRange &b) { return a.start < b.start; });
    QList<MatchRange> joined;
    for (const MatchRange &range : std::as_const(ranges)) {
        if (!joined.isEmpty() && range.start <= joined.last().start + joined.last().length) {
            MatchRange &last = joined.last();
            last.length = qMax(last.start + last.length, range.start + range.length) - last.start;
        } else {
            joined.append(range);
        }
    }
    return joined;
}

int countOccurrences(QStringView text, const TermFinder &term, qsizetype from)
{
    int count = 0;
    for (qsizetype hit = from; hit >= 0; hit = term.find(text, hit + term.size()))
        ++count;
    return count;
}

// searchIn is the day's text as compared (folded unless exact case),
// original the same text as written. firstHit, when not negative, is where
// the first term is known to be first.
bool matchDay(QStringView searchIn, QStringView original, const SearchQuery &query,
              const std::vector<TermFinder> &finders, qsizetype firstHit, DayMatch *match)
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
    const qsizetype lineStart = query.exactCase
            ? lineStartAt(original, earliest)
            : originalLineStart(searchIn, lineStartAt(searchIn, earliest), original);
    const QStringView line = withoutTrailingLineEnds(
            original.mid(lineStart, nextLineStart(original, lineStart) - lineStart));
    match->line = line.toString();
    match->lineMatches = matchesInLine(line, query);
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

    void append(QStringView text)
    {
        if (room) {
            const qsizetype n = foldInto(text, room + written, roomSize - written);
            if (n >= 0) {
                written += n;
                return;
            }
            // Rare: folding made the text longer than the room left.
            prepared.ownFolded.reserve(written + 2 * text.size());
            prepared.ownFolded.append(QStringView(room, written));
            room = nullptr;
        }
        appendFolded(text, &prepared.ownFolded);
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
        folded.append(file);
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
            folded.append(span.text(file));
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
    std::vector<TermFinder> finders;
    for (const QString &term : query.terms)
        finders.emplace_back(term);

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
        if (i == overridden) {
            original = override->text;
            overrideFolded = exact ? QString() : foldedText(override->text);
            searchIn = exact ? original : QStringView(overrideFolded);
            firstHit = -1;
        } else if (firstHit >= 0) {
            firstHit -= startOf(day);
        }
        DayMatch match;
        if (!matchDay(searchIn, original, query, finders, firstHit, &match))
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
    for (qsizetype start = qMax<qsizetype>(from, 0); start < text.size();) {
        qsizetype end = qMin(text.size(), start + blockSize);
        if (end < text.size())
            end = nextLineStart(text, end);
        const QStringView block = text.mid(start, end - start);
        const QList<MatchRange> ranges = matchesInLine(block, query);
        if (!ranges.isEmpty())
            return {start + ranges.first().start, ranges.first().length};
        start = end;
    }
    return {-1, 0};
}
