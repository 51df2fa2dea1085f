#include "command_line_export.h"
#include "diary_state.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (isExportCommand(QStringList(argv, argv + argc)))
        return runHeadlessExport(argc, argv);
    resetDiaryState();
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
