#include "folder_claim.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// A DB folder one program has open reads as open to every other claim,
// until the first one lets go or its process is gone.
class TestFolderClaim : public QObject
{
    Q_OBJECT

private slots:
    void secondClaimSeesTheFirst();
    void markOfADeadProgramIsTakenOver();
    void folderIsNamedByItsAbsolutePath();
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

QTEST_GUILESS_MAIN(TestFolderClaim)
#include "tst_folder_claim.moc"
