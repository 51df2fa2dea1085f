// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

// The checked file layer: the diary's files, exports, recovery copies and
// the personal word list are read and written through these functions (the
// settings go through QSettings, the dictionaries through Hunspell). Each
// step is checked, and a failure comes back as a text that names the file
// and the system's reason. Replacing a file never leaves a half-written
// file: the new content is written under a scratch name, flushed to disk and
// then renamed over the old file in one step.
namespace fileio {

bool exists(const QString &path);
bool isDirectory(const QString &path);

// A file found below a folder by filesBelow: its path (the folder's path and
// the names below it), and whether it is a symbolic link.
struct FoundFile
{
    QString path;
    bool link = false;
};
// Every entry below folder, at any depth and in no particular order, that
// is not a folder: files, links that do not lead to a folder (broken ones
// too), and other kinds. A folder reached through a link is not entered,
// and one that cannot be read is passed over. One listing of each folder
// and no look at each file: a folder of ten years of notes is thousands.
std::vector<FoundFile> filesBelow(const QString &folder);

// A regular file of the user's own, not a link: what the program may take
// from a folder that others might have put files in.
bool isOwnRegularFile(const QString &path);
// Whether path itself is a symbolic link, whatever it points to.
bool isSymbolicLink(const QString &path);

// What tells one version of a file from another. Writing a file changes its
// size or its modification and status-change times (to the nanosecond, and
// Linux hands out distinct times to a change that follows a look at them);
// replacing it changes the inode. A stored identity that still matches says
// the file holds what it held when the identity was taken.
struct FileIdentity
{
    bool valid = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileIdentity &other) const;
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The identity of the file at path now; not valid when there is none or it
// cannot be looked at. Counts as a step, like every look at the disk.
FileIdentity identify(const QString &path);

// Creates the folder and its missing parents.
bool makePath(const QString &folder, QString *error);

// identity, when given, is the file's as it was opened, before reading, so
// that a change made while reading shows as a different identity later.
// Only regular files up to largestDiaryFile are read: a FIFO, a device or a
// huge file is refused at once, without waiting or filling the memory. A
// symbolic link is followed only when nobody else could have made or changed
// it (see replaceFile).
bool readAll(const QString &path, QByteArray *data, QString *error,
             FileIdentity *identity = nullptr);
// The same into memory that grow(bytes) hands out: it is asked for the size
// the file has when opened, and for more when the file turns out longer, and
// must keep the bytes it holds already. *size becomes the number read.
// grow may refuse the size the file has when opened by handing out nullptr:
// nothing is read, *size becomes that size, and false is returned with
// error untouched, so that a caller with a smaller limit needs no look at
// the file of its own before.
bool readAll(const QString &path, const std::function<char *(qint64 bytes)> &grow, qint64 *size,
             QString *error, FileIdentity *identity = nullptr);

// Files and folders the diary creates anew are its owner's only (0600 and
// 0700), whatever the umask: a diary is private.
constexpr quint32 privateFilePermissions = 0600;
constexpr quint32 privateFolderPermissions = 0700;
// Files larger than this are refused as year files; no diary grows so large.
// Every write of a diary file is held to the same size, so that nothing the
// program writes is refused when read again.
qint64 largestDiaryFile();
// Test seam: while it lives, largestDiaryFile() is the size given, for every
// thread, so that a small source can show what a huge one does.
class LargestDiaryFileForTests
{
public:
    explicit LargestDiaryFileForTests(qint64 bytes);
    ~LargestDiaryFileForTests();
    LargestDiaryFileForTests(const LargestDiaryFileForTests &) = delete;
    LargestDiaryFileForTests &operator=(const LargestDiaryFileForTests &) = delete;

private:
    qint64 before;
};

// Writes data to a scratch file, flushes it, gives it the old file's owner
// and permissions and renames it over path. The scratch file's name is
// scratchPath followed by a unique ending; it is created anew, so a file
// that is already there, anybody's, is never written over. A
// write-protected path is refused, and so is anything at path but a regular
// file (a FIFO, a device, a socket). A symbolic link at path is written
// through (the file it points to is replaced, the link stays) only when it
// belongs to the user and stands in a folder nobody else can write to;
// otherwise the save is refused. On failure path is untouched and the
// scratch file is gone.
bool replaceFile(const QString &path, const QString &scratchPath, const QByteArray &data,
                 QString *error);
// The same for a file written as head followed by body, without joining them
// in memory first. written, when given, becomes the identity of the new file;
// it stays not valid if anything else touched the file after the rename.
bool replaceFile(const QString &path, const QString &scratchPath, QByteArrayView head,
                 QByteArrayView body, QString *error, FileIdentity *written = nullptr);
// The same for a file written as the pieces one after the other: a big file
// whose middle changed is written from the memory it is kept in.
bool replaceFile(const QString &path, const QString &scratchPath,
                 std::initializer_list<QByteArrayView> pieces, QString *error,
                 FileIdentity *written = nullptr);

// A file whose bytes are made while it is written (an encrypted message):
// the producer hands each chunk to write, which puts it in the scratch file
// and returns false once a write has failed; the producer returns false
// when it cannot go on, with reason set when it was not a write that failed.
using ChunkWriter = std::function<bool(QByteArrayView chunk)>;
using Producer = std::function<bool(const ChunkWriter &write, QString *reason)>;

// The same as replaceFile for the bytes produce makes, so that a big file
// is never held whole in memory on its way to the disk; what is written goes
// on to the disk while the rest is made. If produce or any step fails, path
// is untouched and the scratch file is gone.
bool replaceFileAsMade(const QString &path, const QString &scratchPath, const Producer &produce,
                       QString *error, FileIdentity *written = nullptr);

// What a writer that makes a file while it is written hands over next: a
// piece, or word that the file is complete, or that it is not wanted after
// all.
enum class NextPiece { More, End, Stop };
// The same for a file made piece by piece while it is written: next is asked
// for one piece after another (it keeps each alive until asked again), and
// what is written is sent on its way to the disk a mebibyte at a time while
// the rest is made, so the flush at the end has little left to wait for. A Stop abandons
// the file: path stays as it was, no scratch file is left, *stopped becomes
// true and error is left as it was.
bool replaceFileInPieces(const QString &path, const QString &scratchPath,
                         const std::function<NextPiece(QByteArrayView *piece)> &next,
                         QString *error, bool *stopped);

// Removes scratch files that a writer which died left in folder: names made
// by replaceFile from one of the given scratch names. Only for a caller that
// holds the folder's lock, so that no live writer's file goes.
void removeLeftoverScratch(const QString &folder, const QStringList &scratchNames);

// Copies source byte for byte, the same way, to a new file: the first of
// nameFor(1), nameFor(2), ... at which nothing stands, not even a dangling
// link, is taken in one step, so a name that looked free a moment ago is
// never written through. The copy has the source's owner and is readable by
// nobody else. made, when given, receives the name taken.
bool copyToNewFile(const QString &source, const std::function<QString(int n)> &nameFor,
                   const QString &scratchPath, QString *made, QString *error);

// For copies of the user's words kept outside the DB folder; like every
// folder and file the diary makes, private to their owner.
bool makePrivateFolder(const QString &folder, QString *error);
bool replacePrivateFile(const QString &path, const QString &scratchPath, QByteArrayView data,
                        QString *error);

// Used only on the program's own files (recovery copies, old backups),
// never on a year file but the old one of a move whose copy is in place, or
// one an import made moments before and takes back when it writes nothing.
bool removeFile(const QString &path, QString *error);
// Both paths in one folder, so the rename is one step; an existing target is
// replaced.
bool renameFile(const QString &source, const QString &target, QString *error);
// The same, but only when nothing at all stands at target yet.
bool renameToFreeName(const QString &source, const QString &target, QString *error);

// A lock the system lets go when its process ends, however it ends. The
// file is created (mode 0600) when missing. Returns the handle that holds the
// lock, or -1: then heldElsewhere says whether a running process holds it,
// and when it does not, error says what failed.
int lockFile(const QString &path, bool *heldElsewhere, QString *error);
void unlockFile(int handle);

// While it lives, no other writer that takes the lock of the same folder, in
// this process or another, can run: each writing path holds it from reading
// a file to renaming its replacement. The system releases the lock of a
// process that dies.
class FolderLock
{
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // False, with error, when the lock could not be had in a few seconds. A
    // file system without locks gives no lock and no error.
    bool lock(const QString &folder, QString *error);

private:
    int handle = -1;
};

// Test seam. Once and Persistent fail a step before its call is made;
// FailAfter makes the call and then reports that it failed, as a disk may
// after a write, a flush or a rename took effect; ShortWrite halves the
// write; Crash ends the process before the step.
enum class FaultMode { Once, Persistent, ShortWrite, Crash, FailAfter };

// A test's plan of faults for the file steps of the thread that made it,
// while it lives; it takes over from the plan the thread had before, which
// returns when it goes. Without a plan (the program never makes one) no step
// is counted and none fails. Steps are counted from 1 since the last reset.
class FaultPlan
{
public:
    FaultPlan();
    ~FaultPlan();
    FaultPlan(const FaultPlan &) = delete;
    FaultPlan &operator=(const FaultPlan &) = delete;

    void inject(int step, int error, FaultMode mode = FaultMode::Once);
    // Runs action once, just before the given step is taken, as another
    // program might act at that moment.
    void actBefore(int step, std::function<void()> action);
    void reset();
    int stepsTaken() const { return taken; }
    // The next scratch file's name is first tried with this ending (six
    // letters or digits), as if chance had picked a name that is taken.
    void setNextScratchEnding(const QString &ending) { scratchEnding = ending; }

    // The calling thread's plan, or null.
    static FaultPlan *ofThisThread();

private:
    friend struct FaultPlanSteps;
    int step = 0;
    int error = 0;
    FaultMode mode = FaultMode::Once;
    int taken = 0;
    int actionStep = 0;
    std::function<void()> action;
    QString scratchEnding;
    FaultPlan *previous = nullptr;
};

// The same, on the calling thread's plan; without one they do nothing.
void injectFault(int step, int error, FaultMode mode = FaultMode::Once);
void resetFaults();
int stepsTaken();
void setNextScratchEnding(const QString &ending);

} // namespace fileio
