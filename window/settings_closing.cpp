#include "main_window.h"

#include <QCloseEvent>

void MainWindow::readSettings()
{
    move(50, 50);
    resize(400, 200);
}

void MainWindow::writeSettings() {}

void MainWindow::closeEvent(QCloseEvent *event)
{
    writeSettings();
    if (checkForChanges() && !saveText()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    event->accept();
}
