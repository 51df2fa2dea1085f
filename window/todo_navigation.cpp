#include "main_window.h"

#include <QAction>

void MainWindow::todoOverview(bool state)
{
    diaryState().undoneTrackerFlag = state;
    btnMarkDone->setVisible(state);
    btnPrevTodo->setVisible(state);
    btnNextTodo->setVisible(state);
}

void MainWindow::markDone() {}

void MainWindow::updateMDBtnAndSaveStatus()
{
    setUnsavedMarker();
}

void MainWindow::prevTodo() {}
void MainWindow::nextTodo() {}
void MainWindow::setTodoActionEnabled(QAction *action, bool enabled)
{
    action->setEnabled(enabled);
}
