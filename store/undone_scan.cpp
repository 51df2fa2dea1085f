#include "undone_scan.h"

#include "diary_text.h"
#include "markers.h"

UndoneScan scanUndoneDays(QStringView file, QDate selected, QDate today)
{
    UndoneScan scan;
    scan.fullTracking = selected.year() == today.year();
    const qint64 selectedDay = dayNumber(selected);
    const qint64 todayNumber = dayNumber(today);
    UndoneStatus &status = scan.status;

    qint64 runningDay = 0;
    for (QStringView line : splitLines(file)) {
        if (!isMarkerLine(line))
            continue;
        const QDate date = readMarkerDate(line);
        runningDay = date.isValid() ? dayNumber(date) : runningDay + 1;
        const bool flagged = line.contains(notDoneMarker);
        // A later line for the same day overrides an earlier one.
        if (runningDay == selectedDay)
            status.selectedDayUndoneInDB = flagged;
        if (!scan.fullTracking || !flagged)
            continue;
        if (runningDay < selectedDay)
            status.prevDay = runningDay;
        else if (runningDay > selectedDay && status.nextDay == 0)
            status.nextDay = runningDay;
        if (runningDay < todayNumber)
            ++status.prevCount;
    }
    return scan;
}
