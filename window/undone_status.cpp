// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "clock.h"
#include "diary_folder.h"
#include "todo_tracker.h"
#include "undone_scan.h"
#include "view_cycle.h"


// Scans the year of a date, hands the result to the tracker and keeps it in diary.unDones; with
// tracking off or after a failed scan, the previous result is returned.
UndoneStatus MainWindow::getDoneStatus(QDate date)
{
    return getDoneStatusIn(diary.dbFolder, date);
}

UndoneStatus MainWindow::getDoneStatusIn(const QString &dbFolder, QDate date)
{
    if (!diary.undoneTrackerFlag)
        return diary.unDones;

    UndoneScan scan;
    QString error;
    if (!folderAt(dbFolder).scanYear(date, clock.today(), &scan, &error)) {
        reportError(error);
        return diary.unDones;
    }

    todoTracker->takeScan(scan, shownView(diary) == ViewKind::Day);
    // takeScan() goes by the file; here the marker line decides.
    if (shownView(diary) != ViewKind::Day)
        todoTracker->followMarkerLine(viewCycle->shownDayFlagged());
    diary.unDones = scan.status;
    return diary.unDones;
}
