// SPDX-License-Identifier: GPL-3.0-or-later
// The window's part in encrypted diaries: the passphrase at start, and
// Encrypt Diary, Decrypt Diary and Change Passphrase in Extras. The files
// are converted by convertDiary (diary_encryption.h); this asks and shows.

#include "diary_encryption.h"
#include "diary_unlock.h"
#include "main_window.h"
#include "passphrase.h"
#include "view_cycle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// The break comes before the first name as well, so the list starts on its own line: "a" and "b"
// become two indented lines under the message.
QString listed(const QStringList &names)
{
    return QStringLiteral("\n  ") + names.join(QStringLiteral("\n  "));
}

} // namespace

// False means the diary must not be opened: the folder is mixed or the question was cancelled. For
// a plain diary passphrase stays null, which the three Extras actions read as "not encrypted".
bool MainWindow::unlockDiary()
{
    QStringList names;
    switch (diaryKindOf(diary.dbFolder, &names)) {
    case DiaryKind::Plain:
        return true;
    case DiaryKind::Mixed:
        // Which of the two is the diary is the user's to say.
        QMessageBox::critical(
                nullptr, tr("Quillory"),
                tr("The diary's folder holds both plain and encrypted files:%1\n\nQuillory "
                   "does not choose between them and opens neither. If Encrypt Diary or "
                   "Decrypt Diary was stopped, run it again (quillory --encrypt-diary or "
                   "--decrypt-diary with the folder); otherwise move the files you do not "
                   "want out of the folder.")
                        .arg(listed(names)));
        return false;
    case DiaryKind::Encrypted:
        break;
    }
    passphrase = askDiaryPassphrase(nullptr, diary.dbFolder, yearTexts);
    if (!passphrase)
        return false;
    // Remembered beside the key so that unlockFolder can tell whether another request means this
    // same folder.
    passphraseFolder = diary.dbFolder;
    setWindowTitle(tr("Quillory (encrypted diary)"));
    return true;
}

// Answers through key and leaves the window's own passphrase and folder alone. True with a null
// key means a plain folder; false means a mixed one or a cancelled question.
bool MainWindow::unlockFolder(const QString &folder, std::shared_ptr<const Passphrase> *key)
{
    // Cleared first, so a key left over from an earlier folder cannot pass for this one's when the
    // folder is plain.
    key->reset();
    switch (diaryKindOf(folder)) {
    case DiaryKind::Plain:
        return true;
    case DiaryKind::Mixed:
        reportError(refusalForMixed(folder, tr("Quillory")));
        return false;
    case DiaryKind::Encrypted:
        break;
    }
    // The folder shown already is not asked for again.
    if (passphrase && QFileInfo(folder).canonicalFilePath()
                        == QFileInfo(passphraseFolder.isEmpty() ? QStringLiteral(".")
                                                                : passphraseFolder)
                                   .canonicalFilePath()) {
        *key = passphrase;
        // The canonical paths follow links and drop "..", so "/a/x/../diary" and "/a/diary" count
        // as one folder. An empty passphraseFolder stands for the current directory.
        return true;
    }
    *key = askDiaryPassphrase(this, folder, yearTexts);
    return *key != nullptr;
}

namespace {

// True only for a finished conversion; callers change the window's key and title after that alone.
// A wrong passphrase gets its own message, and error is shown for the other failures.
bool reportConversion(QWidget *parent, ConversionOutcome outcome, const QString &error)
{
    if (outcome == ConversionOutcome::Done)
        return true;
    QMessageBox::warning(parent, QObject::tr("Quillory"),
                         outcome == ConversionOutcome::WrongPassphrase
                                 ? QObject::tr("The passphrase is not the diary's. Nothing was "
                                               "changed.")
                                 : error + QObject::tr("\n\nEvery file can still be read; "
                                                       "running this again completes it."));
    return false;
}

} // namespace

void MainWindow::encryptDiary()
{
    if (passphrase) {
        QMessageBox::information(this, tr("Quillory"), tr("The diary is encrypted already."));
        return;
    }
    // Pending words go to the files before these are converted, still in the old form. If they
    // cannot be saved, nothing is converted.
    if (!viewCycle->saveShownView(diary.dbFolder))
        return;
    setUnsavedMarker();
    std::shared_ptr<const Passphrase> key = askNewPassphrase(this, tr("Encrypt Diary"));
    if (!key)
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The first key reads the files as they are and the second writes them; null stands for plain
    // text on either side. So this goes from plain to encrypted, and decryptDiary passes the two
    // the other way round.
    const ConversionOutcome outcome = convertDiary(diary.dbFolder, nullptr, key.get(), &error);
    // Restored before any message box, which would otherwise appear under the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!reportConversion(this, outcome, error))
        return;
    passphrase = key;
    passphraseFolder = diary.dbFolder;
    setWindowTitle(tr("Quillory (encrypted diary)"));
    // Loads the same view again, after the key, folder and title have been set for the encrypted
    // diary.
    viewCycle->switchView(viewCycle->currentRequest());
}

void MainWindow::decryptDiary()
{
    if (!passphrase) {
        QMessageBox::information(this, tr("Quillory"), tr("The diary is not encrypted."));
        return;
    }
    if (!viewCycle->saveShownView(diary.dbFolder))
        return;
    setUnsavedMarker();
    // Asked after the save, so answering No still leaves the pending words stored, in the
    // encrypted files.
    if (QMessageBox::question(this, tr("Decrypt Diary"),
                              tr("Every file of the diary will be stored as plain text again, "
                                 "readable by anyone who can read the folder. Go on?"))
        != QMessageBox::Yes)
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ConversionOutcome outcome = convertDiary(diary.dbFolder, passphrase.get(), nullptr, &error);
    QApplication::restoreOverrideCursor();
    if (!reportConversion(this, outcome, error))
        return;
    // Dropped only now, as convertDiary worked with a plain pointer to it. A null passphrase also
    // keeps unlockFolder from comparing with the folder cleared next, since it tests the key
    // first.
    passphrase.reset();
    passphraseFolder.clear();
    setWindowTitle(tr("Quillory"));
    viewCycle->switchView(viewCycle->currentRequest());
}

void MainWindow::changePassphrase()
{
    if (!passphrase) {
        QMessageBox::information(this, tr("Quillory"),
                                 tr("The diary is not encrypted: Encrypt Diary gives it a "
                                    "passphrase."));
        return;
    }
    if (!viewCycle->saveShownView(diary.dbFolder))
        return;
    setUnsavedMarker();
    std::shared_ptr<const Passphrase> key = askNewPassphrase(this, tr("Change Passphrase"));
    if (!key)
        return;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Both keys are given: the current one to read each file, the new one to write it.
    const ConversionOutcome outcome =
            convertDiary(diary.dbFolder, passphrase.get(), key.get(), &error);
    QApplication::restoreOverrideCursor();
    if (!reportConversion(this, outcome, error))
        return;
    // Until here the old key stays in force, so a cancelled or failed change leaves the window
    // with the key it had. The folder and the title need no update, as the diary is encrypted
    // before and after.
    passphrase = key;
}
