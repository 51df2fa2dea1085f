// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "file_io.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

class QFileSystemWatcher;
class QTimer;

// Watches the files a window shows, and the folder they are in, for changes
// made by other programs: a sync tool bringing the diary from another
// computer, an editor. Sync tools replace a file by renaming a new one over
// it, which ends the watch on the old file, so the folder is watched too and
// each file's watch is made again after every change. Changes come in
// bursts (a write, a rename, the sync tool's own files); they are reported
// once the burst has settled. A file counts as changed when its identity is
// not that of the version the window holds, so the window's own saves, which
// it tells the follower of, are no change.
class FileFollower : public QObject
{
    Q_OBJECT

public:
    explicit FileFollower(QObject *parent = nullptr);

    // How long a burst of changes must be quiet before it is reported, and
    // the longest a report waits while changes go on.
    static constexpr int settleMs = 300;
    static constexpr int longestWaitMs = 900;

    using HeldIdentity = std::function<fileio::FileIdentity(const QString &path)>;
    // Follows files (absolute paths, existing or not) in folder; held gives
    // the identity of the version of each that the window holds now. Called
    // again after each load or save of the window's.
    void follow(const QString &folder, const QStringList &files, const HeldIdentity &held);
    void stop();

    QStringList followedFiles() const { return files; }

signals:
    // The followed files whose version on disk is not the one held, after a
    // burst of changes settled.
    void filesChanged(const QStringList &changed);
    // Something in the folder changed (any file in it): after the same
    // settling, before filesChanged.
    void folderChanged();

private:
    void noticeChange();
    void settle();
    void watchFiles();

    QFileSystemWatcher *watcher;
    QTimer *timer;
    QElapsedTimer waiting;
    QString folder;
    QStringList files;
    QHash<QString, fileio::FileIdentity> held;
};
