// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "clock.h"
#include "diary_encryption.h"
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
    // Another folder would be opened without asking for its passphrase, or
    // the encrypted diary carried where it does not belong.
    if (passphrase) {
        reportError(tr("The diary is encrypted. Decrypt it (Extras) before choosing another "
                       "folder."));
        return;
    }
    const QString folder = folderChoice.choose();
    if (folder.isEmpty())
        return;
    if (diaryKindOf(folder) != DiaryKind::Plain) {
        reportError(tr("The diary in \"%1\" is encrypted. Start Quillory with that folder "
                       "(quillory FOLDER) to open it with its passphrase.")
                            .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    const FolderChoice::Carry carry = folderChoice.askToCarry(diary.dbFolder, folder);
    if (carry == FolderChoice::Carry::Cancel)
        return;
    // Words not saved yet go along with the files they belong in.
    if (carry != FolderChoice::Carry::Nothing) {
        const bool saved = saveText();
        setUnsavedMarker();
        if (!saved || !folderChoice.carry(carry, diary.dbFolder, folder, clock.now()))
            return;
    }
    QString error;
    if (!folderAt(folder).ensureYearFile(dateSel->date().year(), &error)) {
        reportError(error);
        return;
    }
    // Pending edits are saved into the new folder's file.
    ViewRequest request = viewCycle->currentRequest();
    request.dbFolder = folder;
    if (viewCycle->switchView(request)) {
        folderChoice.claim(folder);
        folderForSessionOnly = false;
    }
}

void MainWindow::toggleBackups(bool state)
{
    diary.backupFlag = state;
}
