#include "diary_state.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    resetDiaryState();
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
