#pragma once

#include "diary_state.h"

#include <QDate>
#include <QString>
#include <QStringView>

struct UndoneScan
{
    UndoneStatus status;
    // The selected date lies in today's year: only then are the neighbouring
    // undone days and the count worked out.
    bool fullTracking = false;
};

// Reads the flags "++++" on the marker lines of a year file's text. Markers
// are taken in file order; one whose date cannot be read counts as the day
// after the marker before it. The count covers flagged marker lines before
// today, so a day whose marker stands twice counts twice.
UndoneScan scanUndoneDays(QStringView file, QDate selected, QDate today);

// The same scan, as the view cycle asks for it: after a save and again after
// the load that follows, for the same text, day and today. The result for
// the text asked about last is kept, so asking again does not scan again.
UndoneScan scanYearText(const QString &file, QDate selected, QDate today);

// The scan of the selected year's file in the DB folder, which is created
// when missing (with every day's marker, as loading a day would).
bool scanYear(const QString &dbFolder, QDate selected, QDate today, UndoneScan *scan,
              QString *error);
