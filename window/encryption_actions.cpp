// SPDX-License-Identifier: GPL-3.0-or-later
// The window's part in encrypted diaries: the passphrase at start, and
// Encrypt Diary, Decrypt Diary and Change Passphrase in Extras. The files
// are converted by convertDiary (diary_encryption.h); this asks and shows.

#include "diary_encryption.h"
#include "diary_folder.h"
#include "diary_lists.h"
#include "diary_unlock.h"
#include "main_window.h"
#include "passphrase.h"
#include "recovery.h"
#include "recovery_keeper.h"
#include "view_cycle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Puts each name on an indented line of its own and begins with a line break, so a message can
// append it right after a colon: "a", "b" gives "\n  a\n  b".
QString listed(const QStringList &names)
{
    return QStringLiteral("\n  ") + names.join(QStringLiteral("\n  "));
}

} // namespace

// False stands for a mixed folder or a cancelled question; a plain diary gives true with the
// passphrase left as it was. The names are collected for the mixed case, the only one that shows
// them.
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
    // Kept beside the passphrase because unlockFolder hands the passphrase out again only for this
    // folder.
    passphraseFolder = diary.dbFolder;
    showEncryption();
    return true;
}

void MainWindow::showEncryption()
{
    const bool encrypted = shownFolder().isEncrypted();
    setWindowTitle(encrypted ? tr("Quillory (encrypted diary)") : tr("Quillory"));
    // The title is set even while the menu actions do not exist. Only encryptAction is tested, so
    // the three actions have to be created together before this runs.
    if (!encryptAction)
        return;
    // A diary whose passphrase was not given is neither shown nor converted.
    encryptAction->setEnabled(!encrypted && !unlockCancelled);
    decryptAction->setEnabled(encrypted);
    changeAction->setEnabled(encrypted);
}

// The result and the key must be read together: true with a null key means a plain folder, true
// with a key an encrypted one that was opened, and false a mixed folder or a cancelled question.
bool MainWindow::unlockFolder(const QString &folder, std::shared_ptr<const Passphrase> *key)
{
    // Emptied first, so that no way out leaves the caller holding the key of an earlier folder.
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
        // The canonical paths were compared, so a link or a relative spelling of the same folder
        // matches too. An empty passphraseFolder stands for the current directory.
        return true;
    }
    *key = askDiaryPassphrase(this, folder, yearTexts);
    return *key != nullptr;
}

namespace {

QString shownFolder(const QString &folder)
{
    // An empty folder means the current directory; the absolute path lets a message name a place
    // the user can find.
    return QDir::toNativeSeparators(
            QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath());
}

// Another running Quillory on the diary would go on writing the old kind
// of file beside the new ones: no conversion while one has it open.
bool refusedWhileOpenElsewhere(QWidget *parent, const QString &folder, bool openElsewhere)
{
    if (openElsewhere)
        QMessageBox::warning(parent, QObject::tr("Quillory"),
                             QObject::tr("The diary in \"%1\" is open in another Quillory on "
                                         "this computer. Close it there first. Nothing was "
                                         "changed.")
                                     .arg(shownFolder(folder)));
    // Handing the flag back lets callers join this with the save by ||, so a refused diary is not
    // saved either.
    return openElsewhere;
}

// Converts the diary in folder with its recovery copies, unless another
// running Quillory keeps one of them, and says what was converted or why
// not.
bool convertShownDiary(QWidget *parent, const QString &folder, const QString &recoveryFolder,
                       const Passphrase *from, const Passphrase *to, const PlainLists &lists)
{
    // The two keys choose the direction: a null from encrypts, a null to decrypts, and both
    // together change the passphrase. Copies in use are looked for before convertDiary runs, so
    // that refusal leaves every file untouched.
    QStringList inUse;
    const QStringList copies = recovery::copiesToConvert(recoveryFolder, folder, &inUse);
    if (!inUse.isEmpty()) {
        QMessageBox::warning(parent, QObject::tr("Quillory"),
                             QObject::tr("Another running Quillory keeps unsaved words of the "
                                         "diary in \"%1\":%2\n\nClose it first. Nothing was "
                                         "changed.")
                                     .arg(shownFolder(folder), listed(inUse)));
        return false;
    }
    QString error;
    ConversionCount count;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ConversionOutcome outcome = convertDiary(folder, from, to, &error, &count, copies, &lists);
    // Restored before any message box opens, or the wait cursor would stay over the answer
    // buttons.
    QApplication::restoreOverrideCursor();
    if (outcome != ConversionOutcome::Done) {
        QMessageBox::warning(parent, QObject::tr("Quillory"),
                             outcome == ConversionOutcome::WrongPassphrase
                                     ? QObject::tr("The passphrase is not the diary's. Nothing "
                                                   "was changed.")
                                     : error + QObject::tr("\n\nEvery file can still be read; "
                                                           "running this again completes it."));
        return false;
    }
    QString summary = count.summary();
    // The summary opens the sentence below, so its first letter is raised in place; this needs a
    // summary that is not empty.
    summary[0] = summary[0].toUpper();
    // Both values go into one arg call, which fills the places in a single pass: a "%2" within the
    // summary is not taken for a place to fill.
    QMessageBox::information(parent, QObject::tr("Quillory"),
                             QObject::tr("%1 in \"%2\".").arg(summary, shownFolder(folder))
                                     + (count.lists.isEmpty() ? QString()
                                                              : QStringLiteral("\n\n") + count.lists));
    return true;
}

} // namespace

// The steps run from harmless to lasting: refuse, save the shown view, ask, convert, and only then
// change the window's own state. Leaving at any step before the last keeps passphrase and
// passphraseFolder as they were.
void MainWindow::encryptDiary()
{
    if (passphrase) {
        QMessageBox::information(this, tr("Quillory"), tr("The diary is encrypted already."));
        return;
    }
    if (refusedWhileOpenElsewhere(this, diary.dbFolder, folderChoice.openElsewhere(diary.dbFolder))
        || !viewCycle->saveShownView(diary.dbFolder))
        return;
    // Set right after the save, so the marker is up to date even if the passphrase question is
    // cancelled.
    setUnsavedMarker();
    std::shared_ptr<const Passphrase> key =
            askNewPassphrase(this, tr("Encrypt Diary"), tr("Passphrase:"));
    if (!key)
        return;
    if (!convertShownDiary(this, diary.dbFolder, recoveryKeeper->recoveryFolder(),
                           nullptr, key.get(), {settings, userPersonalWordsPath()}))
        return;
    // The files are of the new kind from here on, so the passphrase and its folder are put in
    // place before the lists and the view are read again.
    passphrase = key;
    passphraseFolder = diary.dbFolder;
    showEncryption();
    readDiaryLists();
    viewCycle->switchView(viewCycle->currentRequest());
}

void MainWindow::decryptDiary()
{
    if (!passphrase) {
        QMessageBox::information(this, tr("Quillory"), tr("The diary is not encrypted."));
        return;
    }
    if (refusedWhileOpenElsewhere(this, diary.dbFolder, folderChoice.openElsewhere(diary.dbFolder))
        || !viewCycle->saveShownView(diary.dbFolder))
        return;
    setUnsavedMarker();
    // Anything but Yes, closing the box included, ends here with the view saved and nothing
    // converted.
    if (QMessageBox::question(this, tr("Decrypt Diary"),
                              tr("Every file of the diary will be stored as plain text again, "
                                 "readable by anyone who can read the folder. Go on?"))
        != QMessageBox::Yes)
        return;
    if (!convertShownDiary(this, diary.dbFolder, recoveryKeeper->recoveryFolder(),
                           passphrase.get(), nullptr, {settings, userPersonalWordsPath()}))
        return;
    // Dropped only after the conversion has succeeded: until then it is the key the files are read
    // with, and a failed run still needs it.
    passphrase.reset();
    passphraseFolder.clear();
    showEncryption();
    readDiaryLists();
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
    if (refusedWhileOpenElsewhere(this, diary.dbFolder, folderChoice.openElsewhere(diary.dbFolder))
        || !viewCycle->saveShownView(diary.dbFolder))
        return;
    setUnsavedMarker();
    // Whoever sits at an open window must still know the passphrase to
    // change it.
    const std::shared_ptr<const Passphrase> current =
            askCurrentPassphrase(this, tr("Change Passphrase"), diary.dbFolder);
    // Null covers both a cancelled question and a wrong passphrase, which the user has been told
    // about already, so nothing more is said.
    if (!current)
        return;
    std::shared_ptr<const Passphrase> key =
            askNewPassphrase(this, tr("Change Passphrase"), tr("New passphrase:"));
    if (!key)
        return;
    // The old key is the one typed just now, not the passphrase the window holds.
    if (!convertShownDiary(this, diary.dbFolder, recoveryKeeper->recoveryFolder(),
                           current.get(), key.get(), {settings, userPersonalWordsPath()}))
        return;
    // The diary stays encrypted in the same folder with the same text, so title, actions, lists
    // and view need no refresh; just the key is exchanged.
    passphrase = key;
}
