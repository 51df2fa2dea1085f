#include "main_window.h"

#include "diary_store.h"

std::optional<QString> MainWindow::getRawTxt(QDate date)
{
    ViewRequest request = currentRequest();
    request.showJumbleFlag = false;
    request.showRawDBFlag = true;
    request.date = date;
    return loadText(request);
}

std::optional<QString> MainWindow::getJumbleTxt()
{
    ViewRequest request = currentRequest();
    request.showJumbleFlag = true;
    return loadText(request);
}

// The loaded text becomes what the next save compares the file with.
std::optional<QString> MainWindow::loadText(const ViewRequest &request)
{
    std::optional<LoadedView> loaded = loadView(request);
    if (!loaded)
        return std::nullopt;
    edit.textInFile = loaded->textInFile;
    return loaded->text;
}

bool MainWindow::saveWholeView(const QString &dbFolder, const QString &content, QString *error,
                               SaveGuard *guard)
{
    if (diary.showJumbleFlag)
        return saveWholeFile(fileNameOf(dbFolder, FileKind::Jumble, -1, {}), -1, content, error,
                             guard);
    const int year = diary.prevDate.year();
    return saveWholeFile(fileNameOf(dbFolder, FileKind::Year, year, {}), year, content, error,
                         guard);
}
