#include "main_window.h"

#include "clock.h"
#include "diary_store.h"
#include "undone_scan.h"

#include <QAction>
#include <QLabel>

UndoneStatus MainWindow::getDoneStatus(QDate date)
{
    DiaryState &state = diaryState();
    if (!state.undoneTrackerFlag)
        return state.unDones;

    const QString path = getFilename(date.year(), QStringLiteral("standard"));
    QString file;
    QString error;
    // The file is read only once the check has passed; when either fails, the buttons, counter and
    // kept status stay untouched here.
    if (!checkDatabaseFile(path, date.year(), &error) || !readDiaryFile(path, &file, &error)) {
        reportError(error);
        return state.unDones;
    }
    const UndoneScan scan = scanYearText(file, date, currentDate());

    // Stepping to another day is for the one-day view only.
    const bool stepping = scan.fullTracking && !state.showRawDBFlag && !state.showJumbleFlag;
    setTodoActionEnabled(btnMarkDone, scan.status.selectedDayUndoneInDB);
    setTodoActionEnabled(btnPrevTodo, stepping && scan.status.prevDay != 0);
    setTodoActionEnabled(btnNextTodo, stepping && scan.status.nextDay != 0);
    todoCounter->setText(scan.fullTracking
                                 ? todoCounterFixedText + QString::number(scan.status.prevCount)
                                 : QString());
    state.unDones = scan.status;
    return state.unDones;
}
