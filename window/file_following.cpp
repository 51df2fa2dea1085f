// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of following its files: another program (a sync tool
// bringing the diary from another computer) changed the shown file, the
// jumble or the folder under a running window. Nothing here writes a file.

#include "main_window.h"

#include "conflict_merge.h"
#include "day_merge.h"
#include "diary_encryption.h"
#include "diary_folder.h"
#include "disk_change_note.h"
#include "file_follower.h"
#include "search_panel.h"
#include "view_cycle.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

void MainWindow::createFileFollower(QVBoxLayout *column)
{
    diskNote = new DiskChangeNote(this);
    column->addWidget(diskNote);
    fileFollower = new FileFollower(this);
    connect(fileFollower, &FileFollower::folderChanged, this, &MainWindow::checkFolderKind);
    // A sync tool's conflict copy that arrives while the window is open is
    // named at once, as one found at start is.
    connect(fileFollower, &FileFollower::folderChanged, this, [this] {
        if (!unlockCancelled)
            conflictNotice->showCopiesIn(shownFolder());
    });
    connect(fileFollower, &FileFollower::filesChanged, this, &MainWindow::showChangedFiles);
    // After a load or a save the window holds the files' versions as they
    // are now: its own writes are no change to follow.
    const auto followNow = [this] {
        diskNote->setFileChange(QString());
        followShownFiles();
    };
    connect(viewCycle, &ViewCycle::viewShown, this, followNow);
    connect(viewCycle, &ViewCycle::saved, this, followNow);
    // A save that merged words written elsewhere shows the file as merged,
    // once the save's own work is done, and says where the words went.
    connect(viewCycle, &ViewCycle::mergedOnSave, this, [this](const QList<QDate> &days) {
        QTimer::singleShot(0, this, [this, days] {
            QString error;
            viewCycle->rereadShownView(&error);
            diskNote->setFileChange(
                    days.isEmpty() ? tr("Merged with changes made elsewhere.")
                                   : mergedDaysNote(days));
        });
    });
}

void MainWindow::followShownFiles()
{
    const DiaryFolder folder = shownFolder();
    fileFollower->follow(folder.absolutePath(),
                         {absolute(folder.yearFilePath(diary.prevDate.year())),
                          absolute(folder.jumblePath())},
                         [folder](const QString &path) { return folder.heldIdentity(path); });
}

// Saves refuse a folder of the other kind already; the note says so as soon
// as it is seen, before any typing is lost to a refused save.
void MainWindow::checkFolderKind()
{
    const bool encrypted = shownFolder().isEncrypted();
    if (refusalForChangedKind(diary.dbFolder, encrypted).isEmpty()) {
        diskNote->setKindChange(QString());
        return;
    }
    const QString folder = QDir::toNativeSeparators(shownFolder().absolutePath());
    diskNote->setKindChange(
            encrypted ? tr("Another program decrypted the diary in \"%1\" while it was open "
                           "here. Nothing more can be saved from this window, so that no "
                           "encrypted file is written beside the plain ones. Your words stay "
                           "here: copy them, close Quillory and open the diary again.")
                                .arg(folder)
                      : tr("Another program encrypted the diary in \"%1\" while it was open "
                           "here. Nothing more can be saved from this window, so that no plain "
                           "copy of your words is written beside the encrypted files. Your words "
                           "stay here: copy them, close Quillory and open the diary again with "
                           "its passphrase.")
                                .arg(folder));
}

void MainWindow::showChangedFiles(const QStringList &files)
{
    if (unlockCancelled || diskNote->holdsKindChange())
        return;
    const DiaryFolder folder = shownFolder();
    const QString shownFile = absolute(folder.viewFileOf(shownView(diary), diary.prevDate).path);
    if (files.contains(shownFile)) {
        QString error;
        switch (viewCycle->rereadShownView(&error)) {
        case ViewCycle::Reread::Same:
        case ViewCycle::Reread::Shown:
            diskNote->setFileChange(QString());
            break;
        case ViewCycle::Reread::KeptEdits:
            diskNote->setFileChange(
                    tr("\"%1\" was changed on disk by another program while you were typing "
                       "here. Your words stay as they are; when you save, they are merged "
                       "with the file's new version day by day.")
                            .arg(QFileInfo(shownFile).fileName()));
            break;
        case ViewCycle::Reread::Unreadable:
            // Perhaps caught in the middle of a write: the next change
            // tries again.
            diskNote->setFileChange(
                    tr("The shown file was changed on disk by another program, but could not "
                       "be read again: %1 The text shown is as it was.")
                            .arg(error));
            return;
        }
    }
    // The todo count and the panels follow, as after a save; read only when
    // the year file can be read, so no question comes up for a file caught
    // in the middle of a write.
    QString yearText;
    QString error;
    const QString yearFile = folder.yearFilePath(diary.prevDate.year());
    if (fileio::identify(yearFile).valid && folder.readText(yearFile, &yearText, &error))
        getDoneStatus(diary.prevDate);
    followShownDay();
    if (searchPanel && searchPanel->isVisible() && !searchPanel->queryField()->text().isEmpty())
        searchPanel->scheduleSearch();
    followShownFiles();
}
