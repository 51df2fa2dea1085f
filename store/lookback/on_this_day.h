// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// A day of an earlier year that holds words, as "on this day" lists it.
struct EarlierDay
{
    QDate date;
    QString firstLine; // the day's first line that holds more than white space
};

struct EarlierDays
{
    std::vector<EarlierDay> days; // newest first
    QStringList errors;           // year files that could not be read, and why
};

// The dates of earlier years to look at for shown, newest first, for the
// years given (any order): the same month and day. A day written on 29
// February would otherwise come back only every fourth year, so it is
// listed on 28 February when the shown year has no 29 February, before
// that year's 28 February.
std::vector<QDate> earlierDates(QDate shown, const QList<int> &years);

// The earlier years' days of shown that hold words, read through the folder
// (and its cache). A year file that cannot be read is named in errors and
// passed over; nothing is written.
EarlierDays earlierDaysOf(const DiaryFolder &folder, QDate shown);

// The first line of a day's text that holds more than white space, trimmed,
// cut to at most maxLength characters (with "…").
QString firstLineOf(QStringView dayText, int maxLength = 120);
