// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_follower.h"

#include <QFileSystemWatcher>
#include <QTimer>

namespace {

// A file that is not there is the same as when it was not there before.
bool sameVersion(const fileio::FileIdentity &a, const fileio::FileIdentity &b)
{
    return a.valid ? a == b : !b.valid;
}

} // namespace

FileFollower::FileFollower(QObject *parent)
    : QObject(parent), watcher(new QFileSystemWatcher(this)), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    timer->setInterval(settleMs);
    connect(timer, &QTimer::timeout, this, &FileFollower::settle);
    connect(watcher, &QFileSystemWatcher::fileChanged, this, &FileFollower::noticeChange);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &FileFollower::noticeChange);
}

void FileFollower::follow(const QString &newFolder, const QStringList &newFiles,
                          const HeldIdentity &heldIdentity)
{
    held.clear();
    for (const QString &file : newFiles)
        held.insert(file, heldIdentity(file));
    if (newFolder != folder || newFiles != files) {
        stop();
        folder = newFolder;
        files = newFiles;
    }
    // A folder or file that is not there yet gets its watch once a save
    // of the window's made it, which comes back here.
    if (!watcher->directories().contains(folder))
        watcher->addPath(folder);
    const QStringList watched = watcher->files();
    for (const QString &file : std::as_const(files)) {
        if (!watched.contains(file) && held.value(file).valid)
            watcher->addPath(file);
    }
}

void FileFollower::stop()
{
    timer->stop();
    if (!watcher->files().isEmpty())
        watcher->removePaths(watcher->files());
    if (!watcher->directories().isEmpty())
        watcher->removePaths(watcher->directories());
    folder.clear();
    files.clear();
}

// A watch follows the file it was made on, not its name: after a rename
// over the name, or a file that arrived under it, the name is watched anew.
void FileFollower::watchFiles()
{
    const QStringList watched = watcher->files();
    if (!watched.isEmpty())
        watcher->removePaths(watched);
    for (const QString &file : std::as_const(files)) {
        if (fileio::identify(file).valid)
            watcher->addPath(file);
    }
}

void FileFollower::noticeChange()
{
    if (!timer->isActive())
        waiting.start();
    // Each further change of a burst waits again, but not for ever.
    if (!timer->isActive() || waiting.elapsed() + settleMs <= longestWaitMs)
        timer->start();
}

void FileFollower::settle()
{
    if (folder.isEmpty())
        return;
    watchFiles();
    emit folderChanged();
    QStringList changed;
    for (const QString &file : std::as_const(files)) {
        if (!sameVersion(fileio::identify(file), held.value(file)))
            changed << file;
    }
    if (!changed.isEmpty())
        emit filesChanged(changed);
}
