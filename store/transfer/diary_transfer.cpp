// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_transfer.h"

#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString inFolder(const QString &dbFolder, const QString &name)
{
    return dbFolder + getFolderSeparator(dbFolder) + name;
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path.isEmpty() ? QStringLiteral(".") : path)
                                            .absoluteFilePath());
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString first = QFileInfo(a.isEmpty() ? QStringLiteral(".") : a).canonicalFilePath();
    return !first.isEmpty()
            && first == QFileInfo(b.isEmpty() ? QStringLiteral(".") : b).canonicalFilePath();
}

// The scratch file beside the copy, so its final rename stays on one drive.
QString scratchFor(const QString &target)
{
    return QFileInfo(target).path() + QLatin1Char('/') + fileNameOf(QString(), FileKind::Scratch, 0, {});
}

// One file reached under two names (a hard link, a linked folder): removing
// the old name would take the words with it.
bool isSameFile(const QString &source, const QString &target)
{
    const fileio::FileIdentity a = fileio::identify(source);
    const fileio::FileIdentity b = fileio::identify(target);
    return a.valid && b.valid && a.device == b.device && a.inode == b.inode;
}

// What a failed transfer undoes: the copies it made, and a backup folder it
// made for them. Whatever cannot be removed is named in the error.
void removeCopies(const QStringList &made, const QString &madeFolder, QString *error)
{
    for (const QString &copy : made) {
        QString why;
        if (!fileio::removeFile(copy, &why) && fileio::exists(copy))
            *error += QStringLiteral(" The copy \"%1\" made so far stays: %2")
                              .arg(QDir::toNativeSeparators(QFileInfo(copy).absoluteFilePath()),
                                   why);
    }
    if (!madeFolder.isEmpty())
        QDir().rmdir(madeFolder); // only when empty; a folder left over harms nothing
}

} // namespace

QStringList diaryFilesIn(const QString &dbFolder)
{
    QStringList names;
    for (const int year : yearsInFolder(dbFolder))
        names << fileNameOf(QString(), FileKind::Year, year, {});
    const QString jumble = fileNameOf(QString(), FileKind::Jumble, -1, {});
    if (fileio::exists(inFolder(dbFolder, jumble)))
        names << jumble;
    // Scratch files a crashed backup left are no backups.
    const QString scratch = fileNameOf(QString(), FileKind::Scratch, 0, {});
    const QStringList backups =
            QDir(backupFolderIn(dbFolder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : backups) {
        if (!name.startsWith(scratch))
            names << backupDir + name;
    }
    return names;
}

bool diaryStaysBehind(const QString &from, const QString &to)
{
    return !sameFolder(from, to) && !yearsInFolder(from).isEmpty() && yearsInFolder(to).isEmpty();
}

bool transferDiary(const QString &from, const QString &to, TransferMode mode,
                   const QDateTime &now, TransferReport *report, QString *error)
{
    *report = TransferReport();
    // A move into the folder it comes from would find every file "there
    // already" and remove it.
    if (sameFolder(from, to)) {
        *error = QStringLiteral("Could not take the diary from \"%1\" to \"%2\": it is the same "
                                "folder.")
                         .arg(shownPath(from), shownPath(to));
        return false;
    }
    if (!fileio::makePath(to, error))
        return false;
    fileio::FolderLock fromLock;
    fileio::FolderLock toLock;
    if (!fromLock.lock(from, error) || !toLock.lock(to, error))
        return false;

    const QString stamp = QStringLiteral(".conflict-") + now.toString(QStringLiteral("yyyyMMddHHmmss"));
    QStringList made;
    QStringList sources;
    QString madeFolder;
    const auto undo = [&] {
        removeCopies(made, madeFolder, error);
        *report = TransferReport();
        return false;
    };
    for (const QString &name : diaryFilesIn(from)) {
        const QString source = inFolder(from, name);
        const QString target = inFolder(to, name);
        const QString targetFolder = QFileInfo(target).path();
        if (!fileio::isDirectory(targetFolder)) {
            if (!fileio::makePath(targetFolder, error))
                return undo();
            madeFolder = targetFolder;
        }
        if (fileio::exists(target)) {
            if (isSameFile(source, target))
                continue;
            QByteArray ours;
            QByteArray theirs;
            QString unreadable;
            if (!fileio::readAll(source, &ours, error))
                return undo();
            if (fileio::readAll(target, &theirs, &unreadable) && ours == theirs) {
                report->carried << target;
                sources << source;
                continue;
            }
        }
        // The name itself first; when a file stands there (now, or since the
        // look above), a conflict copy beside it.
        const auto nameFor = [&](int n) {
            if (n == 1)
                return target;
            return target + stamp + (n == 2 ? QString() : QLatin1Char('-') + QString::number(n - 1));
        };
        QString copy;
        if (!fileio::copyToNewFile(source, nameFor, scratchFor(target), &copy, error))
            return undo();
        made << copy;
        sources << source;
        if (copy == target)
            report->carried << target;
        else
            report->keptBeside << copy;
    }

    if (mode == TransferMode::Copy)
        return true;
    // Every copy is complete and flushed: only now do the old files go. One
    // that stays is a spare copy; the diary is whole in the new folder.
    for (const QString &source : std::as_const(sources)) {
        QString why;
        if (!fileio::removeFile(source, &why) && fileio::exists(source))
            report->notRemoved << why;
    }
    const QString oldBackups = backupFolderIn(from);
    if (fileio::isDirectory(oldBackups)
        && QDir(oldBackups).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                    | QDir::System)
        && !QDir().rmdir(oldBackups))
        report->notRemoved << QStringLiteral("Could not remove the empty folder \"%1\".")
                                      .arg(shownPath(oldBackups));
    return true;
}
