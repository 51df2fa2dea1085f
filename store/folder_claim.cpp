#include "folder_claim.h"

#include "file_io.h"
#include "file_platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <optional>

namespace {

// The user this process runs as. Qt Core does not say; Linux's /proc does
// (the diary's export reads the umask there too). Without it no mark is
// believed.
std::optional<quint32> effectiveUser()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // "Uid:" real, effective, saved and file-system user.
        if (line.startsWith("Uid:")) {
            const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
            bool isNumber = false;
            const quint32 id = ids.value(1).toUInt(&isNumber);
            return isNumber ? std::optional<quint32>(id) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace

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
    static const std::optional<quint32> user = effectiveUser();
    fileplatform::Status status;
    return user && !markFolder.isEmpty() && fileplatform::status(markFolder, &status)
            && status.directory && status.owner == *user && (status.permissions & 022) == 0;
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
