#include "main_window.h"

#include "diary_store.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QToolBar>

namespace {

// While the jumble is shown there is no date to pick and no day to mark.
void enableDatedControls(QDateEdit *dateSel, QToolBar *toolbar, bool enabled)
{
    dateSel->setEnabled(enabled);
    toolbar->setEnabled(enabled);
}

} // namespace

// The raw-view and jumble handlers save the view being left while the
// switches still describe it, and only then flip their switch. A failed
// save leaves switch, view and text as they were; a failed load flips the
// switch back, so the next save still goes where the shown text came from.

void MainWindow::toggleRawView()
{
    DiaryState &state = diaryState();
    if (!saveText())
        return;
    state.showRawDBFlag = !state.showRawDBFlag;
    if (!showText())
        state.showRawDBFlag = !state.showRawDBFlag;
}

void MainWindow::notRawView()
{
    DiaryState &state = diaryState();
    if (!saveText())
        return;
    const bool wasRaw = state.showRawDBFlag;
    state.showRawDBFlag = false;
    if (!showText())
        state.showRawDBFlag = wasRaw;
}

void MainWindow::jumbleSwitch()
{
    DiaryState &state = diaryState();
    if (!saveText())
        return;
    state.showJumbleFlag = !state.showJumbleFlag;
    enableDatedControls(dateSel, toolbar, !state.showJumbleFlag);
    if (!showText()) {
        state.showJumbleFlag = !state.showJumbleFlag;
        enableDatedControls(dateSel, toolbar, !state.showJumbleFlag);
    }
}

void MainWindow::activateJumble(bool state)
{
    DiaryState &diary = diaryState();
    if (diary.showJumbleFlag) {
        jumbleSwitch();
        if (diary.showJumbleFlag) {
            // The jumble could not be saved and is still shown: the entry's
            // check mark goes back to what the state says.
            createMenu();
            return;
        }
    }
    diary.jumbleViewEnabled = state;
    createMenu();
    QString error;
    if (!checkDatabaseFile(getFilename(-1, QStringLiteral("jumble")), -1, &error))
        reportError(error);
}

void MainWindow::increaseFontSize()
{
    DiaryState &state = diaryState();
    ++state.fontPointSize;
    if (!showText())
        --state.fontPointSize;
}

void MainWindow::decreaseFontSize()
{
    DiaryState &state = diaryState();
    --state.fontPointSize;
    if (!showText())
        ++state.fontPointSize;
}

void MainWindow::folderSelection()
{
    const QString folder = askForFolder
            ? askForFolder(this)
            : QFileDialog::getExistingDirectory(this, tr("Select Directory"));
    if (folder.isEmpty())
        return;
    // The folder is set before the view cycle runs, so pending edits are
    // saved into the new folder's file.
    DiaryState &state = diaryState();
    const QString oldFolder = state.dbFolder;
    state.dbFolder = folder;
    const int year = dateSel->date().year();
    QString error;
    if (!checkDatabaseFile(getFilename(year, QStringLiteral("standard")), year, &error)) {
        state.dbFolder = oldFolder;
        reportError(error);
        return;
    }
    if (!showText())
        state.dbFolder = oldFolder;
}

void MainWindow::toggleBackups(bool state)
{
    diaryState().backupFlag = state;
}
