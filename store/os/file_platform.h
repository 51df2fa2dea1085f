// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// The operating system's file calls, as the file layer uses them. Every
// function reports failure by its result and leaves the reason in
// lastError(); nothing here decides what a failure means for the diary.
// Its POSIX implementation is file_platform_posix.cpp; another platform needs
// another implementation of this header, and of the two other small POSIX
// files: the core-dump limit (process_limits_posix.cpp) and the signals
// (window/unix_signals.cpp).
namespace fileplatform {

using Handle = int;
constexpr Handle noHandle = -1;

struct Status
{
    bool regular = false;
    bool directory = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint32 owner = 0;
    quint32 group = 0;
    quint32 permissions = 0;
};

// The user this process acts as.
quint32 effectiveUser();

int lastError();
void setLastError(int error);
QString errorText(int error);

bool status(const QString &path, Status *status);
bool statusOf(Handle handle, Status *status);
bool isSymbolicLink(const QString &path);
// A regular file, not reached through a link, that belongs to this process's
// user.
bool isOwnRegularFile(const QString &path);
// Whether a symbolic link at path may be followed: the link belongs to this
// process's user and stands in a folder that no one else can change (owned
// by the user or by root, writable by neither others nor a group other than
// the user's own). Anyone who can write to the folder could put a link there
// that points at any of the user's files.
bool isTrustedLink(const QString &path);

// What fileio::filesBelow lists: found(path, isLink) is called for each.
void filesBelow(const QString &folder, const std::function<void(QString path, bool link)> &found);

// Opens for reading without ever waiting: a FIFO or device opens at once,
// and the caller refuses it by its status. A symbolic link at path is
// followed only when followLink says so.
Handle openForReading(const QString &path, bool followLink = true);
// The same for a caller that reads regular files only, and refuses anything
// else by its status: the handle stays non-blocking, which a regular file
// ignores. Opening a link that is not to be followed fails with ELOOP.
Handle openRegularForReading(const QString &path, bool followLink);
// Creates a file that must not exist yet, with the given permissions
// (unaffected by the process's umask).
Handle createNew(const QString &path, quint32 permissions);
Handle openFolder(const QString &path);

// Bytes read or written, or -1; an interrupted call is repeated.
qint64 readSome(Handle handle, char *data, qint64 size);
// Asks the system to back the whole 2 MiB stretches of fresh memory that a
// big file is about to be read into with large pages: filling it then takes
// a handful of page faults instead of thousands. Only advice; where the
// system has no such pages nothing changes.
void adviseLargePages(char *data, qint64 size);
qint64 writeSome(Handle handle, const char *data, qint64 size);
// Asks the system to start writing the given stretch of a file to the disk
// now, without waiting for it, so that a later flush has less left to wait
// for. Only advice; where the system has no such call nothing changes.
void startWritingBack(Handle handle, qint64 offset, qint64 size);
bool flush(Handle handle);
bool close(Handle handle);

// Replaces to with from in one step.
bool rename(const QString &from, const QString &to);
// Gives from the name to in one step, but only when nothing at all stands at
// to, not even a dangling link; fails with EEXIST otherwise.
bool renameToNew(const QString &from, const QString &to);
bool remove(const QString &path);
// Creates one folder with the given permissions (unaffected by the umask).
bool makeFolder(const QString &path, quint32 permissions);
// Whether this process may write to the existing file.
bool canWrite(const QString &path);
// Gives the file another owner and group; only root may give a file away,
// and only a member of a group may give a file to it.
bool changeOwner(Handle handle, quint32 owner, quint32 group);
bool setPermissions(Handle handle, quint32 permissions);

// Waits at most timeoutMs for the exclusive lock of the folder's handle; it
// is released by close(), and by the system when the process ends.
bool lockExclusive(Handle folder, int timeoutMs);

} // namespace fileplatform
