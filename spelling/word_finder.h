// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QStringView>

// Where a word stands in a line of text.
struct WordSpan
{
    qsizetype start = 0;
    qsizetype length = 0;

    bool isEmpty() const { return length == 0; }
    bool contains(qsizetype position) const
    {
        return position >= start && position <= start + length;
    }
};

// The words of one line a spelling checker should look at. Date marker lines
// give none; neither do tokens that hold a digit (dates, times, numbers),
// URLs, e-mail addresses, paths and names_with_underscores, nor single
// letters. A word is a run of letters and combining marks; an apostrophe
// between letters belongs to it, a hyphen divides it.
QList<WordSpan> checkableWords(QStringView line);

// After a line changed from before to line: the words of line a check must
// look at again, those of the white-space-separated tokens the change
// touched (all of them when either is a date marker line). *kept receives
// the words of wrongBefore (before's misspelled words) that stand outside
// those tokens, moved to their place in line: their tokens are unchanged, so
// their verdicts are too.
QList<WordSpan> wordsToRecheck(QStringView before, const QList<WordSpan> &wrongBefore,
                               QStringView line, QList<WordSpan> *kept);

// The checkable word that holds position (its end counts), or an empty span.
WordSpan checkableWordAt(QStringView line, qsizetype position);
