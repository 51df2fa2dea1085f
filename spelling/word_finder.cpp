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

} // namespace

QList<WordSpan> checkableWords(QStringView line)
{
    QList<WordSpan> words;
    if (isMarkerLine(line))
        return words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line.at(i).isSpace())
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !line.at(i).isSpace())
            ++i;
        if (i > start)
            addWordsOfToken(line, start, i, words);
    }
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
