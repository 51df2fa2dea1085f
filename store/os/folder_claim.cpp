// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_claim.h"

#include "file_io.h"
#include "file_platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

FolderClaim::FolderClaim(const QString &markFolder) : markFolder(markFolder) { }

FolderClaim::~FolderClaim()
{
    release();
}

QString FolderClaim::defaultMarkFolder()
{
    return markFolderIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                        QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}

QString FolderClaim::markFolderIn(const QString &runtimeFolder, const QString &cacheFolder)
{
    if (!runtimeFolder.isEmpty())
        return runtimeFolder + QStringLiteral("/quillory");
    if (!cacheFolder.isEmpty())
        return cacheFolder + QStringLiteral("/open-folders");
    return QString();
}

QString FolderClaim::markOf(const QString &dbFolder) const
{
    const QString absolute = QFileInfo(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder)
                                     .absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(absolute).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                    .toHex()
                                    .left(32);
    return markFolder + QStringLiteral("/open-") + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

bool FolderClaim::markFolderIsPrivate() const
{
    fileplatform::Status status;
    return !markFolder.isEmpty() && fileplatform::status(markFolder, &status) && status.directory
            && status.owner == fileplatform::effectiveUser() && (status.permissions & 022) == 0;
}

bool FolderClaim::openElsewhere(const QString &dbFolder) const
{
    const QString name = markOf(dbFolder);
    if (markHandle != fileplatform::noHandle && markName == name)
        return false;
    // No mark, no program that holds it; the probe makes none.
    if (!markFolderIsPrivate() || !fileio::exists(name))
        return false;
    bool heldElsewhere = false;
    const fileplatform::Handle probe = lockMark(name, &heldElsewhere);
    fileplatform::close(probe);
    return heldElsewhere;
}

bool FolderClaim::claim(const QString &dbFolder)
{
    const QString name = markOf(dbFolder);
    if (markHandle != fileplatform::noHandle && markName == name)
        return true;
    release();
    // A mark that cannot be written (no private folder for it) only costs
    // the warning; the diary works as before.
    QString ignored;
    if (markFolder.isEmpty() || !fileio::makePath(markFolder, &ignored) || !markFolderIsPrivate())
        return true;
    bool heldElsewhere = false;
    markHandle = lockMark(name, &heldElsewhere);
    if (markHandle != fileplatform::noHandle)
        markName = name;
    return !heldElsewhere;
}

// The same kind of lock as a save's and a recovery copy's: the system lets
// go of it when its process ends, however it ends, so a mark left by a
// program that died is simply taken over. Not a step of the file layer's
// test seam: the mark is no fault of any file being saved.
fileplatform::Handle FolderClaim::lockMark(const QString &name, bool *heldElsewhere)
{
    *heldElsewhere = false;
    fileplatform::Handle handle = fileplatform::createNew(name, fileio::privateFilePermissions);
    if (handle == fileplatform::noHandle)
        handle = fileplatform::openForReading(name, false);
    if (handle == fileplatform::noHandle)
        return handle;
    if (!fileplatform::lockExclusive(handle, 0)) {
        *heldElsewhere = fileplatform::lastError() == EWOULDBLOCK;
        fileplatform::close(handle);
        return fileplatform::noHandle;
    }
    return handle;
}

void FolderClaim::release()
{
    if (markHandle == fileplatform::noHandle)
        return;
    fileplatform::remove(markName);
    fileplatform::close(markHandle);
    markHandle = fileplatform::noHandle;
    markName.clear();
}
