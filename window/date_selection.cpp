#include "main_window.h"

void MainWindow::selectDate() {}

bool MainWindow::eventFilter(QObject *source, QEvent *event)
{
    return QMainWindow::eventFilter(source, event);
}
