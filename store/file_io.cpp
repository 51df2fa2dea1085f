#include "file_io.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {
namespace {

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

enum class Verdict { Go, Fail, Short };

// Counts one file-system step and says whether the test seam wants it to fail.
Verdict nextStep()
{
    FaultPlan &p = plan();
    ++p.taken;
    if (p.step <= 0 || p.taken < p.step)
        return Verdict::Go;
    switch (p.mode) {
    case FaultMode::Crash:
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
    const int saved = errno;
    if (error) {
        *error = QStringLiteral("Could not %1 \"%2\"%3: %4.")
                         .arg(QLatin1String(what),
                              QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), detail,
                              QString::fromLocal8Bit(std::strerror(saved)));
    }
    return false;
}

QString throughScratch(const QString &scratchPath)
{
    return QStringLiteral(" (through the scratch file \"%1\")")
            .arg(QDir::toNativeSeparators(QFileInfo(scratchPath).absoluteFilePath()));
}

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

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        size_t chunk = size_t(qMin<qint64>(left, 1 << 20));
        const Verdict verdict = nextStep();
        if (verdict == Verdict::Fail)
            return false;
        if (verdict == Verdict::Short && chunk > 1)
            chunk /= 2;
        const ssize_t n = ::write(fd, p, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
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

} // namespace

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

bool makePath(const QString &folder, QString *error)
{
    if (isDirectory(folder))
        return true;
    const QString clean = QDir::cleanPath(folder);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !parent.isEmpty() && !makePath(parent, error))
        return false;
    if (nextStep() == Verdict::Fail || (::mkdir(encoded(clean).constData(), 0777) != 0
                                        && !(errno == EEXIST && isDirectory(clean))))
        return fail(error, "create the folder", clean);
    return true;
}

bool readAll(const QString &path, QByteArray *data, QString *error)
{
    const int fd = openFile(path, O_RDONLY);
    if (fd < 0)
        return fail(error, "open", path);
    struct stat st;
    QByteArray result;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        result.reserve(qsizetype(st.st_size));
    char buffer[1 << 16];
    for (;;) {
        if (nextStep() == Verdict::Fail) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return fail(error, "read", path);
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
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
        result.append(buffer, n);
    }
    ::close(fd);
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
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool replaceWithPermissionsOf(const QString &shownPath, const QString &shownScratchPath,
                              const QByteArray &data, const struct stat *model, QString *error)
{
    const QString path = linkTarget(shownPath);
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

    const int fd = openFile(scratchPath, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return fail(error, "save", path, throughScratch(scratchPath));

    const char *failedStep = nullptr;
    if (model && !takeOverOwnerAndPermissions(fd, *model))
        failedStep = "keep the permissions of";
    else if (!writeAll(fd, data))
        failedStep = "write";
    else if (!flush(fd))
        failedStep = "flush";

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
    if (nextStep() == Verdict::Fail
        || ::rename(encoded(scratchPath).constData(), encoded(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(encoded(scratchPath).constData());
        errno = saved;
        return fail(error, "replace", path);
    }
    flushFolderOf(path);
    return true;
}

} // namespace

bool replaceFile(const QString &path, const QString &scratchPath, const QByteArray &data,
                 QString *error)
{
    return replaceWithPermissionsOf(path, scratchPath, data, nullptr, error);
}

bool copyFile(const QString &source, const QString &target, const QString &scratchPath,
              QString *error)
{
    QByteArray data;
    struct stat model;
    if (!readAll(source, &data, error))
        return false;
    if (::stat(encoded(source).constData(), &model) != 0)
        return fail(error, "read", source);
    return replaceWithPermissionsOf(target, scratchPath, data, &model, error);
}

bool removeFile(const QString &path, QString *error)
{
    if (nextStep() == Verdict::Fail || ::unlink(encoded(path).constData()) != 0)
        return fail(error, "remove", path);
    return true;
}

void injectFault(int step, int error, FaultMode mode)
{
    plan() = FaultPlan{step, error, mode, 0};
}

void resetFaults()
{
    plan() = FaultPlan();
}

int stepsTaken()
{
    return plan().taken;
}

} // namespace fileio
