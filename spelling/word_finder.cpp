// SPDX-License-Identifier: GPL-3.0-or-later
#include "word_finder.h"

#include "markers.h"

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetter() || c.isMark();
}

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == u'\u2019';
}

// Tokens that are names rather than words of a language: spelling them as
// words would underline every address, path and identifier in a diary.
bool isNameLike(QStringView token)
{
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token.at(i);
        if (c.isDigit() || c == u'@' || c == u'/' || c == u'\\' || c == u'_')
            return true;
        // "example.org", "www.example.org", but not a sentence's full stop.
        if (c == u'.' && i > 0 && i + 1 < token.size() && token.at(i - 1).isLetter()
            && token.at(i + 1).isLetter())
            return true;
    }
    return false;
}

void addWordsOfToken(QStringView line, qsizetype from, qsizetype to, QList<WordSpan> &words)
{
    if (isNameLike(line.mid(from, to - from)))
        return;
    qsizetype i = from;
    while (i < to) {
        if (!isWordCharacter(line.at(i))) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < to) {
            if (isWordCharacter(line.at(i)))
                ++i;
            else if (isApostrophe(line.at(i)) && i + 1 < to && isWordCharacter(line.at(i + 1)))
                i += 2;
            else
                break;
        }
        if (i - start > 1)
            words.append({start, i - start});
    }
}

// The words of the tokens in [from, to), which starts and ends a token.
void addWordsOfTokens(QStringView line, qsizetype from, qsizetype to, QList<WordSpan> &words)
{
    qsizetype i = from;
    while (i < to) {
        while (i < to && line.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < to && !line.at(i).isSpace())
            ++i;
        if (i > start)
            addWordsOfToken(line, start, i, words);
    }
}

} // namespace

QList<WordSpan> checkableWords(QStringView line)
{
    QList<WordSpan> words;
    if (!isMarkerLine(line))
        addWordsOfTokens(line, 0, line.size(), words);
    return words;
}

QList<WordSpan> wordsToRecheck(QStringView before, const QList<WordSpan> &wrongBefore,
                               QStringView line, QList<WordSpan> *kept)
{
    kept->clear();
    if (isMarkerLine(before) || isMarkerLine(line))
        return checkableWords(line);
    const qsizetype shorter = qMin(before.size(), line.size());
    qsizetype same = 0;
    while (same < shorter && before[same] == line[same])
        ++same;
    qsizetype sameAtEnd = 0;
    while (sameAtEnd < shorter - same
           && before[before.size() - 1 - sameAtEnd] == line[line.size() - 1 - sameAtEnd])
        ++sameAtEnd;
    // Widened to whole tokens: a token's words depend on all of it (a digit
    // anywhere makes it a name). The white space that bounds them lies in the
    // unchanged ends, so it bounds the same tokens in before.
    qsizetype from = same;
    while (from > 0 && !line.at(from - 1).isSpace())
        --from;
    qsizetype to = line.size() - sameAtEnd;
    while (to < line.size() && !line.at(to).isSpace())
        ++to;
    const qsizetype moved = line.size() - before.size();
    for (const WordSpan &word : wrongBefore) {
        if (word.start + word.length <= from)
            kept->append(word);
        else if (word.start >= to - moved)
            kept->append({word.start + moved, word.length});
    }
    QList<WordSpan> words;
    addWordsOfTokens(line, from, to, words);
    return words;
}

WordSpan checkableWordAt(QStringView line, qsizetype position)
{
    const QList<WordSpan> words = checkableWords(line);
    for (const WordSpan &word : words) {
        if (word.contains(position))
            return word;
    }
    return {};
}
