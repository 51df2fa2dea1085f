// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_store.h"
#include "store_folder.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <memory>

// A diary is private: whatever the umask, every file the diary creates is
// its owner's only, and every folder it creates too; a file that exists
// keeps the permissions it has.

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

} // namespace

// Every test gets a new store folder and a known umask. The table rows carry the creating step as
// a function, so one test body serves them all and only checks the mode of the path that the row
// names.
class TestPermissions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createdPrivately_data();
    void createdPrivately();
    void existingFileKeepsItsMode();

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
    // The path is relative to the store folder, and the mode is written as an octal number.
    QTest::addColumn<QString>("created");
    QTest::addColumn<int>("mode");

    // Loading a day is enough to make its year file; nothing is saved in this row.
    QTest::newRow("year file made for a day") << Creation([](const QString &folder, QString *error) {
        QString text;
        return loadDay(nullptr, folder, QDate(2024, 1, 15), &text, error);
    }) << "db2024.txt" << 0600;
    QTest::newRow("jumble") << Creation([](const QString &folder, QString *error) {
        return ensureJumbleFile(folder, error);
    }) << "jumble.txt" << 0600;
    // Two folder levels are missing here. The outer one is checked, since making only the
    // innermost private would leave it at 0755.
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
    // The same steps serve two rows, one for the folder and one for the file in it, whose name
    // carries the time from testNow().
    QTest::newRow("backup folder") << backup << "Backup" << 0700;
    QTest::newRow("session backup") << backup << "Backup/db2024_20240115093000.bak" << 0600;
    QTest::newRow("conflict copy") << Creation([](const QString &folder, QString *error) {
        const QString file = folder + QStringLiteral("/db2024.txt");
        // The year file is opened to all first, so the copy can't end up private merely by taking
        // over its mode.
        if (!writeDiaryText(file, lines({M15, "written elsewhere"}))
            || ::chmod(QFile::encodeName(file).constData(), 0644) != 0)
            return false;
        // saveDay reports the copy's path back through the guard; comparing it makes sure that the
        // file checked below is the one this save made.
        SaveGuard guard{QStringLiteral("\r\n"), {}, {}, testNow()};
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

QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
