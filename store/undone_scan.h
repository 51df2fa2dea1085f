#pragma once

#include "diary_state.h"

#include <QDate>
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
