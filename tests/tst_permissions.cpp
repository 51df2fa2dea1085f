// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_import.h"
#include "diary_store.h"
#include "file_io.h"
#include "store_folder.h"
#include "test_files.h"
#include "unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <memory>

// A diary is private: whatever the umask, every file the diary creates is
// its owner's only, and every folder it creates too; a file of the user's
// that exists keeps the permissions it has. One the user cannot keep as its
// owner's (planted by someone else) becomes the user's, and private.

namespace {

// Returns the permission bits without the file type. If the path can't be examined the result is
// 01, which is none of the modes expected here, so a file that was not created fails the
// comparison.
mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 01;
}

using Creation = std::function<bool(const QString &folder, QString *error)>;

// Writes into a file that exists: its name, and the words it then holds.
struct Writing
{
    QString file;
    QString words;
    Creation run;
};

} // namespace

class TestPermissions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createdPrivately_data();
    void createdPrivately();
    void existingFileKeepsItsMode();
    void otherUsersFileBecomesTheUsersOwn_data();
    void otherUsersFileBecomesTheUsersOwn();

private:
    std::unique_ptr<StoreFolder> dir;
    mode_t previousMask = 0;
};

void TestPermissions::init()
{
    dir = std::make_unique<StoreFolder>();
    QVERIFY(dir->isValid());
    // Under 022 an ordinary creation would give files 0644 and folders 0755, so a place that fails
    // to ask for private permissions shows up. It also makes the result independent of the umask
    // the tests were started with.
    previousMask = ::umask(022);
}

// Qt Test calls this after each row, failed ones too. The umask belongs to the whole process and
// would otherwise carry over.
void TestPermissions::cleanup()
{
    ::umask(previousMask);
    dir.reset();
}

void TestPermissions::createdPrivately_data()
{
    QTest::addColumn<Creation>("create");
    QTest::addColumn<QString>("created");
    QTest::addColumn<int>("mode");

    QTest::newRow("year file made for a day") << Creation([](const QString &folder, QString *error) {
        QString text;
        return loadDay(nullptr, folder, QDate(2024, 1, 15), &text, error);
    }) << "db2024.txt" << 0600;
    QTest::newRow("jumble") << Creation([](const QString &folder, QString *error) {
        return ensureJumbleFile(folder, error);
    }) << "jumble.txt" << 0600;
    QTest::newRow("DB folder made for a year file")
            << Creation([](const QString &folder, QString *error) {
                   return ensureYearFile(folder + QStringLiteral("/notes/2024"), 2024, error);
               })
            << "notes" << 0700;
    QTest::newRow("year file in a new DB folder")
            << Creation([](const QString &folder, QString *error) {
                   return ensureYearFile(folder + QStringLiteral("/notes"), 2024, error);
               })
            << "notes/db2024.txt" << 0600;
    // The year file a backup copies is readable by all; the copy is not.
    const Creation backup = [](const QString &folder, QString *error) {
        return writeDiaryText(folder + QStringLiteral("/db2024.txt"), lines({M15}))
                && ::chmod(QFile::encodeName(folder + QStringLiteral("/db2024.txt")).constData(), 0644) == 0
                && createBackup(folder, testNow(), error);
    };
    QTest::newRow("backup folder") << backup << "Backup" << 0700;
    QTest::newRow("session backup") << backup << "Backup/db2024_20240115093000.bak" << 0600;
    QTest::newRow("conflict copy") << Creation([](const QString &folder, QString *error) {
        const QString file = folder + QStringLiteral("/db2024.txt");
        if (!writeDiaryText(file, lines({M15, "written elsewhere"}))
            || ::chmod(QFile::encodeName(file).constData(), 0644) != 0)
            return false;
        // Room for one version only: the merge cannot be stored, so the
        // file is kept in a conflict copy.
        const fileio::LargestDiaryFileForTests room(roomForOneVersion(file));
        SaveGuard guard;
        guard.expected = QStringLiteral("\r\n");
        guard.now = testNow();
        return saveDay(nullptr, folder, QDate(2024, 1, 15), QString(), QStringLiteral("mine"),
                       error, &guard)
                && guard.conflictCopy == file + QStringLiteral(".conflict-20240115093000");
    }) << "db2024.txt.conflict-20240115093000" << 0600;
}

void TestPermissions::createdPrivately()
{
    QFETCH(Creation, create);
    QFETCH(QString, created);
    QFETCH(int, mode);
    QString error;
    QVERIFY2(create(dir->path(), &error), qPrintable(error));
    // Compared as octal text, so that a failure reads 644 against 600 and not 420 against 384.
    QCOMPARE(QString::number(modeOf(dir->path(created)), 8), QString::number(mode, 8));
}

void TestPermissions::existingFileKeepsItsMode()
{
    const QString file = dir->path("db2024.txt");
    QVERIFY(writeDiaryText(file, lines({M15, "old"})));
    // Set explicitly, because the mode has to differ from the 0600 of a newly created file for the
    // test to tell the two apart.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
    QString error;
    QVERIFY2(saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error),
             qPrintable(error));
    QCOMPARE(QString::number(modeOf(file), 8), QStringLiteral("644"));
    // An unchanged mode would also be found if nothing had been saved, so the new text is checked
    // as well.
    QCOMPARE(readDiaryText(file), lines({M15, "new", ""}));
}

void TestPermissions::otherUsersFileBecomesTheUsersOwn_data()
{
    QTest::addColumn<Writing>("writing");
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    QTest::addColumn<uint>("mode");

    const Writing daySave{"db2024.txt", "new", [](const QString &folder, QString *error) {
                              return saveDay(nullptr, folder, QDate(2024, 1, 15), QString(),
                                             QStringLiteral("new"), error);
                          }};
    const Writing writings[] = {
        daySave,
        {"db2024.txt", "raw", [](const QString &folder, QString *error) {
             return saveWholeFile(nullptr, folder + QStringLiteral("/db2024.txt"), 2024,
                                  M15 + QStringLiteral("\nraw"), error);
         }},
        {"db2024.txt", M16, [](const QString &folder, QString *error) {
             QString text;
             return loadDay(nullptr, folder, QDate(2024, 1, 16), &text, error);
         }},
        {"jumble.txt", "note", [](const QString &folder, QString *error) {
             return saveWholeFile(nullptr, folder + QStringLiteral("/jumble.txt"), -1,
                                  QStringLiteral("note"), error);
         }},
        {"db2024.txt", "imported", [](const QString &folder, QString *error) {
             ImportSource source;
             source.format = ImportFormat::DayOne;
             ImportEntry entry;
             entry.date = QDate(2024, 1, 15);
             entry.source = importSourceName(ImportFormat::DayOne);
             entry.text = QStringLiteral("imported");
             source.entries.push_back(entry);
             return writeImport(DiaryFolder(folder, nullptr), source, testNow(), error);
         }},
    };
    const char *names[] = {"one-day save", "raw view save", "date fix", "jumble save", "import"};
    for (int i = 0; i < 5; ++i) {
        QTest::addRow("another user's file, %s", names[i])
                << writings[i] << uint(someoneElse) << uint(someoneElsesGroup) << 0666u;
    }
    QTest::newRow("own file of a group the user is not in, one-day save")
            << daySave << uint(nobody) << uint(someoneElsesGroup) << 0660u;
}

// A file open to all that another user left in a folder the user shares
// (0666 here): the user's save cannot keep it theirs, so it becomes the
// user's own, readable by nobody else; the words they wrote are not theirs
// to read. Of a group the user cannot give the file, the file loses what
// the group was allowed.
void TestPermissions::otherUsersFileBecomesTheUsersOwn()
{
    QFETCH(Writing, writing);
    QFETCH(uint, owner);
    QFETCH(uint, group);
    QFETCH(uint, mode);
    if (::geteuid() != 0)
        QSKIP("a file of another user's can only be made by root");
    const QString file = dir->path(writing.file);
    QVERIFY(writeDiaryText(file, lines({M15, "planted"})));
    QCOMPARE(::chown(QFile::encodeName(dir->path()).constData(), nobody, nogroup), 0);
    QCOMPARE(::chown(QFile::encodeName(file).constData(), owner, group), 0);
    QCOMPARE(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);

    QString error;
    bool done = false;
    {
        Unprivileged user;
        if (!user.isUnprivileged())
            QSKIP("could not take the identity of an ordinary user");
        done = writing.run(dir->path(), &error);
    }
    QVERIFY2(done, qPrintable(error));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
    QCOMPARE(uint(st.st_uid), uint(nobody));
    QCOMPARE(uint(st.st_gid), uint(nogroup));
    QCOMPARE(QString::number(st.st_mode & 07777, 8), QStringLiteral("600"));
    QVERIFY2(readDiaryText(file).contains(writing.words), qPrintable(readDiaryText(file)));
}

QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
