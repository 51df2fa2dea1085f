// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.h"

#include "file_platform.h"
#include "file_steps.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fileio {
namespace {

namespace os = fileplatform;
using steps::fail;
using steps::step;
using steps::Verdict;

QString throughScratch(const QString &scratchPath)
{
    return QStringLiteral(" (through the scratch file \"%1\")")
            .arg(QDir::toNativeSeparators(QFileInfo(scratchPath).absoluteFilePath()));
}

bool refuseLink(const QString &path, const char *what, QString *error)
{
    if (error) {
        *error = QStringLiteral("Could not %1 \"%2\": it is a symbolic link that someone else "
                                "could have made or changed, so the file it points to is left "
                                "alone. Replace the link with the file itself, or keep the link "
                                "in a folder only you can write to.")
                         .arg(QLatin1String(what),
                              QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    }
    os::setLastError(ELOOP);
    return false;
}

// Closes a handle on a path that failed already, keeping the first reason.
void closeQuietly(os::Handle handle)
{
    const int saved = os::lastError();
    os::close(handle);
    os::setLastError(saved);
}

void removeQuietly(const QString &path)
{
    const int saved = os::lastError();
    os::remove(path);
    os::setLastError(saved);
}

bool writeAll(os::Handle handle, QByteArrayView data)
{
    const char *p = data.data();
    qint64 left = data.size();
    while (left > 0) {
        qint64 chunk = qMin<qint64>(left, 1 << 20);
        const Verdict verdict = steps::nextStep();
        if (verdict == Verdict::Fail)
            return false;
        if (verdict == Verdict::Short && chunk > 1)
            chunk /= 2;
        qint64 n = os::writeSome(handle, p, chunk);
        // The seam turns the call's result into a failure, so the check
        // below is what a failed write meets.
        if (verdict == Verdict::FailAfter) {
            n = -1;
            os::setLastError(steps::plannedError());
        }
        if (n < 0)
            return false;
        if (n == 0) {
            os::setLastError(ENOSPC);
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// The rename is on disk only once the folder itself is flushed. A failure
// here comes after the replacement, so the new file is in place already and
// the save counts as done.
void flushFolderOf(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    os::Handle handle = os::noHandle;
    if (!step([&] { return (handle = os::openFolder(folder)) != os::noHandle; }))
        return;
    step([&] { return os::flush(handle); });
    os::close(handle);
}

// The new file takes the old one's place with its owner and permissions
// where it can have that owner (root saving for someone). Where it cannot
// (another user's file, a group the user is not in), it stays the user's,
// and what the old mode granted that owner or group is not handed to the
// user's: a file that someone left open to all in a shared folder would
// otherwise stay open to them through every save.
bool takeOwnerAndPermissions(os::Handle handle, const os::Status &model)
{
    os::Status made;
    if (!os::statusOf(handle, &made))
        return false;
    quint32 permissions = model.permissions;
    if (made.owner != model.owner || made.group != model.group) {
        const int saved = os::lastError();
        if (!os::changeOwner(handle, model.owner, model.group)) {
            if (made.owner != model.owner)
                permissions = privateFilePermissions;
            else
                permissions &= ~quint32(0070);
        }
        os::setLastError(saved);
    }
    return os::setPermissions(handle, permissions);
}

FileIdentity identityOf(const os::Status &st)
{
    FileIdentity id;
    id.valid = true;
    id.device = st.device;
    id.inode = st.inode;
    id.size = st.size;
    id.modifiedNs = st.modifiedNs;
    id.changedNs = st.changedNs;
    return id;
}

} // namespace

bool FileIdentity::operator==(const FileIdentity &other) const
{
    return valid && other.valid && device == other.device && inode == other.inode
            && size == other.size && modifiedNs == other.modifiedNs
            && changedNs == other.changedNs;
}

FileIdentity identify(const QString &path)
{
    os::Status st;
    if (steps::nextStep() == Verdict::Fail || !os::status(path, &st) || !st.regular)
        return {};
    return identityOf(st);
}

std::vector<FoundFile> filesBelow(const QString &folder)
{
    std::vector<FoundFile> found;
    os::filesBelow(folder, [&found](QString path, bool link) {
        found.push_back({std::move(path), link});
    });
    return found;
}

bool exists(const QString &path)
{
    os::Status st;
    return os::status(path, &st);
}

bool isOwnRegularFile(const QString &path)
{
    return os::isOwnRegularFile(path);
}

bool isSymbolicLink(const QString &path)
{
    return os::isSymbolicLink(path);
}

bool isDirectory(const QString &path)
{
    os::Status st;
    return os::status(path, &st) && st.directory;
}

bool makePath(const QString &folder, QString *error)
{
    if (isDirectory(folder))
        return true;
    const QString clean = QDir::cleanPath(folder);
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !parent.isEmpty() && !makePath(parent, error))
        return false;
    if (!step([&] { return os::makeFolder(clean, privateFolderPermissions); })
        && !(os::lastError() == EEXIST && isDirectory(clean)))
        return fail(error, "create the folder", clean);
    return true;
}

bool readAll(const QString &path, const std::function<char *(qint64)> &grow, qint64 *size,
             QString *error, FileIdentity *identity)
{
    // Opened without following a link first: only a link, which that open
    // refuses, costs a look of its own. Thousands of notes are read so.
    bool untrustedLink = false;
    os::Handle handle = os::noHandle;
    if (!step([&] {
            handle = os::openRegularForReading(path, false);
            if (handle == os::noHandle && os::lastError() == ELOOP && os::isSymbolicLink(path)) {
                untrustedLink = !os::isTrustedLink(path);
                if (untrustedLink)
                    return false;
                handle = os::openRegularForReading(path, true);
            }
            return handle != os::noHandle;
        })) {
        if (handle != os::noHandle)
            closeQuietly(handle);
        if (untrustedLink)
            return refuseLink(path, "read", error);
        return fail(error, "open", path);
    }
    os::Status st;
    if (!os::statusOf(handle, &st)) {
        closeQuietly(handle);
        return fail(error, "read", path);
    }
    if (!st.regular || st.size > largestDiaryFile()) {
        os::close(handle);
        if (error) {
            *error = QStringLiteral("Could not read \"%1\": %2. The file is left as it is.")
                             .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                                  st.regular ? QStringLiteral("it is larger than a diary file can be")
                                             : QStringLiteral("it is not a regular file"));
        }
        return false;
    }
    qint64 capacity = st.size;
    const FileIdentity opened = identityOf(st);
    char *data = grow(capacity);
    if (!data && capacity > 0) {
        // The caller refuses a file of this size, with its own reason.
        os::close(handle);
        *size = capacity;
        return false;
    }
    os::adviseLargePages(data, capacity);
    qint64 filled = 0;
    char spill[1 << 16];
    for (;;) {
        // Once the expected size is in, the end of the file is looked for in
        // a small buffer, so the big one grows only for a file that grew.
        const bool full = filled == capacity;
        qint64 n = -1;
        if (!step([&] {
                n = full ? os::readSome(handle, spill, qint64(sizeof spill))
                         : os::readSome(handle, data + filled, capacity - filled);
                return n >= 0;
            })) {
            closeQuietly(handle);
            return fail(error, "read", path);
        }
        if (n == 0)
            break;
        if (full) {
            if (capacity >= largestDiaryFile()) {
                os::close(handle);
                os::setLastError(EFBIG);
                return fail(error, "read", path);
            }
            capacity = capacity * 2 + qint64(sizeof spill);
            data = grow(capacity);
            std::memcpy(data + filled, spill, size_t(n));
        }
        filled += n;
    }
    os::close(handle);
    *size = filled;
    if (identity)
        *identity = opened;
    return true;
}

namespace {
std::atomic<qint64> diaryFileLimit{qint64(256) << 20};
} // namespace

qint64 largestDiaryFile()
{
    return diaryFileLimit.load(std::memory_order_relaxed);
}

LargestDiaryFileForTests::LargestDiaryFileForTests(qint64 bytes)
    : before(diaryFileLimit.exchange(bytes))
{
}

LargestDiaryFileForTests::~LargestDiaryFileForTests()
{
    diaryFileLimit.store(before);
}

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

FolderLock::~FolderLock()
{
    if (handle != os::noHandle)
        os::close(handle);
}

bool FolderLock::lock(const QString &folder, QString *error)
{
    const QString path = folder.isEmpty() ? QStringLiteral(".") : folder;
    // Not a step of the test seam: a lock that cannot be had is no fault of
    // the file being saved, and the seam's faults are about that file.
    const os::Handle opened = os::openFolder(path);
    if (opened == os::noHandle)
        return fail(error, "lock the folder", path);
    if (!os::lockExclusive(opened, 5000)) {
        const int reason = os::lastError();
        // Some network and FUSE file systems have no locks; saving there
        // goes on as before locks existed.
        if (reason == ENOLCK || reason == EOPNOTSUPP || reason == EINVAL) {
            os::close(opened);
            return true;
        }
        closeQuietly(opened);
        return fail(error, "lock the folder", path,
                    reason == EWOULDBLOCK
                            ? QStringLiteral(" (another program is saving into it)")
                            : QString());
    }
    handle = opened;
    return true;
}

namespace {

// A file reached through a symbolic link (a diary kept in a synced folder,
// say) is replaced where it really lies, with the scratch file beside it so
// the rename stays on one file system; the link itself stays a link. Only a
// link that nobody else could have made or changed is followed: one planted
// in a shared folder would point the save at any file of the user's.
bool resolveLink(const QString &path, QString *resolved, QString *error)
{
    if (!os::isSymbolicLink(path)) {
        *resolved = path;
        return true;
    }
    if (!os::isTrustedLink(path))
        return refuseLink(path, "save", error);
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    *resolved = canonical.isEmpty() ? info.symLinkTarget() : canonical;
    return true;
}

// Creates a scratch file of its own: the given name with an ending nobody
// else uses. Two writers, or a file left by anybody, never share it.
os::Handle createScratch(const QString &base, QString *created)
{
    static const char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = base + QLatin1Char('.');
        const QString planned = attempt == 0 ? steps::takeNextScratchEnding() : QString();
        if (!planned.isEmpty()) {
            name += planned;
        } else {
            for (int i = 0; i < 6; ++i)
                name += QLatin1Char(characters[QRandomGenerator::global()->bounded(62)]);
        }
        os::Handle handle = os::noHandle;
        if (step([&] {
                return (handle = os::createNew(name, privateFilePermissions)) != os::noHandle;
            })) {
            *created = name;
            return handle;
        }
        if (handle != os::noHandle) {
            closeQuietly(handle);
            removeQuietly(name);
        }
        if (os::lastError() != EEXIST) {
            *created = name;
            return os::noHandle;
        }
    }
    *created = base;
    return os::noHandle;
}

// Replace renames the new file over whatever the path names; CreateNew gives
// it a name at which nothing stands yet, and fails with EEXIST otherwise.
enum class Publish { Replace, CreateNew };

// nameTaken, when given, says whether a CreateNew failed only because
// something stands at path.
// The content comes from produce; streamed, what is written is sent on its
// way to the disk a mebibyte at a time, so the flush at the end has little
// left to wait for.
bool writeThroughScratch(const QString &shownPath, const QString &shownScratchPath,
                         const Producer &produce, const os::Status *model, Publish publish,
                         QString *error, FileIdentity *written, bool *nameTaken = nullptr,
                         bool streamed = false)
{
    if (nameTaken)
        *nameTaken = false;
    if (written)
        *written = FileIdentity();
    QString path = shownPath;
    if (publish == Publish::Replace && !resolveLink(shownPath, &path, error))
        return false;
    const QString scratchBase = path == shownPath
            ? shownScratchPath
            : QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(shownScratchPath).fileName();
    os::Status old;
    const bool hadOld = publish == Publish::Replace && os::status(path, &old);
    if (hadOld && old.directory) {
        os::setLastError(EISDIR);
        return fail(error, "replace", path);
    }
    // A FIFO, a device or a socket is no file to replace: the rename would
    // put a file in its place (as root, in /dev/full's) with its mode.
    if (hadOld && !old.regular) {
        if (error) {
            *error = QStringLiteral("Could not write \"%1\": it is not a regular file (it is a "
                                    "FIFO, a device or a socket), so it is left as it is. Choose "
                                    "another name.")
                             .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        }
        os::setLastError(EINVAL);
        return false;
    }
    // A write-protected file is the user's way of saying "leave it alone";
    // the rename alone would not ask.
    if (hadOld && !os::canWrite(path))
        return fail(error, "save", path);
    if (hadOld)
        model = &old;

    QString scratchPath;
    const os::Handle handle = createScratch(scratchBase, &scratchPath);
    if (handle == os::noHandle)
        return fail(error, "save", path, throughScratch(scratchPath));

    // The first failed write stops the producer; its reason is kept, as
    // the producer may make other calls before it returns.
    int writeError = 0;
    qint64 offset = 0;
    // Sent on in stretches of a mebibyte or more: a message made 32 KiB at a
    // time would otherwise ask for hundreds of small writes to the disk.
    constexpr qint64 sendingStretch = qint64(1) << 20;
    qint64 unsent = 0;
    const ChunkWriter write = [&](QByteArrayView chunk) {
        if (writeError == 0 && !writeAll(handle, chunk))
            writeError = os::lastError() ? os::lastError() : EIO;
        offset += chunk.size();
        if (writeError == 0 && streamed && offset - unsent >= sendingStretch) {
            os::startWritingBack(handle, unsent, offset - unsent);
            unsent = offset;
        }
        return writeError == 0;
    };
    QString unmade;
    const char *failedStep = nullptr;
    if (model && !takeOwnerAndPermissions(handle, *model)) {
        failedStep = "keep the permissions of";
    } else if (!produce(write, &unmade) || writeError != 0) {
        if (writeError == 0) {
            closeQuietly(handle);
            removeQuietly(scratchPath);
            if (error) {
                *error = QStringLiteral("Could not save \"%1\": %2. The file is left as it is.")
                                 .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                                      unmade);
            }
            return false;
        }
        os::setLastError(writeError);
        failedStep = "write";
    } else if (!step([&] { return os::flush(handle); })) {
        failedStep = "flush";
    }

    // Taken before the rename, so that a change by anyone after it shows.
    os::Status beforeRename;
    const bool known = os::statusOf(handle, &beforeRename);

    if (failedStep) {
        closeQuietly(handle);
        removeQuietly(scratchPath);
        return fail(error, failedStep, path);
    }
    if (!step([&] { return os::close(handle); })) {
        removeQuietly(scratchPath);
        return fail(error, "write", path);
    }
    if (!step([&] {
            return publish == Publish::CreateNew ? os::renameToNew(scratchPath, path)
                                                 : os::rename(scratchPath, path);
        })) {
        // A rename may report failure after it took effect; then the file
        // is the new one and the save is done.
        os::Status now;
        os::Status stillThere;
        const bool tookEffect = known && !os::status(scratchPath, &stillThere)
                && os::status(path, &now) && now.device == beforeRename.device
                && now.inode == beforeRename.inode;
        if (!tookEffect) {
            if (nameTaken)
                *nameTaken = publish == Publish::CreateNew && os::lastError() == EEXIST;
            removeQuietly(scratchPath);
            return fail(error, publish == Publish::CreateNew ? "create" : "replace", path);
        }
    }
    flushFolderOf(path);
    // The rename sets a new status-change time; the rest must be as written.
    os::Status now;
    if (written && known && os::status(path, &now) && now.device == beforeRename.device
        && now.inode == beforeRename.inode && now.size == beforeRename.size
        && now.modifiedNs == beforeRename.modifiedNs)
        *written = identityOf(now);
    return true;
}

// Bytes already in memory, written as they lie. The pieces' memory must
// outlive the producer, which it does: each is used within one call.
Producer piecesOf(std::initializer_list<QByteArrayView> pieces)
{
    return [pieces](const ChunkWriter &write, QString *) {
        return std::all_of(pieces.begin(), pieces.end(), write);
    };
}

} // namespace

bool replaceFile(const QString &path, const QString &scratchPath, const QByteArray &data,
                 QString *error)
{
    return writeThroughScratch(path, scratchPath, piecesOf({data}), nullptr, Publish::Replace,
                               error, nullptr);
}

bool replaceFile(const QString &path, const QString &scratchPath, QByteArrayView head,
                 QByteArrayView body, QString *error, FileIdentity *written)
{
    return writeThroughScratch(path, scratchPath, piecesOf({head, body}), nullptr,
                               Publish::Replace, error, written);
}

bool replaceFile(const QString &path, const QString &scratchPath,
                 std::initializer_list<QByteArrayView> pieces, QString *error,
                 FileIdentity *written)
{
    return writeThroughScratch(path, scratchPath, piecesOf(pieces), nullptr, Publish::Replace,
                               error, written);
}

bool replaceFileAsMade(const QString &path, const QString &scratchPath, const Producer &produce,
                       QString *error, FileIdentity *written)
{
    // While the rest is still being made, what is written already goes on
    // its way to the disk.
    return writeThroughScratch(path, scratchPath, produce, nullptr, Publish::Replace, error,
                               written, nullptr, true);
}

bool replaceFileInPieces(const QString &path, const QString &scratchPath,
                         const std::function<NextPiece(QByteArrayView *piece)> &next,
                         QString *error, bool *stopped)
{
    bool wasStopped = false;
    const Producer produce = [&](const ChunkWriter &write, QString *) {
        for (;;) {
            QByteArrayView piece;
            switch (next(&piece)) {
            case NextPiece::More:
                if (!write(piece))
                    return false;
                break;
            case NextPiece::End:
                return true;
            case NextPiece::Stop:
                wasStopped = true;
                return false;
            }
        }
    };
    QString failure;
    const bool done = writeThroughScratch(path, scratchPath, produce, nullptr, Publish::Replace,
                                          &failure, nullptr, nullptr, true);
    if (stopped)
        *stopped = wasStopped;
    // A stop is the caller's own choice, not a failure to report.
    if (!done && !wasStopped && error)
        *error = failure;
    return done;
}

bool copyToNewFile(const QString &source, const std::function<QString(int)> &nameFor,
                   const QString &scratchPath, QString *made, QString *error)
{
    QByteArray data;
    os::Status model;
    if (!readAll(source, &data, error))
        return false;
    if (!os::status(source, &model))
        return fail(error, "read", source);
    // A new copy keeps the source's owner but is readable by nobody else,
    // whatever the source allows.
    model.permissions &= privateFilePermissions;
    for (int n = 1;; ++n) {
        const QString target = nameFor(n);
        bool taken = false;
        if (writeThroughScratch(target, scratchPath, piecesOf({data}), &model, Publish::CreateNew,
                                error, nullptr, &taken)) {
            if (made)
                *made = target;
            return true;
        }
        if (!taken || n == 1000)
            return false;
    }
}

bool makePrivateFolder(const QString &folder, QString *error)
{
    return makePath(folder, error);
}

bool replacePrivateFile(const QString &path, const QString &scratchPath, QByteArrayView data,
                        QString *error)
{
    return replaceFile(path, scratchPath, QByteArrayView(), data, error);
}

bool removeFile(const QString &path, QString *error)
{
    if (!step([&] { return os::remove(path); }))
        return fail(error, "remove", path);
    return true;
}

bool renameFile(const QString &source, const QString &target, QString *error)
{
    if (!step([&] { return os::rename(source, target); }))
        return fail(error, "rename", source,
                    QStringLiteral(" to \"%1\"").arg(QDir::toNativeSeparators(target)));
    return true;
}

bool renameToFreeName(const QString &source, const QString &target, QString *error)
{
    if (!step([&] { return os::renameToNew(source, target); }))
        return fail(error, "rename", source,
                    QStringLiteral(" to \"%1\"").arg(QDir::toNativeSeparators(target)));
    return true;
}

int lockFile(const QString &path, bool *heldElsewhere, QString *error)
{
    *heldElsewhere = false;
    os::Handle handle = os::noHandle;
    const bool opened = step([&] {
        handle = os::createNew(path, privateFilePermissions);
        if (handle == os::noHandle && os::lastError() == EEXIST)
            handle = os::openForReading(path);
        return handle != os::noHandle;
    });
    if (!opened) {
        if (handle != os::noHandle)
            os::close(handle);
        fail(error, "open the lock", path);
        return -1;
    }
    if (!os::lockExclusive(handle, 0)) {
        const int reason = os::lastError();
        os::close(handle);
        os::setLastError(reason);
        if (reason == EWOULDBLOCK)
            *heldElsewhere = true;
        else
            fail(error, "lock", path);
        return -1;
    }
    return handle;
}

void unlockFile(int handle)
{
    if (handle != os::noHandle)
        os::close(handle);
}

void removeLeftoverScratch(const QString &folder, const QStringList &scratchNames)
{
    static const QRegularExpression ending(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList patterns;
    for (const QString &name : scratchNames)
        patterns << name + QStringLiteral(".??????");
    const QStringList found = dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : found) {
        for (const QString &scratch : scratchNames) {
            if (name.startsWith(scratch) && ending.match(name.mid(scratch.size())).hasMatch()
                && !os::isSymbolicLink(dir.filePath(name)))
                os::remove(dir.filePath(name));
        }
    }
}

} // namespace fileio
