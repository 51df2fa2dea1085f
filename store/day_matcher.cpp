/*
 * Finds the days of a diary text that answer a search query. parseSearchQuery turns what was typed
 * into terms, prepareText cuts a file into days and folds their text once, and matchPreparedText
 * then runs a query over that prepared form, so one PreparedText can serve many queries. Unless
 * case counts, terms and text are compared folded, and because folding can shift positions, hits
 * are brought back to the original text before they are shown. firstMatchIn needs no prepared
 * text: it looks for the next match in a plain text from a given position.
 */
#include "day_matcher.h"

#include "day_iterator.h"
#include "diary_text.h"
#include "markers.h"
#include "text_fold.h"

#include <algorithm>
#include <unordered_set>

namespace {

bool isQueryBlank(QChar c)
{
    return c.isSpace();
}

// Gives the line with its leading blanks but without its line end, or a null view when the text
// holds nothing but white space.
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
    // CR and LF count one each on both sides, so a CR LF is two breaks in either text. If a first
    // line of 6 characters folds to 7, the second line starts at 9 in the folded text and at 8 in
    // the original: two breaks are counted, and the walk stops just behind the second.
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < foldedLineStart; ++i)
        breaks += isLineBreak(folded.utf16()[i]);
    qsizetype pos = 0;
    for (; pos < original.size() && breaks > 0; ++pos)
        breaks -= isLineBreak(original.utf16()[pos]);
    return pos;
}

// The search goes on behind each hit, so hits of one term never overlap: "aa" in "aaaa" gives 0
// and 2. An empty term would never advance; parseSearchQuery drops those.
void addOccurrences(QStringView text, QStringView term, QList<MatchRange> *ranges)
{
    for (qsizetype hit = text.indexOf(term); hit >= 0; hit = text.indexOf(term, hit + term.size()))
        ranges->append({hit, term.size()});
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
            // The end is looked up while range.start is still a folded position, so start may be
            // overwritten only afterwards. With origin[3] = 3 and origin[5] = 4, the folded range
            // {3, 2} becomes {3, 1}. A match at the very end of the line needs the origin entry
            // one past the last folded character.
            range.length = folded.origin[size_t(range.start + range.length)] - start;
            range.start = start;
        }
    }
    // The ranges were gathered term by term; joining below compares with the last range only and
    // so needs them in order of start.
    std::sort(ranges.begin(), ranges.end(),
              [](const MatchRange &a, const MatchRange &b) { return a.start < b.start; });
    QList<MatchRange> joined;
    for (const MatchRange &range : std::as_const(ranges)) {
        // Ranges that merely touch are joined too: {0, 3} and {3, 2} become {0, 5}. The maximum
        // keeps the longer end when one lies inside the other: {0, 6} and {2, 2} stay {0, 6}.
        if (!joined.isEmpty() && range.start <= joined.last().start + joined.last().length) {
            MatchRange &last = joined.last();
            last.length = qMax(last.start + last.length, range.start + range.length) - last.start;
        } else {
            joined.append(range);
        }
    }
    return joined;
}

// from must be a hit already found, or negative for none; it is counted without being searched for
// again.
int countOccurrences(QStringView text, QStringView term, qsizetype from)
{
    int count = 0;
    for (qsizetype hit = from; hit >= 0; hit = text.indexOf(term, hit + term.size()))
        ++count;
    return count;
}

// searchIn is the day's text as compared (folded unless exact case),
// original the same text as written.
bool matchDay(QStringView searchIn, QStringView original, const SearchQuery &query, DayMatch *match)
{
    // Without terms the day matches as it is, with its first line of text to show for it; the
    // match count and line matches are left at their defaults.
    if (!query.hasTerms()) {
        match->line = firstNonEmptyLine(original).toString();
        return true;
    }
    // Every term must be there before any is counted: most days fail on the
    // first, longest term.
    std::vector<qsizetype> firstHits;
    firstHits.reserve(size_t(query.terms.size()));
    for (const QString &term : query.terms) {
        const qsizetype hit = searchIn.indexOf(term);
        if (hit < 0)
            return false;
        firstHits.push_back(hit);
    }
    // Terms are counted independently: "abc" and "ab" in the text "abc" make 2, though
    // matchesInLine joins them into one range.
    int count = 0;
    for (qsizetype i = 0; i < query.terms.size(); ++i)
        count += countOccurrences(searchIn, query.terms.at(i), firstHits[size_t(i)]);
    match->matchCount = count;

    // The terms are ordered by length, not by place, so the line to show is that of the earliest
    // first hit among them.
    const qsizetype earliest = *std::min_element(firstHits.begin(), firstHits.end());
    // A position in searchIn is valid in original only when case counts; otherwise just the line
    // is carried over, and matchesInLine finds the exact places in it.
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
        // Stored in the form it is compared in, so without exact case two spellings that fold
        // alike make one term. A quoted term keeps its inner and outer blanks.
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
            // A quote that is never closed runs to the end of the text. A quote also ends a bare
            // word: foo"bar baz" gives the terms foo and bar baz.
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

PreparedText prepareText(QString text, bool jumble)
{
    PreparedText prepared;
    prepared.text = std::move(text);
    prepared.jumble = jumble;
    // Taken from prepared.text, since text has been moved from. The days store offsets and not
    // views, so they stay right when the result is moved.
    const QStringView file = prepared.text;
    prepared.folded.reserve(file.size());
    if (jumble) {
        PreparedDay whole;
        whole.textEnd = file.size();
        appendFolded(file, &prepared.folded);
        whole.foldedEnd = prepared.folded.size();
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
            // The folded days lie back to back without their marker lines, so each day needs
            // folded offsets apart from those into text.
            day.foldedStart = prepared.folded.size();
            appendFolded(span.text(file), &prepared.folded);
            day.foldedEnd = prepared.folded.size();
            prepared.days.push_back(day);
        }
    }
    // Spare room is given back only when it is worth a copy: for 1600 folded characters, when the
    // capacity exceeds 1764.
    if (prepared.folded.capacity() > prepared.folded.size() + prepared.folded.size() / 16 + 64)
        prepared.folded.squeeze();
    prepared.days.shrink_to_fit();
    return prepared;
}

std::vector<DayMatch> matchPreparedText(const PreparedText &prepared, const SearchQuery &query,
                                        const DayOverride *override,
                                        const std::atomic<bool> *cancelled)
{
    std::vector<DayMatch> found;
    if (!query.hasTerms() && !query.flaggedOnly)
        return found;
    const QStringView text = prepared.text;
    const QStringView folded = prepared.folded;
    QString overrideFolded;
    if (override && !query.exactCase)
        overrideFolded = foldedText(override->text);
    for (size_t i = 0; i < prepared.days.size(); ++i) {
        // Checked at the first day and at each 64th after it. A cancelled search returns nothing,
        // not the days found so far. Relaxed order will do, as no other data is handed over with
        // the flag.
        if (cancelled && i % 64 == 0 && cancelled->load(std::memory_order_relaxed))
            return {};
        const PreparedDay &day = prepared.days[i];
        if (query.flaggedOnly && !day.flagged)
            continue;
        QStringView original = text.mid(day.textStart, day.textEnd - day.textStart);
        QStringView searchIn = query.exactCase
                ? original
                : folded.mid(day.foldedStart, day.foldedEnd - day.foldedStart);
        // The override stands in for the stored text of a day that is already in the list; it adds
        // no day, and the flag still comes from the prepared file.
        if (override && !prepared.jumble && day.date == override->date) {
            original = override->text;
            searchIn = query.exactCase ? original : QStringView(overrideFolded);
        }
        DayMatch match;
        if (!matchDay(searchIn, original, query, &match))
            continue;
        match.jumble = prepared.jumble;
        match.date = day.date;
        match.flagged = day.flagged;
        found.push_back(std::move(match));
    }
    return found;
}

// Without terms the answer is an empty range at from; a start of -1 means no match. A match that
// begins before from is not seen.
MatchRange firstMatchIn(QStringView text, const SearchQuery &query, qsizetype from)
{
    if (!query.hasTerms())
        return {from, 0};
    // Terms hold no line break, so a long text is folded a block of whole
    // lines at a time and the search stops at the first block with a match.
    constexpr qsizetype blockSize = 1 << 16;
    for (qsizetype start = qMax<qsizetype>(from, 0); start < text.size();) {
        qsizetype end = qMin(text.size(), start + blockSize);
        // The cut is moved on to a line start, so no line, and no match in it, is split between
        // two blocks.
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
