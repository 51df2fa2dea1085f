// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "diary_folder.h"
#include "statistics_view.h"

// The statistics view is made when first opened and then kept, with the
// counts it holds, while the window lives; while it is shown it counts again
// after every save and change of folder, as the panels read again.

void MainWindow::openStatistics()
{
    if (!statisticsView) {
        statisticsView = new StatisticsView(this);
        connect(statisticsView, &StatisticsView::dayChosen, this, &MainWindow::showEarlierDay);
        statisticsView->showYear(diary.prevDate.year());
    }
    // Counted again on each opening: files may have changed while it was
    // closed, and counting an unchanged diary is cheap.
    followStatistics();
    statisticsView->startAt(diary.prevDate);
    statisticsView->show();
    statisticsView->raise();
    statisticsView->activateWindow();
}

void MainWindow::followStatistics()
{
    if (statisticsView)
        statisticsView->follow(shownFolder(), clock.today(), dayTemplates.lines());
}
