// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_transfer.h"

#include "diary_lists.h"
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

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

// Whether the files at a and b hold the same bytes now; false with error
// set when either cannot be read. Compared whole, as read, rather than by a
// fingerprint: a SHA-256 of the bytes takes several times longer than
// reading them again.
bool holdTheSame(const QString &a, const QString &b, bool *same, QString *error)
{
    QByteArray first;
    QByteArray second;
    if (!fileio::readAll(a, &first, error) || !fileio::readAll(b, &second, error))
        return false;
    *same = first == second;
    return true;
}

// One old file and the file in the new folder that holds its words.
struct Carried
{
    QString source;
    QString copy;
};

// Whether every old file still holds what its copy holds. A program that
// wrote to one while the diary was copied (a sync client, an editor) wrote
// words the copy lacks, and removing the old file would lose them. error
// names each such file, or the one that could not be read again.
bool unchangedSinceCopied(const std::vector<Carried> &carried, QString *error)
{
    QStringList changed;
    for (const Carried &file : carried) {
        bool same = false;
        if (!holdTheSame(file.copy, file.source, &same, error))
            return false;
        if (!same)
            changed << QStringLiteral("\"%1\"").arg(shownPath(file.source));
    }
    if (changed.isEmpty())
        return true;
    *error = QStringLiteral("Could not move %1: another program wrote to it while the diary "
                            "was being moved, so the copy lacks its new words. No file of the "
                            "old folder was removed; move the diary again.")
                     .arg(changed.join(QStringLiteral(", ")));
    return false;
}

// Removes an old file whose copy was checked, unless it changed since: it is
// first taken from its name, so that a program writing to the name now
// finds no file, or makes a new one, rather than writing into one that is
// about to go; then it is checked once more and removed, or given its name
// back. False, with why, when it stays; changed tells whether it stays for
// holding words the copy lacks.
bool removeCarried(const Carried &file, QString *why, bool *changed)
{
    *changed = false;
    // A rename may report failure after it took effect.
    const auto rename = [](const QString &from, const QString &to, QString *failure) {
        return fileio::renameToFreeName(from, to, failure)
                || (!fileio::exists(from) && fileio::exists(to));
    };
    const QString away = file.source + QStringLiteral(".being-moved");
    if (!rename(file.source, away, why))
        return false;
    bool same = false;
    const bool read = holdTheSame(file.copy, away, &same, why);
    if (read && same && (fileio::removeFile(away, why) || !fileio::exists(away)))
        return true;
    *changed = read && !same;
    QString stays;
    if (!rename(away, file.source, &stays))
        *why += QStringLiteral(" It stays as \"%1\": %2").arg(shownPath(away), stays);
    return false;
}

// A link where the backups go would take them wherever it points, as a link
// in a file's place would take the file; neither is written through.
bool refuseLinkedFolder(const QString &folder, QString *error)
{
    if (!fileio::isSymbolicLink(folder))
        return false;
    *error = QStringLiteral("Could not take the diary to \"%1\": it is a symbolic link, and the "
                            "diary's files are not written through one. Put a folder in its "
                            "place, or remove it.")
                     .arg(shownPath(folder));
    return true;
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
    // An encrypted diary's own lists go with its year files.
    for (const QString &name : diaryListFileNames()) {
        if (fileio::exists(inFolder(dbFolder, name)))
            names << name;
    }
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
    std::vector<Carried> carried;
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
        // The new folder itself may be reached through a link the user chose.
        if (name.contains(QLatin1Char('/')) && refuseLinkedFolder(targetFolder, error))
            return undo();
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
                carried.push_back({source, target});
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
        carried.push_back({source, copy});
        if (copy == target)
            report->carried << target;
        else
            report->keptBeside << copy;
    }

    if (mode == TransferMode::Copy)
        return true;
    // Every copy is complete and flushed: only now do the old files go, and
    // only when none changed since it was copied. One that stays is a spare
    // copy; the diary is whole in the new folder.
    if (!unchangedSinceCopied(carried, error))
        return undo();
    for (const Carried &file : std::as_const(carried)) {
        QString why;
        bool changed = false;
        if (removeCarried(file, &why, &changed))
            continue;
        if (changed)
            report->changedSinceCopied << file.source;
        else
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
