// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"
#include "test_files.h"
#include "unprivileged.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// The diary's folder on a full disk, on a read-only file system, without
// write permission, with a year file the user may not read or write, and
// with a folder standing where the year file should be. In each, every
// writing path reports a failure that names the file, and leaves every file
// as it was.

namespace {

const QString CRLF = QStringLiteral("\r\n");

// No marker for 1 March, so opening that day needs the date fix.
QString oldYearText()
{
    // The empty string after the third marker makes the text end in two line breaks, so 16 January
    // stands there as a day with one empty line. The tests rely on 15 January holding "Old words."
    // and on db2025.txt not being part of this text.
    return QStringList{QStringLiteral("|||| Sunday 2024-01-14"), QStringLiteral("Snow."),
                       QStringLiteral("|||| Monday 2024-01-15"), QStringLiteral("Old words."),
                       QStringLiteral("|||| Tuesday 2024-01-16"), QString()}
                   .join(CRLF)
            + CRLF;
}

// The first two places are made with mounts and need root, the next three with permission bits and
// need an ordinary user, and the last by creating a folder.
enum class Place {
    FullDisk,
    ReadOnlyMount,
    FolderWithoutWritePermission,
    YearFileWithoutReadPermission,
    WriteProtectedYearFile,
    FolderInPlaceOfYearFile,
};

// LoadDay and ConflictCopy are used by the link tests alone; failsAndKeepsEveryFile has no rows
// for them.
enum class Operation { SaveDay, DateFix, RawViewSave, Backup, NewYearFile, LoadDay, ConflictCopy };

// What is in a folder: every file with its bytes and permissions, every
// folder but the backup folder, which may be created before a copy fails.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Keys are paths relative to the folder. QMap keeps them sorted, so the key lists of two
    // snapshots can be compared directly.
    QMap<QString, QByteArray> entries;
    // Hidden and System bring in dot files and links that point nowhere, so a leftover of either
    // kind shows up as an extra key.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(folder).relativeFilePath(path);
        struct stat st;
        // lstat describes a link itself, where stat would describe the file it points to.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            // An entry that disappears between listing and lstat is still recorded, so that it
            // does not drop out of the comparison unnoticed.
            entries[name] = "<gone>";
            continue;
        }
        // The octal mode includes the file type: a regular file with permissions 0444 begins with
        // "100444". Swapping a file for one with the same bytes but another owner or mode
        // therefore counts as a change.
        const QByteArray mode = QByteArray::number(st.st_mode, 8) + ' '
                + QByteArray::number(st.st_uid) + ':' + QByteArray::number(st.st_gid) + ' ';
        if (S_ISDIR(st.st_mode)) {
            // Only the entry of the backup folder itself is left out. Files inside are recorded as
            // "Backup/...", so half a copy left there makes the snapshots differ.
            if (name != QLatin1String("Backup"))
                entries[name] = mode + "<folder>";
        } else {
            entries[name] = mode + readBytes(path);
        }
    }
    return entries;
}

// Carries out one operation on a folder the test has already prepared, and hands back its result
// and message unchanged. Dates, words and clock are fixed, so the tests can state in advance which
// file is written or named.
bool run(Operation operation, const QString &folder, QString *error)
{
    const QString yearFile = folder + QStringLiteral("/db2024.txt");
    // Takes the words of a loaded day and is then dropped; the tests look at the result, the
    // message and the files.
    QString text;
    switch (operation) {
    case Operation::SaveDay:
        return saveDay(nullptr, folder, QDate(2024, 1, 15), QString(),
                       QStringLiteral("New words."), error);
    case Operation::DateFix:
        // A load that has to write: a failure to store the missing marker must come back through
        // loadDay.
        return loadDay(nullptr, folder, QDate(2024, 3, 1), &text, error);
    case Operation::RawViewSave:
        return saveWholeFile(nullptr, yearFile, 2024, QStringLiteral("New words."), error);
    case Operation::Backup:
        // testNow() supplies the time in the copy's name, which the tables expect as
        // 20240115093000.
        return createBackup(folder, testNow(), error);
    case Operation::NewYearFile:
        // The year 2025 has no file in any test, so the check has to create one.
        return checkDatabaseFile(folder + QStringLiteral("/db2025.txt"), 2025, error);
    case Operation::LoadDay:
        // 15 January has its marker in oldYearText, unlike 1 March, so this is the plain reading
        // case.
        return loadDay(nullptr, folder, QDate(2024, 1, 15), &text, error);
    case Operation::ConflictCopy: {
        // The day was loaded with other words than the file holds now, and
        // a diary file has room for one version only: the two merged could
        // not be stored, so the file is kept in a conflict copy.
        const fileio::LargestDiaryFileForTests room(
                roomForOneVersion(folder + QStringLiteral("/db2024.txt")));
        SaveGuard guard;
        // The same fixed time as for a backup, so the conflict copy's name can be predicted too.
        guard.now = testNow();
        guard.expected = QStringLiteral("Words from before.") + CRLF;
        return saveDay(nullptr, folder, QDate(2024, 1, 15), QString(),
                       QStringLiteral("New words."), error,
                       &guard);
    }
    }
    // Every case above returns, so only a value outside the enum would get here.
    return false;
}

// Gives the folder and what it holds to "nobody". The folder needs a call of its own because the
// iterator yields only what is inside it.
bool chownAll(const QString &folder)
{
    bool ok = ::chown(QFile::encodeName(folder).constData(), nobody, nogroup) == 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The chown stands before "&& ok" so that it still runs for the remaining entries after one
    // has failed.
    while (it.hasNext())
        ok = ::chown(QFile::encodeName(it.next()).constData(), nobody, nogroup) == 0 && ok;
    return ok;
}

// Unlike the mode given when a file is created, chmod's is not reduced by the umask, so a test
// gets exactly the bits it asks for.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Each test prepares a folder in a particular state, calls run() on it and then checks the message
// and the files on disk. initTestCase finds out once whether mounts are possible; init and cleanup
// give each table row a fresh folder and take its mounts away again. A test must enter its mounts
// in the shared list, or cleanup cannot remove the folder beneath them.
class TestEnvironments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test calls the _data function first and then the test once per row, with init and cleanup
    // around each row.
    void failsAndKeepsEveryFile_data();
    void failsAndKeepsEveryFile();
    void ownerAndPermissionsSurvive_data();
    void ownerAndPermissionsSurvive();
    void linkedYearFileIsWrittenThroughTheLink_data();
    void linkedYearFileIsWrittenThroughTheLink();
    void plantedLinkIsNeitherReadNorWritten_data();
    void plantedLinkIsNeitherReadNorWritten();
    void newCopyNeverGoesThroughALink_data();
    void newCopyNeverGoesThroughALink();

private:
    // Mounts made by a test live in this process's own mount namespace, so
    // they vanish with the process even if a test stops halfway.
    QString mountsImpossible;
    // Created in init and deleted in cleanup; deleting it removes the whole tree on disk.
    QTemporaryDir *base = nullptr;
    // The diary folder, one level below base, so that tests can put link targets beside it and
    // outside the diary.
    QString folder;
    // Mount points in the order they were made; cleanup takes them from the end.
    QStringList mounts;

    bool mountTmpfs(const QString &where, const char *size);
    bool bindReadOnly(const QString &where);
    void fillDisk();
};

void TestEnvironments::initTestCase()
{
    // A reason is only noted here, not acted on, because most tests need no mounts and should
    // still run. Making every mount private matters after unshare: a new namespace can start with
    // shared mounts, and those would pass the test's mounts on to the rest of the system.
    if (::geteuid() != 0)
        mountsImpossible = QStringLiteral("mounting a small or read-only file system needs root");
    else if (::unshare(CLONE_NEWNS) != 0
             || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        mountsImpossible = QStringLiteral("no mount namespace of its own for the test: %1")
                                   .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

void TestEnvironments::init()
{
    // QTemporaryDir creates its folder with mode 0700, which would shut out the ordinary user that
    // some rows run as.
    base = new QTemporaryDir;
    QVERIFY(base->isValid());
    // "nobody" must reach the folder inside.
    QVERIFY(setMode(base->path(), 0755));
    folder = base->filePath(QStringLiteral("diary"));
    QVERIFY(QDir().mkdir(folder));
}

void TestEnvironments::cleanup()
{
    // Mounts go before the folder is deleted, since a mount point cannot be removed and a
    // read-only one refuses deletions. The last made goes first, and MNT_DETACH takes it out of
    // the tree even if something still uses it.
    while (!mounts.isEmpty())
        ::umount2(QFile::encodeName(mounts.takeLast()).constData(), MNT_DETACH);
    delete base;
    base = nullptr;
}

// Returns straight after a failed mount, because the caller builds its skip message from errno.
bool TestEnvironments::mountTmpfs(const QString &where, const char *size)
{
    // For "256k" this gives "size=256k,mode=0755". Without a mode the root of a tmpfs is a sticky
    // folder that everyone may write to.
    const QByteArray options = QByteArray("size=") + size + ",mode=0755";
    if (::mount("quillory-test", QFile::encodeName(where).constData(), "tmpfs", 0,
                options.constData())
        != 0)
        return false;
    mounts << where;
    return true;
}

// Makes the folder a mount of its own by binding it to itself, then turns only that mount
// read-only. It takes two calls because the kernel ignores MS_RDONLY in the call that creates a
// bind mount.
bool TestEnvironments::bindReadOnly(const QString &where)
{
    const QByteArray path = QFile::encodeName(where);
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    // Noted before the second call, so that cleanup also removes the bind mount if making it
    // read-only fails.
    mounts << where;
    return ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr)
            == 0;
}

// Fills the file system with one file until not one byte more fits.
void TestEnvironments::fillDisk()
{
    // The filler lies in the diary folder, so the snapshots cover it as well: an operation may not
    // make room by touching it.
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'x');
    int lastError = 0;
    for (;;) {
        // A write that fits only in part returns a smaller count and the loop goes on; the next
        // one then fails. On 256k, blocks of 4096 bytes end the loop after at most 64 full writes.
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n < 0) {
            // Kept at once, because close may overwrite errno.
            lastError = errno;
            break;
        }
    }
    ::close(fd);
    // Any other error would mean the disk is not full and the rows built on it prove nothing.
    QCOMPARE(lastError, ENOSPC);
}

// Builds 25 rows: six each for the one-day save and the date fix, five each for raw view and
// backup, and three for the new year file.
void TestEnvironments::failsAndKeepsEveryFile_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<Operation>("operation");
    // Path relative to the diary folder that the error message has to name.
    QTest::addColumn<QString>("named");

    const QString yearFile = QStringLiteral("db2024.txt");
    const QString backupFolder = QStringLiteral("Backup");
    const QString backupFile = QStringLiteral("Backup/db2024_20240115093000.bak");
    const QString newYearFile = QStringLiteral("db2025.txt");
    // backupNamed tells how far a backup gets. On a full disk the Backup folder can still be made
    // and the copy fails; on a read-only mount the folder itself fails; an unreadable year file is
    // named itself. An empty name means no backup row, as a write-protected file can still be
    // read.
    const struct
    {
        const char *name;
        Place place;
        QString backupNamed;
    } places[] = {
            {"full disk", Place::FullDisk, backupFile},
            {"read-only mount", Place::ReadOnlyMount, backupFolder},
            {"folder without write permission", Place::FolderWithoutWritePermission,
             backupFolder},
            {"year file without read permission", Place::YearFileWithoutReadPermission, yearFile},
            {"write-protected year file", Place::WriteProtectedYearFile, QString()},
            {"folder in place of the year file", Place::FolderInPlaceOfYearFile, yearFile},
    };
    for (const auto &p : places) {
        QTest::addRow("%s, one-day save", p.name) << p.place << Operation::SaveDay << yearFile;
        QTest::addRow("%s, date fix", p.name) << p.place << Operation::DateFix << yearFile;
        // A file that cannot be read never reaches raw view, and a backup
        // only reads the year file.
        if (p.place != Place::YearFileWithoutReadPermission)
            QTest::addRow("%s, raw view save", p.name)
                    << p.place << Operation::RawViewSave << yearFile;
        if (!p.backupNamed.isEmpty())
            QTest::addRow("%s, session backup", p.name)
                    << p.place << Operation::Backup << p.backupNamed;
        // In the other three places only db2024.txt is the obstacle, and db2025.txt could be
        // created beside it.
        if (p.place == Place::FullDisk || p.place == Place::ReadOnlyMount
            || p.place == Place::FolderWithoutWritePermission)
            QTest::addRow("%s, new year file", p.name)
                    << p.place << Operation::NewYearFile << newYearFile;
    }
}

// The steps depend on their order: the tmpfs is mounted before the year file is written, so that
// the file lies on it, while filling the disk, the read-only mount and the permission changes come
// after, since they would stop the file from being written.
void TestEnvironments::failsAndKeepsEveryFile()
{
    QFETCH(Place, place);
    QFETCH(Operation, operation);
    QFETCH(QString, named);
    const QString yearFile = folder + QStringLiteral("/db2024.txt");

    if (place == Place::FullDisk || place == Place::ReadOnlyMount) {
        if (!mountsImpossible.isEmpty())
            QSKIP(qPrintable(mountsImpossible));
    }
    if (place == Place::FullDisk && !mountTmpfs(folder, "256k"))
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    // The folder gets a subfolder and a file, so the snapshots would show if an operation replaced
    // or emptied it.
    if (place == Place::FolderInPlaceOfYearFile) {
        QVERIFY(QDir(folder).mkpath(QStringLiteral("db2024.txt/notes")));
        QVERIFY(writeDiaryText(yearFile + QStringLiteral("/notes/kept.txt"), oldYearText()));
    } else {
        QVERIFY(writeDiaryText(yearFile, oldYearText()));
    }
    // A failed check inside fillDisk returns only from fillDisk, so this function has to ask
    // whether the test has failed and stop itself.
    if (place == Place::FullDisk) {
        fillDisk();
        if (QTest::currentTestFailed())
            return;
    }
    if (place == Place::ReadOnlyMount && !bindReadOnly(folder))
        QSKIP(qPrintable(QStringLiteral("cannot make a read-only bind mount here: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));

    // Root is not held back by permission bits, so these places mean something only for an
    // ordinary user.
    const bool unprivileged = place == Place::FolderWithoutWritePermission
            || place == Place::YearFileWithoutReadPermission
            || place == Place::WriteProtectedYearFile;
    if (unprivileged) {
        // "nobody" must own the files, so that the owner's bits set below are the ones that apply.
        // Without root the files already belong to the user running the test.
        if (::geteuid() == 0)
            QVERIFY(chownAll(folder));
        if (place == Place::FolderWithoutWritePermission)
            QVERIFY(setMode(folder, 0555));
        // Mode 0200 lets the owner write but not read.
        if (place == Place::YearFileWithoutReadPermission)
            QVERIFY(setMode(yearFile, 0200));
        if (place == Place::WriteProtectedYearFile)
            QVERIFY(setMode(yearFile, 0444));
    }

    const QMap<QString, QByteArray> before = snapshot(folder);
    QString error;
    bool done = false;
    if (unprivileged) {
        // The other identity is wanted for the operation alone; both snapshots are taken outside
        // this block.
        Unprivileged user;
        if (!user.isUnprivileged())
            QSKIP("could not take the identity of an ordinary user");
        done = run(operation, folder, &error);
    } else {
        done = run(operation, folder, &error);
    }
    QVERIFY2(!done, "the operation reported success");
    // The quotes are part of what is looked for, so a longer name that merely begins with the
    // path, such as "db2024.txt.tmp", does not pass.
    const QString path = QDir::toNativeSeparators(folder + QLatin1Char('/') + named);
    QVERIFY2(error.contains(QLatin1Char('"') + path + QLatin1Char('"')),
             qPrintable(QStringLiteral("the message \"%1\" does not name \"%2\"").arg(error, path)));
    const QMap<QString, QByteArray> after = snapshot(folder);
    // Comparing the names first reports leftover or missing files, and ensures that each lookup in
    // the loop below finds an entry.
    QCOMPARE(after.keys(), before.keys());
    for (const QString &name : before.keys())
        QVERIFY2(after[name] == before[name], qPrintable(name + QStringLiteral(" changed")));
}

void TestEnvironments::ownerAndPermissionsSurvive_data()
{
    QTest::addColumn<Operation>("operation");
    // The file whose owner and permissions are checked after the operation.
    QTest::addColumn<QString>("written");
    QTest::newRow("date fix") << Operation::DateFix << "db2024.txt";
    QTest::newRow("raw view save") << Operation::RawViewSave << "db2024.txt";
    QTest::newRow("session backup") << Operation::Backup << "Backup/db2024_20240115093000.bak";
}

// Saved by root, a year file still belongs to its owner with its permissions,
// and a backup of a private diary is private too.
void TestEnvironments::ownerAndPermissionsSurvive()
{
    QFETCH(Operation, operation);
    QFETCH(QString, written);
    if (::geteuid() != 0)
        QSKIP("giving the year file another owner needs root");
    const QString yearFile = folder + QStringLiteral("/db2024.txt");
    QVERIFY(writeDiaryText(yearFile, oldYearText()));
    QVERIFY(::chown(QFile::encodeName(yearFile).constData(), nobody, nogroup) == 0);
    // 0640 differs both from the 0600 expected of a backup and from the 0644 a new file commonly
    // gets, so a mode that was not carried over is noticed.
    QVERIFY(setMode(yearFile, 0640));
    const QByteArray old = readBytes(yearFile);

    QString error;
    QVERIFY2(run(operation, folder, &error), qPrintable(error));
    // A save has to have changed the text, or the checks below would pass on an untouched file. A
    // backup is exempt because its copy may equal the original.
    QVERIFY(readBytes(folder + QLatin1Char('/') + written) != old || operation == Operation::Backup);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(folder + QLatin1Char('/') + written).constData(), &st), 0);
    QCOMPARE(st.st_uid, nobody);
    QCOMPARE(st.st_gid, nogroup);
    // A new backup is its owner's only, whatever the year file allows.
    QCOMPARE(st.st_mode & 07777, mode_t(operation == Operation::Backup ? 0600 : 0640));
}

void TestEnvironments::linkedYearFileIsWrittenThroughTheLink_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::newRow("one-day save") << Operation::SaveDay;
    QTest::newRow("date fix") << Operation::DateFix;
    QTest::newRow("raw view save") << Operation::RawViewSave;
}

// A year file linked in from elsewhere gets the new text, and the link stays.
void TestEnvironments::linkedYearFileIsWrittenThroughTheLink()
{
    QFETCH(Operation, operation);
    // The real file lies outside the diary folder, as with a folder kept by a sync program.
    const QString elsewhere = base->filePath(QStringLiteral("synced"));
    QVERIFY(QDir().mkdir(elsewhere));
    const QString target = elsewhere + QStringLiteral("/db2024.txt");
    const QString link = folder + QStringLiteral("/db2024.txt");
    QVERIFY(writeDiaryText(target, oldYearText()));
    QVERIFY(QFile::link(target, link));
    const QByteArray old = readBytes(target);

    QString error;
    QVERIFY2(run(operation, folder, &error), qPrintable(error));
    // A save that put a new file at the link's own path would leave a regular file here and the
    // old text in the target.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QVERIFY(readBytes(target) != old);
    // Each folder must still list its one file, with no temporary or conflict file beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::System), QStringList{"db2024.txt"});
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files), QStringList{"db2024.txt"});
}

// The first three make the folder writable for others; the last leaves the folder alone and
// changes the owner of the link.
enum class Planting { SharedFolder, SharedStickyFolder, OtherGroupsFolder, OtherUsersLink };

void TestEnvironments::plantedLinkIsNeitherReadNorWritten_data()
{
    QTest::addColumn<Planting>("planting");
    QTest::addColumn<Operation>("operation");
    // Four plantings and five operations give 20 rows. Opening a day is among them because reading
    // through the link must be refused as well.
    const struct
    {
        const char *name;
        Planting planting;
    } plantings[] = {
        {"folder anyone can write to", Planting::SharedFolder},
        {"sticky shared folder", Planting::SharedStickyFolder},
        {"folder another group can write to", Planting::OtherGroupsFolder},
        {"link of another user", Planting::OtherUsersLink},
    };
    const struct
    {
        const char *name;
        Operation operation;
    } operations[] = {
        {"opening a day", Operation::LoadDay},     {"one-day save", Operation::SaveDay},
        {"date fix", Operation::DateFix},          {"raw view save", Operation::RawViewSave},
        {"session backup", Operation::Backup},
    };
    for (const auto &p : plantings) {
        for (const auto &o : operations)
            QTest::addRow("%s, %s", p.name, o.name) << p.planting << o.operation;
    }
}

// Whoever can write to the folder could have put db2024.txt there as a link
// to any file of the user's: the diary neither shows that file nor writes
// over it, and says why.
void TestEnvironments::plantedLinkIsNeitherReadNorWritten()
{
    QFETCH(Planting, planting);
    QFETCH(Operation, operation);
    const QString elsewhere = base->filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(elsewhere));
    const QString target = elsewhere + QStringLiteral("/.profile");
    // The target holds text the diary could read, so a refusal must come from the link and not
    // from contents it cannot make sense of.
    const QByteArray targetBytes = utf16WithBom(oldYearText());
    QVERIFY(writeBytes(target, targetBytes));
    const QString link = folder + QStringLiteral("/db2024.txt");
    QVERIFY(QFile::link(target, link));

    const QByteArray folderPath = QFile::encodeName(folder);
    switch (planting) {
    case Planting::SharedFolder:
        QVERIFY(setMode(folder, 0777));
        break;
    case Planting::SharedStickyFolder:
        // The sticky bit only keeps users from removing each other's entries; anyone can still add
        // a link.
        QVERIFY(setMode(folder, 01777));
        break;
    case Planting::OtherGroupsFolder:
        // With this as its own group the folder would not be open to another group, and the row
        // would test nothing.
        if (::getegid() == nogroup)
            QSKIP("the test runs in the group it would give the folder");
        // The user id -1 leaves the owner as it is and changes only the group.
        if (::chown(folderPath.constData(), uid_t(-1), nogroup) != 0)
            QSKIP("giving the folder to another group needs root");
        QVERIFY(setMode(folder, 0775));
        break;
    case Planting::OtherUsersLink:
        // lchown changes the link itself; chown would follow it and give away the target.
        if (::lchown(QFile::encodeName(link).constData(), nobody, nogroup) != 0)
            QSKIP("giving a link to another user needs root");
        break;
    }

    QString error;
    QVERIFY(!run(operation, folder, &error));
    QVERIFY2(error.contains(QLatin1String("symbolic link")), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(link)), qPrintable(error));
    QCOMPARE(readBytes(target), targetBytes);
    QVERIFY(QFileInfo(link).isSymLink());
    // Hidden is needed for .profile to be listed at all. The exact list also rules out a temporary
    // file beside the target.
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), QStringList{".profile"});
    // A backup made through the link would have copied the private file into a folder that others
    // can reach.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Backup/db2024_20240115093000.bak")));
}

void TestEnvironments::newCopyNeverGoesThroughALink_data()
{
    QTest::addColumn<Operation>("operation");
    // The name the copy would normally take, where the test puts its link; "taken" is the name it
    // must use instead. A backup gets its "-2" before ".bak", a conflict copy at the very end.
    QTest::addColumn<QString>("predicted");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<bool>("dangling");
    const QString backup = QStringLiteral("Backup/db2024_20240115093000");
    const QString conflict = QStringLiteral("db2024.txt.conflict-20240115093000");
    // A dangling link is the harder case: a check that follows links finds nothing at that name,
    // yet opening it to create a file would create the link's target.
    for (const bool dangling : {true, false}) {
        const char *kind = dangling ? "dangling link" : "link to a file";
        QTest::addRow("session backup, %s", kind)
                << Operation::Backup << backup + QStringLiteral(".bak")
                << backup + QStringLiteral("-2.bak") << dangling;
        QTest::addRow("conflict copy, %s", kind)
                << Operation::ConflictCopy << conflict << conflict + QStringLiteral("-2")
                << dangling;
    }
}

// A backup or conflict copy is made under a name at which nothing stands,
// not even a link: a link found at the name the copy would take is left as
// it is, and so is whatever it points to.
void TestEnvironments::newCopyNeverGoesThroughALink()
{
    QFETCH(Operation, operation);
    QFETCH(QString, predicted);
    QFETCH(QString, taken);
    QFETCH(bool, dangling);
    const QString year = folder + QStringLiteral("/db2024.txt");
    QVERIFY(writeDiaryText(year, oldYearText()));
    // The Backup folder must exist beforehand, because one of the links is placed inside it.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/Backup")));
    const QString target = base->filePath(QStringLiteral("someone's file"));
    const QByteArray targetBytes("keep me");
    if (!dangling)
        QVERIFY(writeBytes(target, targetBytes));
    const QString link = folder + QLatin1Char('/') + predicted;
    QVERIFY(QFile::link(target, link));
    // Read before the operation, since the save behind a conflict copy goes on to change the year
    // file while the copy must hold the old bytes.
    const QByteArray yearBytes = readBytes(year);

    QString error;
    QVERIFY2(run(operation, folder, &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    // With a dangling link, the target coming into existence would show that the copy was written
    // through it.
    if (dangling)
        QVERIFY(!QFileInfo::exists(target));
    else
        QCOMPARE(readBytes(target), targetBytes);
    QCOMPARE(readBytes(folder + QLatin1Char('/') + taken), yearBytes);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEnvironments)
#include "tst_environments.moc"
