#include "main_window.h"
#include "unix_signals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    UnixSignals signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignals::terminationRequested, &window,
                     &MainWindow::endWithoutQuestion);
    window.show();
    return app.exec();
}
