#include "main_window.h"
#include "unix_signals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    if (!window.confirmFolderUse())
        return 0;
    UnixSignals signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignals::terminationRequested, &window,
                     &MainWindow::endWithoutQuestion);
    window.show();
    return app.exec();
}
