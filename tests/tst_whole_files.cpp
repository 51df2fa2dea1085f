// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"
#include "store_folder.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {
// Drives a whole-file save and a year-file backup through planned disk faults and checks what is
// left on disk after each attempt. Each data row gives an error and a fault mode; failEveryStep()
// then repeats the operation with the fault one step later each time. The operation lambda sets up
// the starting state and runs the code under test, and the check lambda compares the files with
// faults switched off again.
const QString CRLF = QStringLiteral("\r\n");

// Runs the operation with the n-th file-system step failing, for every n
// until the operation no longer reaches the fault.
template<typename Operation, typename Check>
void failEveryStep(int error, fileio::FaultMode mode, Operation operation, Check check)
{
    for (int step = 1; step < 100; ++step) {
        fileio::injectFault(step, error, mode);
        QString message;
        const bool done = operation(&message);
        // The count has to be read before resetFaults() clears it, and the reset has to precede
        // the check, whose own file access must not fail.
        const int steps = fileio::stepsTaken();
        fileio::resetFaults();
        // Success must come with an empty message and failure with a filled one.
        QCOMPARE(done, message.isEmpty());
        check(done, step);
        // An operation of 7 steps ends the loop at step 8, since 7 < 8 means the fault was never
        // reached. A failed check returns only from its lambda, so the test's state is asked for
        // here.
        if (QTest::currentTestFailed() || steps < step)
            return;
    }
    QFAIL("the operation never finished");
}
} // namespace

// The raw view, the jumble and the session backup replace whole files; a
// failure at any step must leave the old file, or no file, never a part.
class TestWholeFiles : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void init();
    void cleanup();

    void faultyWholeFileSaveKeepsOldFile_data();
    void faultyWholeFileSaveKeepsOldFile();
    void faultyBackupLeavesNoPartialCopy_data();
    void faultyBackupLeavesNoPartialCopy();

private:
    std::unique_ptr<StoreFolder> dir;
    QString path(const QString &name) const { return dir->path(name); }
};

void TestWholeFiles::init()
{
    // QtTest calls init() before each data row, so no row sees another's files.
    dir = std::make_unique<StoreFolder>();
    QVERIFY(dir->isValid());
}

void TestWholeFiles::cleanup()
{
    dir.reset();
}

namespace {
void addFaultRows()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    for (int e : {ENOSPC, EIO, EACCES}) {
        QTest::addRow("%s once", strerror(e)) << e << int(fileio::FaultMode::Once);
        QTest::addRow("%s from then on", strerror(e)) << e << int(fileio::FaultMode::Persistent);
    }
    // A short write carries no error code, hence the 0.
    QTest::newRow("short write") << 0 << int(fileio::FaultMode::ShortWrite);
}
} // namespace

void TestWholeFiles::faultyWholeFileSaveKeepsOldFile_data()
{
    addFaultRows();
}

void TestWholeFiles::faultyWholeFileSaveKeepsOldFile()
{
    QFETCH(int, error);
    QFETCH(int, mode);
    const QString old = lines({"old jumble"});
    const QString jumble = path("jumble.txt");
    failEveryStep(
            error, fileio::FaultMode(mode),
            [&](QString *message) {
                // A failure here leaves the message empty, so the comparison in failEveryStep()
                // fails the test.
                if (!writeDiaryText(jumble, old))
                    return false;
                return saveWholeFile(nullptr, jumble, -1, QStringLiteral("new  \nlines\t"),
                                     message);
            },
            [&](bool saved, int step) {
                // Saving drops the blanks and the tab at the line ends.
                const QString expected = saved ? lines({"new", "lines", ""}) : old;
                QVERIFY2(readDiaryText(jumble) == expected, qPrintable(QString::number(step)));
                QCOMPARE(scratchFilesIn(dir->path()), QStringList());
            });
}

void TestWholeFiles::faultyBackupLeavesNoPartialCopy_data()
{
    addFaultRows();
}

void TestWholeFiles::faultyBackupLeavesNoPartialCopy()
{
    QFETCH(int, error);
    QFETCH(int, mode);
    const QString year = lines({"|||| Monday 2024-01-15", "kept"});
    QVERIFY(writeDiaryText(path("db2024.txt"), year));
    // The name holds the time from testNow(), 2024-01-15 09:30:00.
    const QString backup = path("Backup/db2024_20240115093000.bak");
    failEveryStep(
            error, fileio::FaultMode(mode),
            [&](QString *message) {
                // A copy left by the previous round would hide a missing backup or look like a
                // partial one.
                QFile::remove(backup);
                return createBackup(dir->path(), testNow(), message);
            },
            [&](bool copied, int step) {
                if (copied)
                    QVERIFY2(readDiaryText(backup) == year, qPrintable(QString::number(step)));
                else
                    QVERIFY2(!QFile::exists(backup), qPrintable(QString::number(step)));
                QCOMPARE(readDiaryText(path("db2024.txt")), year);
                QCOMPARE(scratchFilesIn(path("Backup")), QStringList());
            });
}

QTEST_GUILESS_MAIN(TestWholeFiles)
#include "tst_whole_files.moc"
