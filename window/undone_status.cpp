#include "main_window.h"

#include "clock.h"
#include "undone_scan.h"

#include <QAction>
#include <QLabel>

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
    if (!scanYear(dbFolder, date, currentDate(), &scan, &error)) {
        reportError(error);
        return diary.unDones;
    }

    // Stepping to another day is for the one-day view only.
    const bool stepping = scan.fullTracking && shownView(diary) == ViewKind::Day;
    setTodoActionEnabled(btnMarkDone, scan.status.selectedDayUndoneInDB);
    setTodoActionEnabled(btnPrevTodo, stepping && scan.status.prevDay != 0);
    setTodoActionEnabled(btnNextTodo, stepping && scan.status.nextDay != 0);
    todoCounter->setText(scan.fullTracking
                                 ? todoCounterFixedText + QString::number(scan.status.prevCount)
                                 : QString());
    diary.unDones = scan.status;
    return diary.unDones;
}
