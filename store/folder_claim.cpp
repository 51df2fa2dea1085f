#include "folder_claim.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

FolderClaim::FolderClaim(const QString &markFolder) : markFolder(markFolder) { }

FolderClaim::~FolderClaim() = default;

QString FolderClaim::defaultMarkFolder()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return runtime + QStringLiteral("/quillory");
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

bool FolderClaim::openElsewhere(const QString &dbFolder) const
{
    if (mark && mark->fileName() == markOf(dbFolder))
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
    // A mark that cannot be written (no runtime folder) only costs the
    // warning; the diary works as before.
    QDir().mkpath(markFolder);
    auto next = std::make_unique<QLockFile>(name);
    // A mark is never stale by its age, however long the program runs; one
    // left by a program that is gone is taken over, since QLockFile checks
    // whether its process still runs.
    next->setStaleLockTime(0);
    if (next->tryLock(0)) {
        mark = std::move(next);
        return true;
    }
    return next->error() != QLockFile::LockFailedError;
}
