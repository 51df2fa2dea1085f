#include "main_window.h"

#include "diary_store.h"

std::optional<QString> MainWindow::getRawTxt(QDate date)
{
    return loadWholeView(getFilename(date.year(), QStringLiteral("standard")), date.year());
}

std::optional<QString> MainWindow::getJumbleTxt()
{
    return loadWholeView(getFilename(-1, QStringLiteral("jumble")), -1);
}

std::optional<QString> MainWindow::loadWholeView(const QString &path, int dbYear)
{
    QString text;
    QString error;
    if (!loadWholeFile(path, dbYear, &text, &error)) {
        reportError(error);
        return std::nullopt;
    }
    diaryState().textInFile = text;
    return text;
}

// The jumble wins over raw view when both are on.
bool MainWindow::saveWholeView(const QString &content, QString *error, SaveGuard *guard)
{
    const DiaryState &state = diaryState();
    if (state.showJumbleFlag)
        return saveWholeFile(getFilename(-1, QStringLiteral("jumble")), -1, content, error, guard);
    const int year = state.prevDate.year();
    return saveWholeFile(getFilename(year, QStringLiteral("standard")), year, content, error, guard);
}
