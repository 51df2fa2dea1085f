#include "main_window.h"

UndoneStatus MainWindow::getDoneStatus(QDate)
{
    return diaryState().unDones;
}
