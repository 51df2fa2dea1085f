#include "folder_claim.h"

#include "file_io.h"
#include "file_platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

FolderClaim::FolderClaim(const QString &markFolder) : markFolder(markFolder) { }

FolderClaim::~FolderClaim() = default;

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
    if (mark && mark->fileName() == markOf(dbFolder))
        return false;
    if (!markFolderIsPrivate())
        return false;
    QLockFile probe(markOf(dbFolder));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

bool FolderClaim::claim(const QString &dbFolder)
{
    const QString name = markOf(dbFolder);
    if (mark && mark->fileName() == name)
        return true;
    mark.reset();
    // A mark that cannot be written (no private folder for it) only costs
    // the warning; the diary works as before.
    QString ignored;
    if (markFolder.isEmpty() || !fileio::makePath(markFolder, &ignored) || !markFolderIsPrivate())
        return true;
    auto next = std::make_unique<QLockFile>(name);
    // A mark is never stale by its age, however long the program runs; one
    // left by a program that is gone is taken over, since QLockFile checks
    // whether its process still runs.
    next->setStaleLockTime(0);
    if (next->tryLock(0)) {
        // QLockFile makes the mark as the umask says; in a private folder
        // that only matters to the rule that the program's files are 0600.
        QFile(name).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        mark = std::move(next);
        return true;
    }
    return next->error() != QLockFile::LockFailedError;
}
