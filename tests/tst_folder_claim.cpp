// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_claim.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// A DB folder one program has open reads as open to every other claim,
// until the first one lets go or its process is gone. Marks are believed
// only in a folder of the user's own that nobody else may write to.
class TestFolderClaim : public QObject
{
    Q_OBJECT

private slots:
    void secondClaimSeesTheFirst();
    void markOfADeadProgramIsTakenOver();
    void folderIsNamedByItsAbsolutePath();
    void markIsBelievedInAPrivateFolderOnly_data();
    void markIsBelievedInAPrivateFolderOnly();
    void markFolderIn_data();
    void markFolderIn();
};

void TestFolderClaim::secondClaimSeesTheFirst()
{
    QTemporaryDir marks;
    QTemporaryDir diary;
    auto first = std::make_unique<FolderClaim>(marks.path());
    FolderClaim second(marks.path());
    QVERIFY(!second.openElsewhere(diary.path()));
    QVERIFY(first->claim(diary.path()));
    QVERIFY(!first->openElsewhere(diary.path()));
    QVERIFY(second.openElsewhere(diary.path()));
    QVERIFY(!second.claim(diary.path()));
    QVERIFY(!second.openElsewhere(diary.path() + "/other"));

    // Claiming another folder lets go of the first.
    QVERIFY(first->claim(diary.path() + "/other"));
    QVERIFY(!second.openElsewhere(diary.path()));
    QVERIFY(second.claim(diary.path()));
    first.reset();
    QVERIFY(!second.openElsewhere(diary.path() + "/other"));
}

void TestFolderClaim::markOfADeadProgramIsTakenOver()
{
    QTemporaryDir marks;
    QTemporaryDir diary;
    QString mark;
    {
        FolderClaim probe(marks.path());
        QVERIFY(probe.claim(diary.path()));
        mark = marks.filePath(QDir(marks.path()).entryList({"open-*.lock"}).value(0));
        QVERIFY(QFile::exists(mark));
    }
    QVERIFY(!QFile::exists(mark));
    // What a program that died leaves: its mark, naming a process that no
    // longer runs (pid_max is far below this number).
    QVERIFY(writeBytes(mark, "999999999\nquillory\n" + QSysInfo::machineHostName().toUtf8() + "\n"));
    FolderClaim next(marks.path());
    QVERIFY(!next.openElsewhere(diary.path()));
    QVERIFY(next.claim(diary.path()));
}

void TestFolderClaim::folderIsNamedByItsAbsolutePath()
{
    QTemporaryDir marks;
    QTemporaryDir diary;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(diary.path()));
    FolderClaim byWorkingDirectory(marks.path());
    QVERIFY(byWorkingDirectory.claim(QString()));
    FolderClaim byPath(marks.path());
    QVERIFY(byPath.openElsewhere(diary.path()));
    QVERIFY(byPath.openElsewhere(diary.path() + "/."));
    QVERIFY(QDir::setCurrent(before));
}

void TestFolderClaim::markIsBelievedInAPrivateFolderOnly_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("othersOwnIt");
    QTest::addColumn<bool>("believed");
    QTest::newRow("the user's, private") << 0700 << false << true;
    QTest::newRow("the user's, readable by all (an earlier version's)") << 0755 << false << true;
    QTest::newRow("writable by the group") << 0770 << false << false;
    QTest::newRow("writable by all") << 0777 << false << false;
    QTest::newRow("shared like the temporary folder") << 01777 << false << false;
    QTest::newRow("another user's") << 0755 << true << false;
}

// A mark planted where another user may write, or in another user's
// folder, neither warns nor keeps this program from marking its folder; the
// diary works as it does without marks.
void TestFolderClaim::markIsBelievedInAPrivateFolderOnly()
{
    QFETCH(int, mode);
    QFETCH(bool, othersOwnIt);
    QFETCH(bool, believed);
    if (othersOwnIt && ::geteuid() != 0)
        QSKIP("Only root can give a folder to another user.");
    QTemporaryDir base;
    QTemporaryDir diary;
    const QString marks = base.filePath(QStringLiteral("marks"));
    QVERIFY(QDir().mkdir(marks));
    FolderClaim planted(marks);
    QVERIFY(planted.claim(diary.path()));
    const QByteArray encoded = QFile::encodeName(marks);
    QVERIFY(::chmod(encoded.constData(), mode_t(mode)) == 0);
    // nobody's user and group.
    if (othersOwnIt)
        QVERIFY(::chown(encoded.constData(), 65534, 65534) == 0);

    FolderClaim starting(marks);
    QCOMPARE(starting.openElsewhere(diary.path()), believed);
    QCOMPARE(starting.claim(diary.path()), !believed);
    QCOMPARE(starting.openElsewhere(diary.path()), believed);
}

void TestFolderClaim::markFolderIn_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("marks");
    QTest::newRow("the runtime folder") << "/run/user/1000" << "/home/u/.cache/quillory"
                                        << "/run/user/1000/quillory";
    QTest::newRow("no runtime folder: the program's cache, not the shared temporary folder")
            << "" << "/home/u/.cache/quillory" << "/home/u/.cache/quillory/open-folders";
    QTest::newRow("neither: no marks") << "" << "" << "";
}

void TestFolderClaim::markFolderIn()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, marks);
    QCOMPARE(FolderClaim::markFolderIn(runtime, cache), marks);
}

QTEST_GUILESS_MAIN(TestFolderClaim)
#include "tst_folder_claim.moc"
