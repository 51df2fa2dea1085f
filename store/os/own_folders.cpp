// SPDX-License-Identifier: GPL-3.0-or-later
#include "own_folders.h"

#include "file_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace ownfolders {
namespace {

// Read, write and execute for group and others. A mode of 0750 gives 050 here and is mended; 0700
// gives 0 and is left alone.
constexpr quint32 othersPermissions = 077;

// Turns the owner's three mode bits into Qt's flags and drops the rest, so 0640 becomes read and
// write for the owner alone.
QFileDevice::Permissions ownerPart(quint32 mode)
{
    QFileDevice::Permissions permissions;
    if (mode & 0400)
        permissions |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200)
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0100)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    return permissions;
}

void addError(QString *error, const QString &text)
{
    *error += (error->isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

bool keepPathPrivate(const QString &path, QString *error)
{
    fileplatform::Status status;
    // A link is left as it is, and a path without a status, such as a file that has just vanished,
    // counts as kept.
    if (fileplatform::isSymbolicLink(path) || !fileplatform::status(path, &status))
        return true;
    bool kept = true;
    // The folder is closed to others before its contents are walked. A failure here is noted, but
    // the walk still goes on.
    if (status.permissions & othersPermissions) {
        QFile file(path);
        if (!file.setPermissions(ownerPart(status.permissions))) {
            addError(error, QStringLiteral("Could not make \"%1\" readable by its owner only: %2.")
                                    .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                                         file.errorString()));
            kept = false;
        }
    }
    if (status.directory) {
        const QStringList names = QDir(path).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The recursive call stands before "&& kept", so one failure does not keep the remaining
        // entries from being mended.
        for (const QString &name : names)
            kept = keepPathPrivate(path + QLatin1Char('/') + name, error) && kept;
    }
    return kept;
}

} // namespace

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

QString cacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

bool keepPrivate(const QString &folder, QString *error)
{
    // The folder itself may be a link the user made to another place; what
    // it holds is never followed out of it.
    const QString real = QFileInfo(folder).canonicalFilePath();
    // The canonical path is empty when the folder does not exist, which counts as success.
    return real.isEmpty() || keepPathPrivate(real, error);
}

bool keepOwnFoldersPrivate(QString *error)
{
    const bool data = keepPrivate(dataFolder(), error);
    // The first result is stored rather than chained, so the cache folder is handled even when the
    // data folder failed.
    return keepPrivate(cacheFolder(), error) && data;
}

} // namespace ownfolders
