// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_store.h"
#include "file_io.h"
#include "store_folder.h"
#include "test_files.h"

#include <QDir>
#include <QTest>

#include <cerrno>

// Session backups: each gets a name of its own, and only the newest of each
// year file are kept.

class TestBackups : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and for a data-driven
    // one around each row, so backups of one row cannot be counted in the next.
    void init();
    void cleanup();

    void backupsInOneSecondGetDistinctNames();
    void pruneKeepsNewest_data();
    void pruneKeepsNewest();
    void failedRemovalIsReported();

private:
    // Held by pointer because StoreFolder cannot be copied or assigned: a new folder means a new
    // object.
    std::unique_ptr<StoreFolder> dir;
    QString backupFolder() const { return dir->path(QStringLiteral("Backup")); }
    // Names only, in name order, so a test can compare the result with a sorted list.
    QStringList backups() const
    {
        return QDir(backupFolder()).entryList(QDir::Files, QDir::Name);
    }
};

void TestBackups::init()
{
    dir = std::make_unique<StoreFolder>();
    QVERIFY(dir->isValid());
}

void TestBackups::cleanup()
{
    // Destroying the folder object also clears planned faults, so one left unused does not hit the
    // next test.
    dir.reset();
}

void TestBackups::backupsInOneSecondGetDistinctNames()
{
    // All three backups get the same testNow(), so their time stamps collide at 20240115093000 and
    // the names can differ only by the count: none, then -2, then -3. The year file changes in
    // between, which makes a mixed-up copy visible.
    QString error;
    QStringList made;
    for (const char *words : {"first", "second", "third"}) {
        QVERIFY(writeDiaryText(dir->path("db2024.txt"), lines({M15, words})));
        QString path;
        QVERIFY2(createBackup(dir->path(), testNow(), &error, &path), qPrintable(error));
        QCOMPARE(readBytes(path), readBytes(dir->path("db2024.txt")));
        made << QFileInfo(path).fileName();
    }
    QCOMPARE(made, QStringList({"db2024_20240115093000.bak", "db2024_20240115093000-2.bak",
                                "db2024_20240115093000-3.bak"}));
    // Read again after the third backup: a later one in the same second must not have overwritten
    // the first.
    QCOMPARE(readBytes(dir->path("Backup/db2024_20240115093000.bak")),
             utf16WithBom(lines({M15, "first"})));
    QCOMPARE(backupFolderIn(dir->path()), dir->path() + QStringLiteral("/Backup/"));
}

void TestBackups::pruneKeepsNewest_data()
{
    // "left" is what must remain of "present" after pruning to "keep" files, with "justMade"
    // passed as the backup written last.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("justMade");
    QTest::addColumn<QStringList>("left");
    const QStringList five = {"db2024_20240101080000.bak", "db2024_20240102080000.bak",
                              "db2024_20240103080000.bak", "db2024_20240104080000.bak",
                              "db2024_20240105080000.bak"};
    // mid(2) drops the first two names, leaving those of 3, 4 and 5 January.
    QTest::newRow("newest three of five")
            << five << 3 << "db2024_20240105080000.bak" << five.mid(2);
    QTest::newRow("0 keeps all") << five << 0 << "db2024_20240105080000.bak" << five;
    QTest::newRow("fewer than the limit") << five << 30 << "db2024_20240105080000.bak" << five;
    // The limit of 1 applies to db2023 and db2024 separately, so two files remain. Counted
    // together, only one would.
    QTest::newRow("each year file on its own")
            << QStringList{"db2023_20231230080000.bak", "db2023_20231231080000.bak",
                           "db2024_20240101080000.bak", "db2024_20240102080000.bak"}
            << 1 << "db2024_20240102080000.bak"
            << QStringList{"db2023_20231231080000.bak", "db2024_20240102080000.bak"};
    // As text, "-10" sorts before "-2" and "-9", so the count has to be compared as a number. The
    // name without a count is the oldest of its second.
    QTest::newRow("same second: the higher count is newer")
            << QStringList{"db2024_20240115093000-10.bak", "db2024_20240115093000-2.bak",
                           "db2024_20240115093000-9.bak", "db2024_20240115093000.bak"}
            << 2 << "db2024_20240115093000-10.bak"
            << QStringList{"db2024_20240115093000-10.bak", "db2024_20240115093000-9.bak"};
    // By its stamp the new backup is the oldest and would go first. It takes one of the two
    // places, and 5 January, the newest of the others, takes the second.
    QTest::newRow("clock set back: the one just made stays")
            << five << 2 << "db2024_20240101080000.bak"
            << QStringList{"db2024_20240101080000.bak", "db2024_20240105080000.bak"};
    // "db2024_old.bak" has the prefix and the ending but no time stamp, so it is neither removed
    // nor counted towards the limit.
    QTest::newRow("other files are left alone")
            << QStringList{"db2024_20240101080000.bak", "db2024_20240102080000.bak", "notes.txt",
                           "db2024_old.bak", "tmp1.db"}
            << 1 << "db2024_20240102080000.bak"
            << QStringList{"db2024_20240102080000.bak", "db2024_old.bak", "notes.txt", "tmp1.db"};
}

void TestBackups::pruneKeepsNewest()
{
    QFETCH(QStringList, present);
    QFETCH(int, keep);
    QFETCH(QString, justMade);
    QFETCH(QStringList, left);
    // No backup is made here, so the folder has to be created by hand before files are written
    // into it.
    QVERIFY(QDir().mkpath(backupFolder()));
    for (const QString &name : present)
        QVERIFY(writeBytes(backupFolder() + QLatin1Char('/') + name, name.toUtf8()));
    QString error;
    QVERIFY2(pruneBackups(backupFolderIn(dir->path()), keep,
                          backupFolder() + QLatin1Char('/') + justMade, &error),
             qPrintable(error));
    // backups() lists by name, so the expected names need the same order.
    left.sort();
    QCOMPARE(backups(), left);
}

void TestBackups::failedRemovalIsReported()
{
    QVERIFY(QDir().mkpath(backupFolder()));
    const QStringList names = {"db2024_20240101080000.bak", "db2024_20240102080000.bak",
                               "db2024_20240103080000.bak"};
    for (const QString &name : names)
        QVERIFY(writeBytes(backupFolder() + QLatin1Char('/') + name, name.toUtf8()));
    // The fault strikes one removal only, which lets the test see whether pruning goes on after
    // it.
    fileio::injectFault(1, EACCES);
    QString error;
    QVERIFY(!pruneBackups(backupFolder(), 1, backupFolder() + QStringLiteral("/") + names.last(),
                          &error));
    // The prefix fits either of the two old backups, so the test does not fix which is removed
    // first.
    QVERIFY2(error.contains(QStringLiteral("db2024_2024010")) && error.contains(QStringLiteral("remove")),
             qPrintable(error));
    // The other old one is still removed; the newest is kept.
    QCOMPARE(backups().size(), 2);
    QVERIFY(backups().contains(names.last()));
}

QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"
