#include "main_window.h"

void MainWindow::toggleRawView() {}
void MainWindow::notRawView() {}
void MainWindow::jumbleSwitch() {}
void MainWindow::activateJumble(bool) {}
void MainWindow::increaseFontSize() {}
void MainWindow::decreaseFontSize() {}
void MainWindow::folderSelection() {}
void MainWindow::toggleBackups(bool) {}
