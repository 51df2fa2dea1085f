#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window;
    if (!window.confirmFolderUse())
        return 0;
    window.show();
    return app.exec();
}
