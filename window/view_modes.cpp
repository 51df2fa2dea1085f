// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "clock.h"
#include "diary_folder.h"
#include "enhanced_text_edit.h"
#include "view_cycle.h"

#include <QDateEdit>
#include <QDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>

// Each handler asks the view cycle for the view, font or folder it wants; the
// shown view is saved first and nothing changes when that or the load fails.

void MainWindow::toggleRawView()
{
    ViewRequest request = viewCycle->currentRequest();
    request.showRawDBFlag = !diary.showRawDBFlag;
    viewCycle->switchView(request);
}

void MainWindow::notRawView()
{
    ViewRequest request = viewCycle->currentRequest();
    request.showRawDBFlag = false;
    viewCycle->switchView(request);
}

void MainWindow::jumbleSwitch()
{
    ViewRequest request = viewCycle->currentRequest();
    request.showJumbleFlag = !diary.showJumbleFlag;
    if (!viewCycle->switchView(request))
        return;
    // While the jumble is shown there is no date to pick and no day to mark.
    dateSel->setEnabled(!diary.showJumbleFlag);
    toolbar->setEnabled(!diary.showJumbleFlag);
}

void MainWindow::activateJumble(bool state)
{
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
    if (!shownFolder().ensureJumbleFile(&error))
        reportError(error);
}

void MainWindow::increaseFontSize()
{
    changeFontSize(+1);
}

void MainWindow::decreaseFontSize()
{
    changeFontSize(-1);
}

// The size changes through the view cycle, which saves and shows the same
// text again; the cursor goes back where it was, so the next keystroke
// lands where the user was writing, not on the first line.
void MainWindow::changeFontSize(int step)
{
    ViewRequest request = viewCycle->currentRequest();
    request.fontPointSize += step;
    const int position = textb->textCursor().position();
    if (!viewCycle->switchView(request))
        return;
    QTextCursor cursor = textb->textCursor();
    cursor.setPosition(qMin(position, textb->document()->characterCount() - 1));
    textb->setTextCursor(cursor);
    textb->ensureCursorVisible();
}

void MainWindow::folderSelection()
{
    const QString folder = folderChoice.choose();
    if (folder.isEmpty())
        return;
    // An encrypted diary there is asked for its passphrase before anything
    // is saved or changed: Cancel leaves the folder shown as it was.
    std::shared_ptr<const Passphrase> key;
    if (!unlockFolder(folder, &key))
        return;
    // A diary is carried only into a folder without one: an encrypted
    // diary there is one, whose names the plain transfer does not know.
    const FolderChoice::Carry carry = key ? FolderChoice::Carry::Nothing
                                          : folderChoice.askToCarry(diary.dbFolder, folder);
    if (carry == FolderChoice::Carry::Cancel)
        return;
    // Words not saved yet go along with the files they belong in. Those of
    // an encrypted diary never go into a plain one: they are saved where
    // they were typed first.
    if (carry != FolderChoice::Carry::Nothing || (shownFolder().isEncrypted() && !key)) {
        const bool saved = saveText();
        setUnsavedMarker();
        if (!saved || !folderChoice.carry(carry, diary.dbFolder, folder, clock.now()))
            return;
    }
    openingFolder = folder;
    openingKey = key;
    QString error;
    bool switched = folderAt(folder).ensureYearFile(dateSel->date().year(), &error);
    if (!switched)
        reportError(error);
    // Pending edits are saved into the new folder's file.
    ViewRequest request = viewCycle->currentRequest();
    request.dbFolder = folder;
    switched = switched && viewCycle->switchView(request);
    openingFolder.reset();
    openingKey.reset();
    if (!switched)
        return;
    folderChoice.claim(folder);
    folderForSessionOnly = false;
    storeChosenFolder();
    // The old diary's passphrase goes with the change.
    passphrase = key;
    passphraseFolder = key ? folder : QString();
    showEncryption();
    readDiaryLists();
    showNewDayTemplate();
}

void MainWindow::toggleBackups(bool state)
{
    diary.backupFlag = state;
}
