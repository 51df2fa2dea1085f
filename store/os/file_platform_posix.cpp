// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_platform.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileplatform {
namespace {

// Carries out the file layer's operations with Linux and POSIX calls. Paths arrive as QString and
// become the system's byte form just before a call; handles are plain file descriptors, which the
// caller who receives one must close. Opening by path runs through one routine that repeats
// interrupted calls, and both ways of asking for a status end in one routine that fills Status.
// The reason for a failure travels only in errno, so a caller has to read lastError() before its
// next call, and createNew() puts errno back after its own clean-up.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

void fill(const struct stat &st, Status *status)
{
    status->regular = S_ISREG(st.st_mode);
    status->directory = S_ISDIR(st.st_mode);
    status->device = quint64(st.st_dev);
    status->inode = quint64(st.st_ino);
    status->size = qint64(st.st_size);
    // The cast comes first so that the product is computed in 64 bits: 2 s and 5 ns give
    // 2000000005.
    status->modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status->changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    status->owner = st.st_uid;
    status->group = st.st_gid;
    // Drops the file type but keeps the set-ID and sticky bits: a mode of 0100644 becomes 0644.
    status->permissions = st.st_mode & 07777;
}

Handle openRepeating(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

quint32 effectiveUser()
{
    return ::geteuid();
}

int lastError()
{
    return errno;
}

void setLastError(int error)
{
    errno = error;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool status(const QString &path, Status *status)
{
    struct stat st;
    // Follows links, so the status is that of the target; a dangling link returns false and leaves
    // *status untouched.
    if (::stat(encoded(path).constData(), &st) != 0)
        return false;
    fill(st, status);
    return true;
}

bool statusOf(Handle handle, Status *status)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return false;
    fill(st, status);
    return true;
}

bool isSymbolicLink(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isOwnRegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid();
}

bool isTrustedLink(const QString &path)
{
    const QByteArray name = encoded(path);
    struct stat link;
    if (::lstat(name.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    const uid_t user = ::geteuid();
    if (link.st_uid != user)
        return false;
    const int slash = name.lastIndexOf('/');
    // "notes" gives ".", "/notes" gives "/", and "/home/a/notes" gives "/home/a". The root needs
    // its own case because left(0) would yield an empty name, which stat() refuses.
    const QByteArray folderName = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/")
                                                                          : name.left(slash);
    struct stat folder;
    if (::stat(folderName.constData(), &folder) != 0)
        return false;
    if (folder.st_uid != user && folder.st_uid != 0)
        return false;
    if (folder.st_mode & S_IWOTH)
        return false;
    // Folder mode 0755 passes with any group, 0775 only when the folder's group is the process's
    // effective group.
    return !(folder.st_mode & S_IWGRP) || folder.st_gid == ::getegid();
}

Handle openRegularForReading(const QString &path, bool followLink)
{
    // O_NOFOLLOW concerns only the last part of the path; links among the folders before it are
    // still followed.
    return openRepeating(encoded(path), O_RDONLY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
}

Handle openForReading(const QString &path, bool followLink)
{
    const Handle fd = openRegularForReading(path, followLink);
    if (fd >= 0) {
        // Regular files ignore the flag; it is dropped so reads behave as usual.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

namespace {

using Found = std::function<void(QString path, bool link)>;

// Takes over the descriptor: closedir() closes it at the end, and it is closed by hand if
// fdopendir() fails. prefix must end in a slash, since names are appended to it directly.
void filesBelowIn(int folder, const QString &prefix, const Found &found)
{
    DIR *listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    // Subfolders wait here until the listing is read through, so a folder's own files are reported
    // before those further down.
    QStringList folders;
    while (const dirent *entry = ::readdir(listing)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        struct stat st;
        // Some file systems do not fill in the type. Whatever is then neither folder nor link
        // counts as DT_REG, which here only means "list it".
        if (type == DT_UNKNOWN) {
            if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_DIR) {
            folders << QFile::decodeName(name);
            continue;
        }
        // A link to a folder is neither listed nor followed.
        if (type == DT_LNK && ::fstatat(folder, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            continue;
        // Made in one piece: a name in ASCII needs no decoding of its own.
        const size_t length = std::strlen(name);
        QString path;
        path.reserve(prefix.size() + qsizetype(length));
        path += prefix;
        if (std::all_of(name, name + length, [](char c) { return uchar(c) < 0x80; }))
            path += QLatin1StringView(name, qsizetype(length));
        else
            path += QFile::decodeName(name);
        // A dangling link still arrives here, with link set to true, because the check above drops
        // only links whose target is a folder.
        found(std::move(path), type == DT_LNK);
    }
    for (const QString &name : folders) {
        // Opened relative to the parent's descriptor, so renaming a folder higher up does not
        // divert the walk. O_NOFOLLOW refuses an entry that was swapped for a link after it was
        // read; a folder that cannot be opened is skipped.
        const int below = ::openat(folder, encoded(name).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0)
            filesBelowIn(below, prefix + name + QLatin1Char('/'), found);
    }
    ::closedir(listing);
}

} // namespace

void filesBelow(const QString &folder, const Found &found)
{
    const Handle opened = openFolder(folder);
    if (opened < 0)
        return;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    filesBelowIn(opened, prefix, found);
}

Handle createNew(const QString &path, quint32 permissions)
{
    const Handle fd = openRepeating(encoded(path), O_WRONLY | O_CREAT | O_EXCL, permissions);
    // The umask may have taken bits away; the file gets exactly what was asked.
    if (fd >= 0 && ::fchmod(fd, permissions) != 0) {
        // close() and unlink() may overwrite errno, and the caller needs the reason fchmod()
        // failed. The file is removed so that its name is free for another try.
        const int saved = errno;
        ::close(fd);
        ::unlink(encoded(path).constData());
        errno = saved;
        return noHandle;
    }
    return fd;
}

Handle openFolder(const QString &path)
{
    return openRepeating(encoded(path), O_RDONLY | O_DIRECTORY);
}

qint64 readSome(Handle handle, char *data, qint64 size)
{
    ssize_t n;
    do {
        // May return fewer bytes than asked for, and 0 at the end of the file, so a caller wanting
        // everything has to loop.
        n = ::read(handle, data, size_t(size));
    } while (n < 0 && errno == EINTR);
    return n;
}

qint64 writeSome(Handle handle, const char *data, qint64 size)
{
    ssize_t n;
    do {
        n = ::write(handle, data, size_t(size));
    } while (n < 0 && errno == EINTR);
    return n;
}

void startWritingBack(Handle handle, qint64 offset, qint64 size)
{
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(handle, offset, size, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(handle);
    Q_UNUSED(offset);
    Q_UNUSED(size);
#endif
}

bool flush(Handle handle)
{
    // Works on a folder's handle too, which is how a new or renamed entry in that folder gets to
    // the disk.
    return ::fsync(handle) == 0;
}

bool close(Handle handle)
{
    // Not repeated on EINTR, unlike reads and writes: Linux has already released the descriptor by
    // then, and a second close could hit one that another thread has just been given.
    return ::close(handle) == 0;
}

bool rename(const QString &from, const QString &to)
{
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0;
}

bool renameToNew(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return true;
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call;
    // other errors, such as EEXIST, are final. link() also fails with EEXIST at a taken name, so
    // callers see the same error either way.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: a hard link is made only
    // at a free name, too.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

bool remove(const QString &path)
{
    return ::unlink(encoded(path).constData()) == 0;
}

bool makeFolder(const QString &path, quint32 permissions)
{
    if (::mkdir(encoded(path).constData(), permissions) != 0)
        return false;
    // Only the bits the umask took away are added back; a failure here
    // leaves a folder that is merely more open than asked.
    const int saved = errno;
    ::chmod(encoded(path).constData(), permissions);
    // The folder exists by now, so an ignored chmod() failure must not show up in lastError().
    errno = saved;
    return true;
}

bool canWrite(const QString &path)
{
    // AT_EACCESS asks for the effective user, as a real open would; the default would check the
    // real user.
    return ::faccessat(AT_FDCWD, encoded(path).constData(), W_OK, AT_EACCESS) == 0;
}

bool changeOwner(Handle handle, quint32 owner, quint32 group)
{
    return ::fchown(handle, owner, group) == 0;
}

bool setPermissions(Handle handle, quint32 permissions)
{
    return ::fchmod(handle, permissions) == 0;
}

bool lockExclusive(Handle folder, int timeoutMs)
{
    // Tries, then sleeps 10 ms: a timeout of 20 gives tries at 0, 10 and 20 ms, a timeout of 0 a
    // single try without sleeping.
    for (int waited = 0;; waited += 10) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waited >= timeoutMs) {
            // The last try may have ended in EINTR. A timeout is reported as EWOULDBLOCK, which
            // FolderClaim::lockMark() reads as held by another program.
            errno = EWOULDBLOCK;
            return false;
        }
        QThread::msleep(10);
    }
}

void adviseLargePages(char *data, qint64 size)
{
#ifdef MADV_HUGEPAGE
    constexpr quintptr largePage = quintptr(2) << 20;
    // The start is rounded up and the end down, so the advice never touches neighbouring memory.
    // For 6 MiB of data at address 3 MiB it covers 4 to 8 MiB; for 1 MiB there, begin equals end
    // and no call is made.
    const quintptr begin = (quintptr(data) + largePage - 1) & ~(largePage - 1);
    const quintptr end = (quintptr(data) + quintptr(size)) & ~(largePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), size_t(end - begin), MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace fileplatform
