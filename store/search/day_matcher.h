// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "year_text_cache.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <memory>
#include <vector>

// What the diary search looks for. Every term must appear in a day (AND); a
// term is a word or a "quoted phrase", matched anywhere, also inside a word.
// Unless exactCase is set, terms and texts are compared folded (text_fold.h):
// case and accents do not count. With exactCase they are compared as written.
struct SearchQuery
{
    QStringList terms; // folded already unless exactCase
    bool exactCase = false;
    bool flaggedOnly = false; // only days flagged undone ("++++")

    // Nothing to look for: lists nothing, or with flaggedOnly every flagged day.
    bool hasTerms() const { return !terms.isEmpty(); }
};

// Words are separated by white space; a double quote opens a phrase that
// runs to the next double quote or the end of the query.
SearchQuery parseSearchQuery(QStringView text, bool exactCase, bool flaggedOnly);

struct MatchRange
{
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const MatchRange &other) const
    {
        return start == other.start && length == other.length;
    }
};

// One result of a search: a day of a year file, the jumble, or a file that
// could not be read (error set, nothing else but path).
struct DayMatch
{
    QString path;
    QString error;
    bool jumble = false;
    QDate date;
    bool flagged = false;
    // The first line that holds a match, without its line end; with no terms
    // (flaggedOnly alone) the day's first line that is not empty.
    QString line;
    QList<MatchRange> lineMatches; // in line, in order
    int matchCount = 0;
};

// A year file's text made ready for searching: its days found once, their
// texts folded once, so that another search of the same text only compares.
struct PreparedDay
{
    QDate date; // for an unreadable marker line, the day it stands for
    bool flagged = false;
    qsizetype textStart = 0;
    qsizetype textEnd = 0;
    qsizetype foldedStart = 0;
    qsizetype foldedEnd = 0;
    // Every character folded to exactly one: a position in the day's folded
    // text is the same position in its text, so a match's line and ranges
    // are found without folding the line again.
    bool foldedOneToOne = false;
};

class TextMemory;

struct PreparedText final : DerivedText
{
    PreparedText() = default;
    PreparedText(PreparedText &&) = default;
    PreparedText &operator=(PreparedText &&) = default;
    // The views point into memory of its own: a copy would point there too.
    PreparedText(const PreparedText &) = delete;
    PreparedText &operator=(const PreparedText &) = delete;

    QStringView text;
    QStringView folded; // the day texts, folded, one after another
    std::vector<PreparedDay> days;
    bool jumble = false;

    // What text and folded point into.
    std::shared_ptr<TextMemory> memory;
    QString ownText;
    QString ownFolded;

    qint64 bytes() const override;
};

// A year file's days as DayIterator walks them: the marker lines are no
// part of any day, a line holding "|||| " ends the day above it, text before
// the first marker belongs to no day, and of two days with the same date only
// the first counts (the one the diary shows). The jumble is one text without
// days.
PreparedText prepareText(QString text, bool jumble);
// The same for a text in memory that also has room after it (from
// textStart + textSize to the end) to keep the folded text in.
PreparedText prepareText(std::shared_ptr<TextMemory> memory, qint64 textStart, qint64 textSize,
                         bool jumble);

// The text the user sees for one day, when it differs from the file's: it is
// searched instead of the file's text for that day.
struct DayOverride
{
    QDate date;
    QString text;
};

// The days of a prepared text that match, in file order. cancelled, when set
// and true, stops the walk early.
std::vector<DayMatch> matchPreparedText(const PreparedText &prepared, const SearchQuery &query,
                                        const DayOverride *override = nullptr,
                                        const std::atomic<bool> *cancelled = nullptr);

// Where the first match of any term lies in text at or after from, in text's
// own positions; length 0 when there is none.
MatchRange firstMatchIn(QStringView text, const SearchQuery &query, qsizetype from = 0);
