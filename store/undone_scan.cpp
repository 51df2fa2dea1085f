// SPDX-License-Identifier: GPL-3.0-or-later
#include "undone_scan.h"

#include "day_flags.h"
#include "diary_store.h"
#include "markers.h"

#include <QSet>

UndoneScan scanUndoneDays(QStringView file, QDate selected, QDate today)
{
    UndoneScan scan;
    scan.fullTracking = selected.year() == today.year();
    const qint64 selectedDay = dayNumber(selected);
    const qint64 todayNumber = dayNumber(today);
    UndoneStatus &status = scan.status;
    // A day is undone only by a flag on its marker line: a year without a
    // flag anywhere, as most years are at start, is not walked day by day.
    if (!file.contains(notDoneMarker))
        return scan;

    // Each flagged day counts once, however many of its lines carry the flag.
    QSet<qint64> counted;
    for (const CountedFlag &day : countedFlags(file)) {
        const qint64 runningDay = day.dayNumber;
        const bool flagged = day.flagged;
        if (runningDay == selectedDay)
            status.selectedDayUndoneInDB = status.selectedDayUndoneInDB || flagged;
        if (!scan.fullTracking || !flagged)
            continue;
        if (runningDay < selectedDay)
            status.prevDay = runningDay;
        else if (runningDay > selectedDay && status.nextDay == 0)
            status.nextDay = runningDay;
        if (runningDay < todayNumber && !counted.contains(runningDay)) {
            counted.insert(runningDay);
            ++status.prevCount;
        }
    }
    return scan;
}

bool scanYear(YearTextCache *texts, const QString &dbFolder, QDate selected, QDate today,
              UndoneScan *scan, QString *error, const Passphrase *key)
{
    const QString path = fileNameOf(dbFolder, FileKind::Year, selected.year(), {}, key);
    QString file;
    if (!checkDatabaseFile(path, selected.year(), error, key)
        || !readDiaryFile(texts, path, &file, error, key))
        return false;
    *scan = scanUndoneDays(file, selected, today);
    return true;
}
