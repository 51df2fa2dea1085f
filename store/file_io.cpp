/*
 * Reads, replaces, copies, removes and locks files through POSIX calls, and words each reported
 * failure from errno. A replacement is written to a scratch file, flushed, closed and renamed over
 * the target, so a failure before the rename leaves the old file as it was. Steps such as open,
 * write, flush and rename first ask nextStep, which counts them in one shared plan and can make a
 * chosen one fail for a test. Since errno carries the reason, cleaning up after a failure has to
 * save and restore it. A FileIdentity records the state of a file on disk, so that a later change
 * can be noticed.
 */
#include "file_io.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {
namespace {

// A step of 0 means no fault is planned. taken counts in either case, which is what stepsTaken
// reports.
struct FaultPlan
{
    int step = 0;
    int error = 0;
    FaultMode mode = FaultMode::Once;
    int taken = 0;
};

FaultPlan &plan()
{
    static FaultPlan faults;
    return faults;
}

// Short matters to writeAll alone. Other callers only compare with Fail, so a short write planned
// for one of their steps lets that step run as usual.
enum class Verdict { Go, Fail, Short };

// Counts one file-system step and says whether the test seam wants it to fail.
Verdict nextStep()
{
    // The count goes up before the test, so steps are numbered from 1. With step 3, Once fails the
    // third step only, Persistent fails the third and all later ones, and Crash ends the process
    // at the third.
    FaultPlan &p = plan();
    ++p.taken;
    if (p.step <= 0 || p.taken < p.step)
        return Verdict::Go;
    switch (p.mode) {
    case FaultMode::Crash:
        // _exit runs no destructors or exit handlers, so the disk is left as a killed process
        // would leave it.
        if (p.taken == p.step)
            ::_exit(77);
        return Verdict::Go;
    case FaultMode::ShortWrite:
        return p.taken == p.step ? Verdict::Short : Verdict::Go;
    case FaultMode::Once:
        if (p.taken != p.step)
            return Verdict::Go;
        break;
    case FaultMode::Persistent:
        break;
    }
    // Set as a real failing call would set it, so the message from fail reads the same.
    errno = p.error;
    return Verdict::Fail;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Names the file by its full path, so the user can find it whatever the
// working directory is.
bool fail(QString *error, const char *what, const QString &path, const QString &detail = {})
{
    // Saved first, because the path lookups below may change errno. The result is false so that
    // callers can return it directly. All values go into one arg call, so a "%1" within a path is
    // not taken for a placeholder.
    const int saved = errno;
    if (error) {
        *error = QStringLiteral("Could not %1 \"%2\"%3: %4.")
                         .arg(QLatin1String(what),
                              QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), detail,
                              QString::fromLocal8Bit(std::strerror(saved)));
    }
    return false;
}

// Begins with a space, because fail puts the detail straight after the closing quote of the path.
QString throughScratch(const QString &scratchPath)
{
    return QStringLiteral(" (through the scratch file \"%1\")")
            .arg(QDir::toNativeSeparators(QFileInfo(scratchPath).absoluteFilePath()));
}

// Retries after a signal count as the same step. O_CLOEXEC keeps the descriptor from programs
// started later; one that inherited a lock's descriptor would keep the lock held. mode matters
// only together with O_CREAT.
int openFile(const QString &path, int flags, mode_t mode = 0)
{
    if (nextStep() == Verdict::Fail)
        return -1;
    int fd;
    do {
        fd = ::open(encoded(path).constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped until
// nothing is left. Empty data takes no step at all.
bool writeAll(int fd, QByteArrayView data)
{
    const char *p = data.data();
    qint64 left = data.size();
    while (left > 0) {
        // At most 1 MiB goes out per step, so a fault can also hit the middle of a large file: 2.5
        // MiB takes three steps if each write takes its whole chunk.
        size_t chunk = size_t(qMin<qint64>(left, 1 << 20));
        const Verdict verdict = nextStep();
        if (verdict == Verdict::Fail)
            return false;
        // Imitates a disk that took only part of the data: of 4096 bytes, 2048 go out now and the
        // rest in the next round.
        if (verdict == Verdict::Short && chunk > 1)
            chunk /= 2;
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // No progress and no error would keep the loop running forever, so it is reported as a
        // full disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

bool flush(int fd)
{
    if (nextStep() == Verdict::Fail)
        return false;
    return ::fsync(fd) == 0;
}

// The result counts, since some file systems report a failed write only on closing. A planned
// failure still closes the descriptor, so none is leaked.
bool closeFile(int fd)
{
    if (nextStep() == Verdict::Fail) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    return ::close(fd) == 0;
}

// The rename is on disk only once the folder itself is flushed. A failure
// here comes after the replacement, so the new file is in place already and
// the save counts as done.
void flushFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    const int fd = openFile(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    flush(fd);
    ::close(fd);
}

// Times are joined into nanoseconds: 5 s and 20 ns give 5000000020. The status-change time is
// included because it moves even when a program sets the modification time back.
FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.valid = true;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

// An identity that is not valid equals nothing, not even another such one, so "unknown" never
// passes for "unchanged".
bool FileIdentity::operator==(const FileIdentity &other) const
{
    return valid && other.valid && device == other.device && inode == other.inode
            && size == other.size && modifiedNs == other.modifiedNs
            && changedNs == other.changedNs;
}

// Follows symbolic links. A missing file, a folder or a device gives an identity that is not
// valid.
FileIdentity identify(const QString &path)
{
    struct stat st;
    if (nextStep() == Verdict::Fail || ::stat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return identityOf(st);
}

// Takes no step in the fault count. A symbolic link whose target is gone counts as not there.
bool exists(const QString &path)
{
    struct stat st;
    return ::stat(encoded(path).constData(), &st) == 0;
}

bool isDirectory(const QString &path)
{
    struct stat st;
    return ::stat(encoded(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes missing parents first: with only /a there, /a/b/c makes /a/b and then /a/b/c. cleanPath
// drops a trailing slash, and the comparison of parent and clean ends the recursion at the root.
bool makePath(const QString &folder, QString *error)
{
    if (isDirectory(folder))
        return true;
    const QString clean = QDir::cleanPath(folder);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !parent.isEmpty() && !makePath(parent, error))
        return false;
    // Another program may make the folder between the check and mkdir, so EEXIST is fine as long
    // as a folder is what stands there.
    if (nextStep() == Verdict::Fail || (::mkdir(encoded(clean).constData(), 0777) != 0
                                        && !(errno == EEXIST && isDirectory(clean))))
        return fail(error, "create the folder", clean);
    return true;
}

// grow must return a buffer of at least the size asked for that still holds the bytes read so far;
// its first size may be 0. *size is the number of bytes read and can be smaller than the buffer.
bool readAll(const QString &path, const std::function<char *(qint64)> &grow, qint64 *size,
             QString *error, FileIdentity *identity)
{
    const int fd = openFile(path, O_RDONLY);
    if (fd < 0)
        return fail(error, "open", path);
    struct stat st;
    // Taken from the open descriptor before the first read, so a change made while reading shows
    // as a difference later. It stays not valid for anything but a regular file.
    FileIdentity opened;
    qint64 capacity = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        capacity = qint64(st.st_size);
        opened = identityOf(st);
    }
    char *data = grow(capacity);
    qint64 filled = 0;
    char spill[1 << 16];
    for (;;) {
        if (nextStep() == Verdict::Fail) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return fail(error, "read", path);
        }
        // Once the expected size is in, the end of the file is looked for in
        // a small buffer, so the big one grows only for a file that grew.
        const bool full = filled == capacity;
        const ssize_t n = full ? ::read(fd, spill, sizeof spill)
                               : ::read(fd, data + filled, size_t(capacity - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return fail(error, "read", path);
        }
        if (n == 0)
            break;
        // A file of 100 bytes that grew by 10 arrives here with n = 10: the capacity becomes 200 +
        // 65536, and the 10 bytes are copied in at offset 100. The added room is at least the size
        // of spill, so the copy fits.
        if (full) {
            capacity = capacity * 2 + qint64(sizeof spill);
            data = grow(capacity);
            std::memcpy(data + filled, spill, size_t(n));
        }
        filled += n;
    }
    ::close(fd);
    *size = filled;
    if (identity)
        *identity = opened;
    return true;
}

// *data is set only on success. The lambda asks for the address after each resize, since resizing
// may move the buffer.
bool readAll(const QString &path, QByteArray *data, QString *error, FileIdentity *identity)
{
    QByteArray result;
    qint64 size = 0;
    const auto grow = [&result](qint64 bytes) {
        result.resize(qsizetype(bytes));
        return result.data();
    };
    if (!readAll(path, grow, &size, error, identity))
        return false;
    result.truncate(qsizetype(size));
    *data = std::move(result);
    return true;
}

namespace {

// The new file gets the old one's owner and permissions before any byte is
// written, so a private diary is never readable by others, not even for a
// moment. Only root can give a file to another owner; for anyone else the
// file becomes theirs, as with any editor, and the save goes on.
bool takeOverOwnerAndPermissions(int fd, const struct stat &model)
{
    // The owner comes before the permissions, as a change of owner can clear the set-user-ID and
    // set-group-ID bits. A refused change is tolerated, so its errno is put back.
    if (model.st_uid != ::geteuid() || model.st_gid != ::getegid()) {
        const int saved = errno;
        if (::fchown(fd, model.st_uid, model.st_gid) != 0)
            errno = saved;
    }
    return ::fchmod(fd, model.st_mode & 07777) == 0;
}

// A file reached through a symbolic link (a diary kept in a synced folder,
// say) is replaced where it really lies, with the scratch file beside it so
// the rename stays on one file system; the link itself stays a link.
QString linkTarget(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    // The canonical path is empty when the link's target does not exist. The link's own target is
    // used then, and the save creates the file there.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// head and body are written one after the other, which spares the caller joining them. model gives
// owner and permissions for a target that does not exist yet; with neither an old file nor a
// model, the umask decides.
bool replaceWithPermissionsOf(const QString &shownPath, const QString &shownScratchPath,
                              QByteArrayView head, QByteArrayView body, const struct stat *model,
                              QString *error, FileIdentity *written)
{
    // Cleared at the start, so every failure leaves an identity that is not valid.
    if (written)
        *written = FileIdentity();
    const QString path = linkTarget(shownPath);
    // Keeps the scratch file's name but moves it beside the real file: for a link to
    // /sync/2024.txt, the scratch file d/2024.tmp becomes /sync/2024.tmp.
    const QString scratchPath = path == shownPath
            ? shownScratchPath
            : QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(shownScratchPath).fileName();
    struct stat old;
    const bool hadOld = ::stat(encoded(path).constData(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) {
        errno = EISDIR;
        return fail(error, "replace", path);
    }
    // A write-protected file is the user's way of saying "leave it alone";
    // the rename alone would not ask.
    if (hadOld && ::faccessat(AT_FDCWD, encoded(path).constData(), W_OK, AT_EACCESS) != 0)
        return fail(error, "save", path);
    if (hadOld)
        model = &old;

    // O_TRUNC empties a scratch file left behind by an interrupted save.
    const int fd = openFile(scratchPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return fail(error, "save", path, throughScratch(scratchPath));

    // The chain stops at the first step that fails and keeps its wording for the message. The
    // flush must come before the rename, or a power cut could leave the new name on contents that
    // never reached the disk.
    const char *failedStep = nullptr;
    if (model && !takeOverOwnerAndPermissions(fd, *model))
        failedStep = "keep the permissions of";
    else if (!writeAll(fd, head) || !writeAll(fd, body))
        failedStep = "write";
    else if (!flush(fd))
        failedStep = "flush";

    // Taken before the rename, so that a change by anyone after it shows.
    struct stat beforeRename;
    const bool known = ::fstat(fd, &beforeRename) == 0;

    if (failedStep) {
        const int saved = errno;
        ::close(fd);
        ::unlink(encoded(scratchPath).constData());
        errno = saved;
        return fail(error, failedStep, path);
    }
    if (!closeFile(fd)) {
        const int saved = errno;
        ::unlink(encoded(scratchPath).constData());
        errno = saved;
        return fail(error, "write", path);
    }
    // rename swaps the file in one go: a reader opening path gets either the whole old file or the
    // whole new one.
    if (nextStep() == Verdict::Fail
        || ::rename(encoded(scratchPath).constData(), encoded(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(encoded(scratchPath).constData());
        errno = saved;
        return fail(error, "replace", path);
    }
    flushFolderOf(path);
    // The rename sets a new status-change time; the rest must be as written.
    struct stat now;
    // If another program changed or replaced the file in the meantime, the identity stays not
    // valid, but the save still counts as done.
    if (written && known && ::stat(encoded(path).constData(), &now) == 0
        && now.st_dev == beforeRename.st_dev && now.st_ino == beforeRename.st_ino
        && now.st_size == beforeRename.st_size
        && now.st_mtim.tv_sec == beforeRename.st_mtim.tv_sec
        && now.st_mtim.tv_nsec == beforeRename.st_mtim.tv_nsec)
        *written = identityOf(now);
    return true;
}

} // namespace

bool replaceFile(const QString &path, const QString &scratchPath, const QByteArray &data,
                 QString *error)
{
    return replaceWithPermissionsOf(path, scratchPath, QByteArrayView(), data, nullptr, error,
                                    nullptr);
}

bool replaceFile(const QString &path, const QString &scratchPath, QByteArrayView head,
                 QByteArrayView body, QString *error, FileIdentity *written)
{
    return replaceWithPermissionsOf(path, scratchPath, head, body, nullptr, error, written);
}

bool copyFile(const QString &source, const QString &target, const QString &scratchPath,
              QString *error)
{
    QByteArray data;
    struct stat model;
    if (!readAll(source, &data, error))
        return false;
    // A new target takes the owner and permissions of the source from here.
    if (::stat(encoded(source).constData(), &model) != 0)
        return fail(error, "read", source);
    return replaceWithPermissionsOf(target, scratchPath, QByteArrayView(), data, &model, error,
                                    nullptr);
}

// Only the last folder is made for the owner alone; missing parents come from makePath with the
// usual permissions. An existing entry passes mkdir, and the stat after it decides whether it is a
// folder.
bool makePrivateFolder(const QString &folder, QString *error)
{
    const QString clean = QDir::cleanPath(folder);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makePath(parent, error))
        return false;
    if (nextStep() == Verdict::Fail
        || (::mkdir(encoded(clean).constData(), 0700) != 0 && errno != EEXIST))
        return fail(error, "create the folder", clean);
    struct stat st;
    if (::stat(encoded(clean).constData(), &st) != 0)
        return fail(error, "create the folder", clean);
    if (!S_ISDIR(st.st_mode)) {
        // stat succeeded, so the reason for the message has to be set by hand.
        errno = ENOTDIR;
        return fail(error, "create the folder", clean);
    }
    // A folder made earlier by something else is narrowed, not trusted.
    if ((st.st_mode & 077) != 0 && ::chmod(encoded(clean).constData(), 0700) != 0)
        return fail(error, "make private", clean);
    return true;
}

bool replacePrivateFile(const QString &path, const QString &scratchPath, QByteArrayView data,
                        QString *error)
{
    // Only mode and owner are read from a model, so the other fields can stay zero.
    struct stat ownerOnly = {};
    ownerOnly.st_mode = S_IFREG | 0600;
    ownerOnly.st_uid = ::geteuid();
    ownerOnly.st_gid = ::getegid();
    return replaceWithPermissionsOf(path, scratchPath, QByteArrayView(), data, &ownerOnly, error,
                                    nullptr);
}

// A file that is already gone is a failure too. For a symbolic link, the link goes and its target
// stays.
bool removeFile(const QString &path, QString *error)
{
    if (nextStep() == Verdict::Fail || ::unlink(encoded(path).constData()) != 0)
        return fail(error, "remove", path);
    return true;
}

// An existing target is replaced without asking. A move to another file system fails, since
// nothing is copied here.
bool renameFile(const QString &source, const QString &target, QString *error)
{
    if (nextStep() == Verdict::Fail
        || ::rename(encoded(source).constData(), encoded(target).constData()) != 0)
        return fail(error, "rename", source,
                    QStringLiteral(" to \"%1\"").arg(QDir::toNativeSeparators(target)));
    return true;
}

// Gives the open descriptor as the handle, or -1. The lock lasts as long as the descriptor is open
// and ends with the process, so a lock file left on disk blocks nobody. When another holder has
// it, *heldElsewhere is set and *error is left alone.
int lockFile(const QString &path, bool *heldElsewhere, QString *error)
{
    *heldElsewhere = false;
    const int fd = openFile(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        fail(error, "open the lock", path);
        return -1;
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        if (saved == EWOULDBLOCK)
            *heldElsewhere = true;
        else
            fail(error, "lock", path);
        return -1;
    }
    return fd;
}

// Closing releases the lock; the file itself stays. A handle of -1 from a failed lockFile is
// accepted.
void unlockFile(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

// The count restarts at 0, so step 1 is the next step taken after this call.
void injectFault(int step, int error, FaultMode mode)
{
    plan() = FaultPlan{step, error, mode, 0};
}

void resetFaults()
{
    plan() = FaultPlan();
}

// Steps since the last injectFault or resetFaults. A test can run an operation once without a
// fault, read the count, and then fail each step in turn.
int stepsTaken()
{
    return plan().taken;
}

} // namespace fileio
