// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_transfer.h"
#include "file_io.h"
#include "store_folder.h"
#include "test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

// The diary taken along to another DB folder: what goes, what a move leaves,
// files the new folder holds already, and every file-system step failed.

namespace {

// The time is fixed so that conflict names are known in advance: 2024-01-15 09:30:00 gives the
// 20240115093000 in stamp. Change the two together.
const QDateTime now(QDate(2024, 1, 15), QTime(9, 30));
const QString stamp = QStringLiteral(".conflict-20240115093000");

using Files = QMap<QString, QByteArray>;

// The old folder as a user has it: two years, the jumble, a backup, and
// files that are not the diary's.
Files diaryFixture()
{
    return {
        {"db2023.txt", utf16WithBom(lines({"|||| Sunday 2023-01-01", "twenty-three"}))},
        {"db2024.txt", utf16WithBom(lines({M15, "twenty-four"}))},
        {"jumble.txt", utf16WithBom(lines({"a note"}))},
        {"Backup/db2024_20240110093000.bak", utf16WithBom(lines({M15, "older"}))},
    };
}

// db02024.txt has a leading zero: turned into a number its year would still be 2024, so the name
// itself has to be checked. The file in Backup keeps that folder in use after a move.
const Files notTheDiary = {
    {"notes.txt", "the user's own"},
    {"db02024.txt", "not a year file's name"},
    {"Backup/tmp1.db.Ab3dE9", "left by a crash"},
};

// Lays out a folder from a map, making the folder itself and parents such as Backup on the way. It
// stops at the first failure and returns false, with the earlier files left in place; an empty map
// creates nothing and counts as success.
bool writeFiles(const QString &folder, const Files &files)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder + QLatin1Char('/') + it.key();
        if (!QDir().mkpath(QFileInfo(path).path()) || !writeBytes(path, it.value()))
            return false;
    }
    return true;
}

// Every file under folder, by its path relative to it.
Files filesIn(const QString &folder)
{
    Files files;
    // Hidden files are listed too, so a leftover with a name beginning with a dot would show up in
    // the comparisons.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return files;
}

// On a name in both maps the entry from more wins. files is taken by value, so the caller's map
// stays as it was.
Files merged(Files files, const Files &more)
{
    for (auto it = more.begin(); it != more.end(); ++it)
        files.insert(it.key(), it.value());
    return files;
}

// Lists names and sizes for failure messages, in key order as QMap keeps it. Two files of equal
// size look the same here even when their bytes differ.
QString describe(const Files &files)
{
    QStringList lines;
    for (auto it = files.begin(); it != files.end(); ++it)
        lines << it.key() + QStringLiteral(": ") + QString::number(it.value().size()) + " bytes";
    return lines.join(QStringLiteral(", "));
}

} // namespace

class TestDiaryTransfer : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void staysBehind_data();
    void staysBehind();
    void carries_data();
    void carries();
    void sameFolderIsRefused_data();
    void sameFolderIsRefused();
    void failedStepsLeaveTheOldFolderWhole_data();
    void failedStepsLeaveTheOldFolderWhole();
    void wordsWrittenMeanwhileAreKept_data();
    void wordsWrittenMeanwhileAreKept();
    void linkedBackupFolderIsRefused_data();
    void linkedBackupFolderIsRefused();
    void linkedNewFolderIsFollowed();
};

void TestDiaryTransfer::staysBehind_data()
{
    QTest::addColumn<Files>("from");
    QTest::addColumn<Files>("to");
    QTest::addColumn<bool>("same");
    QTest::addColumn<bool>("staysBehind");
    const Files year{{"db2024.txt", "x"}};
    QTest::newRow("old has years, new none") << year << Files{} << false << true;
    // A jumble alone does not make the new folder a diary of its own; a single year file, as in
    // the next row, does.
    QTest::newRow("new holds only a jumble") << year << Files{{"jumble.txt", "x"}} << false << true;
    QTest::newRow("new has a year of its own") << year << Files{{"db1999.txt", "x"}} << false
                                               << false;
    QTest::newRow("old has none") << Files{{"jumble.txt", "x"}} << Files{} << false << false;
    QTest::newRow("the same folder") << year << Files{} << true << false;
}

void TestDiaryTransfer::staysBehind()
{
    QFETCH(Files, from);
    QFETCH(Files, to);
    QFETCH(bool, same);
    QFETCH(bool, staysBehind);
    QTemporaryDir a;
    QTemporaryDir b;
    QVERIFY(writeFiles(a.path(), from));
    QVERIFY(writeFiles(b.path(), to));
    // The same folder named another way.
    const QString target = same ? a.path() + QStringLiteral("/.") : b.path();
    QCOMPARE(diaryStaysBehind(a.path(), target), staysBehind);
}

void TestDiaryTransfer::carries_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<Files>("inNewFolder");   // before the transfer
    QTest::addColumn<Files>("expectedNew");   // the new folder after it
    QTest::addColumn<QStringList>("keptBeside");
    const Files diary = diaryFixture();
    const Files theirJumble{{"jumble.txt", utf16WithBom(lines({"their note"}))}};
    const Files theirBackup{{"Backup/db2024_20240110093000.bak", "their backup"}};
    for (const bool move : {false, true}) {
        const QByteArray mode = move ? "move: " : "copy: ";
        QTest::newRow(mode + "into an empty folder") << move << Files{} << diary << QStringList{};
        // The inner merge puts their jumble over ours, the outer one adds ours under the stamped
        // name. So jumble.txt is expected to hold "their note" and
        // jumble.txt.conflict-20240115093000 "a note".
        QTest::newRow(mode + "a jumble of their own is kept, ours beside it")
                << move << theirJumble
                << merged(merged(diary, theirJumble),
                          {{"jumble.txt" + stamp, diary.value("jumble.txt")}})
                << QStringList{"jumble.txt" + stamp};
        QTest::newRow(mode + "a backup of the same name is kept, ours beside it")
                << move << theirBackup
                << merged(merged(diary, theirBackup),
                          {{"Backup/db2024_20240110093000.bak" + stamp,
                            diary.value("Backup/db2024_20240110093000.bak")}})
                << QStringList{"Backup/db2024_20240110093000.bak" + stamp};
        // Both jumble.txt and the stamped name are taken here, so the numbering starts at -2 and
        // the earlier conflict copy stays untouched.
        QTest::newRow(mode + "a second conflict copy gets a number")
                << move
                << merged(theirJumble, {{"jumble.txt" + stamp, "an earlier conflict copy"}})
                << merged(merged(diary, theirJumble),
                          {{"jumble.txt" + stamp, "an earlier conflict copy"},
                           {"jumble.txt" + stamp + "-2", diary.value("jumble.txt")}})
                << QStringList{"jumble.txt" + stamp + "-2"};
        // Nothing is written beside it, yet the file still counts as carried, and a move still
        // removes the old one.
        QTest::newRow(mode + "the same bytes there already are no conflict")
                << move << Files{{"jumble.txt", diary.value("jumble.txt")}} << diary
                << QStringList{};
    }
}

void TestDiaryTransfer::carries()
{
    QFETCH(bool, move);
    QFETCH(Files, inNewFolder);
    QFETCH(Files, expectedNew);
    QFETCH(QStringList, keptBeside);
    QTemporaryDir from;
    QTemporaryDir to;
    QVERIFY(writeFiles(from.path(), merged(diaryFixture(), notTheDiary)));
    QVERIFY(writeFiles(to.path(), inNewFolder));

    TransferReport report;
    QString error;
    QVERIFY2(transferDiary(from.path(), to.path(), move ? TransferMode::Move : TransferMode::Copy,
                           now, &report, &error),
             qPrintable(error));
    const Files afterNew = filesIn(to.path());
    QVERIFY2(afterNew == expectedNew, qPrintable(describe(afterNew)));
    // A move leaves what is not the diary's, and no empty backup folder.
    const Files afterOld = filesIn(from.path());
    const Files expectedOld = move ? notTheDiary : merged(diaryFixture(), notTheDiary);
    QVERIFY2(afterOld == expectedOld, qPrintable(describe(afterOld)));
    QStringList kept;
    for (const QString &path : std::as_const(report.keptBeside))
        kept << QDir(to.path()).relativeFilePath(path);
    QCOMPARE(kept, keptBeside);
    // carried holds just the files that ended up under their own name: 4 in an empty folder, 4 - 1
    // = 3 when one had to go beside another.
    QCOMPARE(report.carried.size(), diaryFixture().size() - keptBeside.size());
    QCOMPARE(report.notRemoved, QStringList());
    // Copies are private, as every file the diary makes.
    for (const QString &name : expectedNew.keys()) {
        // These were written by the test before the transfer, so their permissions say nothing
        // about it.
        if (inNewFolder.contains(name))
            continue;
        const QFile::Permissions mode = QFileInfo(to.filePath(name)).permissions();
        QVERIFY2(!(mode & (QFile::ReadGroup | QFile::ReadOther)), qPrintable(name));
    }
}

void TestDiaryTransfer::sameFolderIsRefused_data()
{
    QTest::addColumn<QString>("otherName");
    QTest::newRow("the same path") << QString();
    // Here the two paths differ as text but lead to one folder, so comparing strings would miss
    // it.
    QTest::newRow("through a link") << "link";
}

void TestDiaryTransfer::sameFolderIsRefused()
{
    QFETCH(QString, otherName);
    QTemporaryDir base;
    const QString folder = base.filePath("diary");
    QVERIFY(writeFiles(folder, diaryFixture()));
    QString other = folder;
    if (!otherName.isEmpty()) {
        other = base.filePath(otherName);
        QVERIFY(QFile::link(folder, other));
    }
    TransferReport report;
    QString error;
    // A move into the same folder could end with removing the only copy, which the check on
    // filesIn() below would show.
    QVERIFY(!transferDiary(folder, other, TransferMode::Move, now, &report, &error));
    QVERIFY2(error.contains("same folder"), qPrintable(error));
    QVERIFY(filesIn(folder) == diaryFixture());
}

void TestDiaryTransfer::failedStepsLeaveTheOldFolderWhole_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<int>("error");
    QTest::addColumn<fileio::FaultMode>("mode");
    for (const bool move : {false, true}) {
        for (const FaultKind &kind : faultKinds())
            QTest::newRow((move ? "move, " : "copy, ") + kind.name) << move << kind.error << kind.mode;
    }
}

// Each step of the transfer failed in turn: it fails as a whole, with the
// old folder as it was and no copy left in the new one, or it succeeds
// with every file in the new folder; a move's old file that stayed is
// reported.
void TestDiaryTransfer::failedStepsLeaveTheOldFolderWhole()
{
    QFETCH(bool, move);
    QFETCH(int, error);
    QFETCH(fileio::FaultMode, mode);
    const Files theirJumble{{"jumble.txt", "their note"}};
    int failures = 0;
    for (int step = 1;; ++step) {
        StoreFolder from;
        QTemporaryDir to;
        QVERIFY(writeFiles(from.path(), diaryFixture()));
        QVERIFY(writeFiles(to.path(), theirJumble));
        fileio::injectFault(step, error, mode);
        TransferReport report;
        QString failure;
        const bool done = transferDiary(from.path(), to.path(),
                                        move ? TransferMode::Move : TransferMode::Copy, now,
                                        &report, &failure);
        const bool reached = fileio::stepsTaken() >= step;
        fileio::resetFaults();
        const QByteArray where = "at step " + QByteArray::number(step);
        const Files afterNew = filesIn(to.path());
        const Files afterOld = filesIn(from.path());
        if (!done) {
            ++failures;
            QVERIFY2(reached, where);
            QVERIFY2(afterOld == diaryFixture(), where + ": " + qPrintable(describe(afterOld)));
            if (error != 0)
                QVERIFY2(failure.contains(QString::fromLocal8Bit(strerror(error))),
                         where + ": " + qPrintable(failure));
            // Whatever the undo could not remove is named.
            for (const QString &name : afterNew.keys()) {
                if (!theirJumble.contains(name))
                    QVERIFY2(failure.contains(name), where + ": " + qPrintable(failure));
            }
            QCOMPARE(afterNew.value("jumble.txt"), theirJumble.value("jumble.txt"));
            QCOMPARE(report.carried, QStringList());
            continue;
        }
        const Files whole = merged(merged(diaryFixture(), theirJumble),
                                   {{"jumble.txt" + stamp, diaryFixture().value("jumble.txt")}});
        QVERIFY2(afterNew == whole, where + ": " + qPrintable(describe(afterNew)));
        if (move) {
            // An old file that stayed is a spare copy, and says so. It is
            // taken from its name before it goes; when the step that gives
            // the name back fails as well, it stays under the name it had
            // then.
            QCOMPARE(report.notRemoved.size(), afterOld.size());
            for (auto it = afterOld.begin(); it != afterOld.end(); ++it) {
                QString name = it.key();
                if (name.endsWith(QLatin1String(".being-moved"))) {
                    name.chop(12);
                    QVERIFY2(report.notRemoved.join(' ').contains(it.key()),
                             where + ": " + qPrintable(report.notRemoved.join(' ')));
                }
                QCOMPARE(it.value(), diaryFixture().value(name));
            }
        } else {
            QVERIFY2(afterOld == diaryFixture(), where + ": " + qPrintable(describe(afterOld)));
        }
        if (!reached)
            break;
    }
    // A short write is written on to the end: it never fails.
    QCOMPARE(failures > 0, mode != fileio::FaultMode::ShortWrite);
}

namespace {

// How another program (a sync client, an editor) writes to a year file.
enum class Writer { InPlace, Appending, ByRename };

// Writes bytes to path the way writer does, if there is a file at path.
bool writeMeanwhile(const QString &path, const QByteArray &bytes, Writer writer)
{
    if (!QFile::exists(path))
        return false;
    if (writer == Writer::ByRename) {
        const QString scratch = path + QStringLiteral(".their-scratch");
        return writeBytes(scratch, bytes)
                && std::rename(QFile::encodeName(scratch).constData(),
                               QFile::encodeName(path).constData())
                == 0;
    }
    QFile file(path);
    if (!file.open(writer == Writer::Appending ? QIODevice::Append : QIODevice::ReadWrite))
        return false;
    const QByteArray more = writer == Writer::Appending ? bytes.mid(file.size()) : bytes;
    return file.write(more) == more.size();
}

} // namespace

void TestDiaryTransfer::wordsWrittenMeanwhileAreKept_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<QByteArray>("written");
    // The same size as the old words, so only the bytes tell them apart.
    QTest::newRow("rewritten in place, same size")
            << Writer::InPlace << utf16WithBom(lines({M15, "TWENTY-FOUR"}));
    QTest::newRow("appended to")
            << Writer::Appending << utf16WithBom(lines({M15, "twenty-four", "and more"}));
    QTest::newRow("replaced through a rename")
            << Writer::ByRename << utf16WithBom(lines({M15, "twenty-four", "replaced"}));
}

// Another program writes to a year file before each file-system step of a
// move in turn. Its words are never lost: the move fails with the old folder
// as it was and the file named, or it carries them, or the file stays in the
// old folder with them and the report says so.
void TestDiaryTransfer::wordsWrittenMeanwhileAreKept()
{
    QFETCH(Writer, writer);
    QFETCH(QByteArray, written);
    const QString name = QStringLiteral("db2024.txt");
    int steps = 0;
    {
        StoreFolder from;
        QTemporaryDir to;
        QVERIFY(writeFiles(from.path(), diaryFixture()));
        TransferReport report;
        QString failure;
        QVERIFY2(transferDiary(from.path(), to.path(), TransferMode::Move, now, &report, &failure),
                 qPrintable(failure));
        steps = fileio::stepsTaken();
    }
    int refused = 0;
    int keptInOld = 0;
    for (int step = 1; step <= steps; ++step) {
        StoreFolder from;
        QTemporaryDir to;
        QVERIFY(writeFiles(from.path(), diaryFixture()));
        bool wrote = false;
        faults.actBefore(step, [&] { wrote = writeMeanwhile(from.path(name), written, writer); });
        TransferReport report;
        QString failure;
        const bool done =
                transferDiary(from.path(), to.path(), TransferMode::Move, now, &report, &failure);
        fileio::resetFaults();
        const QByteArray where = "before step " + QByteArray::number(step);
        const Files afterOld = filesIn(from.path());
        const Files afterNew = filesIn(to.path());
        QVERIFY2(wrote || step > 1, where + ": the first step came before any write");
        if (!wrote) {
            QVERIFY2(done, qPrintable(failure));
            continue;
        }
        if (!done) {
            ++refused;
            QVERIFY2(afterOld == merged(diaryFixture(), {{name, written}}),
                     where + ": " + qPrintable(describe(afterOld)));
            QVERIFY2(afterNew.isEmpty(), where + ": " + qPrintable(describe(afterNew)));
            QVERIFY2(failure.contains(QDir::toNativeSeparators(from.path(name))),
                     where + ": " + qPrintable(failure));
            continue;
        }
        if (afterOld.contains(name)) {
            ++keptInOld;
            QVERIFY2(afterOld.value(name) == written, where);
            QCOMPARE(report.changedSinceCopied, QStringList{from.path(name)});
        } else {
            QVERIFY2(afterNew.value(name) == written, where + ": the words written are lost");
            QCOMPARE(report.changedSinceCopied, QStringList());
        }
        QCOMPARE(report.notRemoved, QStringList());
    }
    QVERIFY2(refused > 0, "no write came between the copy and the check");
    QVERIFY2(keptInOld > 0, "no write came between the check and the removal");
}

void TestDiaryTransfer::linkedBackupFolderIsRefused_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("dangling");
    for (const bool move : {false, true}) {
        const QByteArray mode = move ? "move: " : "copy: ";
        QTest::newRow(mode + "a link to a folder elsewhere") << move << false;
        QTest::newRow(mode + "a link to nothing") << move << true;
    }
}

// "Backup" in the new folder is a link: the backups are not written where
// it points, and the transfer fails with the old folder as it was.
void TestDiaryTransfer::linkedBackupFolderIsRefused()
{
    QFETCH(bool, move);
    QFETCH(bool, dangling);
    QTemporaryDir from;
    QTemporaryDir to;
    QTemporaryDir elsewhere;
    QVERIFY(writeFiles(from.path(), diaryFixture()));
    const QString pointed = elsewhere.filePath(dangling ? "gone" : "");
    QVERIFY(QFile::link(pointed, to.filePath("Backup")));
    TransferReport report;
    QString error;
    QVERIFY(!transferDiary(from.path(), to.path(), move ? TransferMode::Move : TransferMode::Copy,
                           now, &report, &error));
    QVERIFY2(error.contains(QLatin1Char('"') + QDir::toNativeSeparators(to.filePath("Backup"))
                            + QLatin1Char('"'))
                     && error.contains("symbolic link"),
             qPrintable(error));
    QVERIFY(filesIn(from.path()) == diaryFixture());
    QVERIFY2(filesIn(to.path()).isEmpty(), qPrintable(describe(filesIn(to.path()))));
    QVERIFY(QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    QVERIFY(QFileInfo(to.filePath("Backup")).isSymLink());
}

// The new folder itself, chosen through a link (into a synced folder, say),
// takes the diary where the link points.
void TestDiaryTransfer::linkedNewFolderIsFollowed()
{
    QTemporaryDir from;
    QTemporaryDir base;
    QVERIFY(writeFiles(from.path(), diaryFixture()));
    QVERIFY(QDir(base.path()).mkdir("real"));
    QVERIFY(QFile::link(base.filePath("real"), base.filePath("chosen")));
    TransferReport report;
    QString error;
    QVERIFY2(transferDiary(from.path(), base.filePath("chosen"), TransferMode::Move, now, &report,
                           &error),
             qPrintable(error));
    QVERIFY2(filesIn(base.filePath("real")) == diaryFixture(),
             qPrintable(describe(filesIn(base.filePath("real")))));
    QVERIFY(filesIn(from.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestDiaryTransfer)
#include "tst_diary_transfer.moc"
