// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_state.h"

#include <QDate>
#include <QString>
#include <QStringView>

class Passphrase;
class YearTextCache;

struct UndoneScan
{
    UndoneStatus status;
    // The selected date lies in today's year: only then are the neighbouring
    // undone days and the count worked out.
    bool fullTracking = false;
};

// Reads the flags "++++" on the marker lines of a year file's text, as
// countedFlags() counts them. Markers are taken in file order; one whose date
// cannot be read counts as the day after the marker before it. The count
// covers flagged days before today, each day once.
UndoneScan scanUndoneDays(QStringView file, QDate selected, QDate today);


// The scan of the selected year's file in the DB folder, which is created
// when missing (with every day's marker, as loading a day would); read
// through texts, which may be null.
bool scanYear(YearTextCache *texts, const QString &dbFolder, QDate selected, QDate today,
              UndoneScan *scan, QString *error, const Passphrase *key = nullptr);
