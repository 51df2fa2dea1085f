/*
 * Loads the raw and jumble views by adjusting a copy of the current request and passing it to
 * loadText, and saves the shown view to the file worked out from the diary's own state.
 */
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
    // A failed load returns before textInFile is touched, so the earlier comparison text stays.
    if (!loaded)
        return std::nullopt;
    edit.textInFile = loaded->textInFile;
    return loaded->text;
}

bool MainWindow::saveWholeView(const QString &dbFolder, const QString &content, QString *error,
                               SaveGuard *guard)
{
    const ViewFile file = viewFileOf(dbFolder, shownView(diary), diary.prevDate);
    return saveWholeFile(file.path, file.dbYear, content, error, guard);
}
