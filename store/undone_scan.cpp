#include "undone_scan.h"

#include "clock.h"
#include "day_iterator.h"
#include "diary_store.h"
#include "markers.h"

UndoneScan scanUndoneDays(QStringView file, QDate selected, QDate today)
{
    UndoneScan scan;
    scan.fullTracking = selected.year() == today.year();
    const qint64 selectedDay = dayNumber(selected);
    const qint64 todayNumber = dayNumber(today);
    UndoneStatus &status = scan.status;

    DayIterator days(file);
    for (DaySpan day; days.next(&day);) {
        const qint64 runningDay = day.dayNumber;
        const bool flagged = day.flagged;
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

UndoneScan scanYearText(const QString &file, QDate selected, QDate today)
{
    struct Kept
    {
        QString file;   // held, so that its characters stay where they are
        QDate selected;
        QDate today;
        UndoneScan scan;
    };
    static Kept kept;
    // Shared text means the same characters: a QString never changes text
    // that another QString holds too.
    const bool same = kept.file.constData() == file.constData() && kept.file.size() == file.size()
            && !kept.file.isNull() && kept.selected == selected && kept.today == today;
    if (!same)
        kept = {file, selected, today, scanUndoneDays(file, selected, today)};
    return kept.scan;
}

bool scanYear(const QString &dbFolder, QDate selected, QDate today, UndoneScan *scan,
              QString *error)
{
    const QString path = fileNameOf(dbFolder, FileKind::Year, selected.year(), {});
    QString file;
    if (!checkDatabaseFile(path, selected.year(), error) || !readDiaryFile(path, &file, error))
        return false;
    *scan = scanYearText(file, selected, today);
    return true;
}
