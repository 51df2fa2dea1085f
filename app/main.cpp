#include "command_line_export.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (isExportCommand(QStringList(argv, argv + argc)))
        return runHeadlessExport(argc, argv);
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
