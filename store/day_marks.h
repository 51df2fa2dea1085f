// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QSet>
#include <QStringView>

class Passphrase;
class YearTextCache;

// What the calendar shows about a year: the days that hold text (anything
// but white space under the day's marker line, as loading a day finds it)
// and the days flagged "++++" (as the undone scan reads the flags).
struct DayMarks
{
    QSet<QDate> withText;
    QSet<QDate> flagged;
};

DayMarks markDays(QStringView file);

// The marks of the year's file in the DB folder. A missing file has none and
// is not created; false with error when it cannot be read. Read through
// texts, which may be null.
bool yearMarks(YearTextCache *texts, const QString &dbFolder, int year, DayMarks *marks,
               QString *error, const Passphrase *key = nullptr);
