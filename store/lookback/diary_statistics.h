// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"
#include "file_io.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <vector>

// A word is a run of letters, digits and combining marks of any script, with
// an apostrophe (' or ’) or a hyphen (- or ‐) allowed between two of them:
// "don't" and "well-known" are one word each, "--" and "…" are none, "3.14"
// is two. Chinese and Japanese are written without spaces between words, so
// there each ideograph and each kana counts as a word of its own, the way
// word counts for those languages are usually given in characters.
int wordsIn(QStringView text);

// The words of a day's text, leaving out every line that, without white
// space at either end, equals one of templateLines: text the day template
// put there is not words the user wrote.
int dayWords(QStringView dayText, const QStringList &templateLines);

// One day of a year file as the statistics count it.
struct DayCount
{
    QDate date;
    int words = 0;
    bool flagged = false; // undone, as the calendar and the undone scan read it
};

// The days of a year file's text that hold words or are flagged undone, by
// date. A day is the first line that begins with its date's marker
// (as loading finds it); its later copies, a marker inside a line, a marker
// that cannot be read and days of another year than the file's are not
// shown as that day by the diary and count for nothing.
std::vector<DayCount> countDays(QStringView file, int year, const QStringList &templateLines);

// What the statistics view shows: the chosen year day by day and month by
// month, and figures of the whole diary. A day written is one with at least
// one word; a streak is a run of days written one after the other, across
// the turn of a year too.
struct DiaryStatistics
{
    int year = 0;
    std::vector<int> wordsPerDay; // by day of the year, from 0 for 1 January
    std::vector<bool> flaggedDays; // the same
    std::array<int, 12> wordsPerMonth{};
    qint64 wordsInYear = 0;
    int daysInYear = 0;
    qint64 wordsInAllYears = 0;
    int daysInAllYears = 0;
    // The run that ends today, or yesterday when today has no words yet;
    // else 0.
    int currentStreak = 0;
    int longestStreak = 0;
    QStringList errors; // year files that could not be read, and why

    double averageWordsPerDayWritten() const
    {
        return daysInAllYears == 0 ? 0.0 : double(wordsInAllYears) / daysInAllYears;
    }
    double averageWordsPerDayWrittenInYear() const
    {
        return daysInYear == 0 ? 0.0 : double(wordsInYear) / daysInYear;
    }
};

// The statistics of year, with the streaks as they stand on today, from the
// counted days of all year files (each date at most once).
DiaryStatistics statisticsOf(const std::vector<DayCount> &days, int year, QDate today);

// Counts the diary's year files (the jumble has no days) through the folder
// and keeps each file's day counts while the file's identity on disk stays
// the same, so that counting an unchanged diary again only looks at each
// file's identity. One counter serves one window; it may be used from any
// thread, by one count at a time or several.
class StatisticsCounter
{
public:
    StatisticsCounter() = default;
    StatisticsCounter(const StatisticsCounter &) = delete;
    StatisticsCounter &operator=(const StatisticsCounter &) = delete;

    // A year file that cannot be read is named in the result's errors and
    // passed over; nothing is written.
    DiaryStatistics count(const DiaryFolder &folder, int year, QDate today,
                          const QStringList &templateLines);

private:
    struct KeptCounts
    {
        fileio::FileIdentity identity;
        std::vector<DayCount> days;
    };

    QMutex lock;
    QHash<QString, KeptCounts> kept; // by the file's absolute path
    QStringList keptWith;            // the template lines the kept counts left out
};
