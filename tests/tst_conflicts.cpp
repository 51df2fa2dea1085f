// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"
#include "diary_state.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QDir>
#include <QTest>

#include <cerrno>

// A save never silently overwrites words written by another program or
// machine since the text was loaded: the file's version is kept beside it.

namespace {
const QString copyName = QStringLiteral("db2024.txt.conflict-20240115093000");

QStringList conflictCopies(const DiaryFixture &diary)
{
    return QDir(diary.path(QString())).entryList({QStringLiteral("*.conflict-*")});
}
} // namespace

class TestConflicts : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();

    void daySaveKeepsOutsideWords_data();
    void daySaveKeepsOutsideWords();
    void wholeFileSaveKeepsOutsideWords_data();
    void wholeFileSaveKeepsOutsideWords();
    void failedConflictCopyStopsTheSave();
    void secondConflictInSameSecondGetsOwnCopy();

    void dayChangedBehindTheWindow();
    void rawViewChangedBehindTheWindow();
    void jumbleChangedBehindTheWindow();
    void ownSavesMakeNoCopy();
};

void TestConflicts::initTestCase()
{
    isolateSettings();
}

void TestConflicts::daySaveKeepsOutsideWords_data()
{
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<bool>("copied");
    QTest::newRow("unchanged") << lines({M14, "a", M15, "mine", M16}) << false;
    QTest::newRow("other days changed") << lines({M14, "b", M15, "mine", M16, "new"}) << false;
    QTest::newRow("flag changed only") << lines({M14, "a", M15 + "++++", "mine", M16}) << false;
    QTest::newRow("day changed") << lines({M14, "a", M15, "theirs", M16}) << true;
    QTest::newRow("day blanked") << lines({M14, "a", M15, "  ", M16}) << false;
    QTest::newRow("marker removed") << lines({M14, "a", M16}) << false;
    // Line ends alone are no other words: stored, the texts are the same.
    QTest::newRow("line ends changed to LF") << QString(lines({M14, "a", M15, "mine", M16})).remove(u'\r')
                                             << false;
    QTest::newRow("line ends changed to CR") << QString(lines({M14, "a", M15, "mine", M16})).remove(u'\n')
                                             << false;
    QTest::newRow("day changed, LF line ends")
            << QString(lines({M14, "a", M15, "theirs", M16})).remove(u'\r') << true;
}

void TestConflicts::daySaveKeepsOutsideWords()
{
    QFETCH(QString, onDisk);
    QFETCH(bool, copied);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), onDisk));
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    SaveGuard guard;
    guard.expected = QStringLiteral("mine\r\n");
    guard.now = testNow();
    QString error;
    QVERIFY2(saveDay(nullptr, QString(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error, &guard),
             qPrintable(error));
    QCOMPARE(guard.textInFile, QStringLiteral("new\r\n\r\n"));
    QCOMPARE(guard.conflictCopy.isEmpty(), !copied);
    QCOMPARE(conflictCopies(diary), copied ? QStringList{copyName} : QStringList());
    if (copied)
        QCOMPARE(readBytes(diary.path(copyName)), before);
    QVERIFY(readDiaryText(diary.path("db2024.txt")).contains(M15 + "\r\nnew\r\n\r\n"));
}

void TestConflicts::wholeFileSaveKeepsOutsideWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<bool>("copied");
    const QString loaded = lines({M15, "mine"});
    QTest::newRow("year file unchanged") << "db2024.txt" << 2024 << loaded << false;
    QTest::newRow("year file changed") << "db2024.txt" << 2024 << lines({M15, "theirs"}) << true;
    QTest::newRow("jumble changed") << "jumble.txt" << -1 << lines({"their note"}) << true;
    QTest::newRow("jumble emptied") << "jumble.txt" << -1 << QString() << false;
    QTest::newRow("year file's line ends changed")
            << "db2024.txt" << 2024 << QString(loaded).remove(u'\r') << false;
    QTest::newRow("jumble's last line end dropped")
            << "jumble.txt" << -1 << QString(loaded).chopped(2) << false;
    QTest::newRow("year file changed, CR line ends")
            << "db2024.txt" << 2024 << QString(lines({M15, "theirs"})).remove(u'\n') << true;
}

void TestConflicts::wholeFileSaveKeepsOutsideWords()
{
    QFETCH(QString, name);
    QFETCH(int, year);
    QFETCH(QString, onDisk);
    QFETCH(bool, copied);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path(name), onDisk));
    const QByteArray before = readBytes(diary.path(name));
    SaveGuard guard;
    guard.expected = lines({M15, "mine"});
    guard.now = testNow();
    QString error;
    QVERIFY2(saveWholeFile(nullptr, name, year, QStringLiteral("edited"), &error, &guard),
             qPrintable(error));
    QCOMPARE(readDiaryText(diary.path(name)), lines({"edited", ""}));
    QCOMPARE(guard.textInFile, lines({"edited", ""}));
    const QStringList copies = conflictCopies(diary);
    QCOMPARE(copies.size(), copied ? 1 : 0);
    if (copied) {
        QCOMPARE(copies.first(), name + ".conflict-20240115093000");
        QCOMPARE(readBytes(diary.path(copies.first())), before);
    }
}

void TestConflicts::failedConflictCopyStopsTheSave()
{
    DiaryFixture diary;
    const QString theirs = lines({M15, "theirs"});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), theirs));
    // Every step after reading the year file fails: the copy cannot be made.
    QString text;
    QString error;
    fileio::resetFaults();
    QVERIFY(readDiaryFile(nullptr, diary.path("db2024.txt"), &text, &error));
    fileio::injectFault(fileio::stepsTaken() + 1, EIO, fileio::FaultMode::Persistent);
    SaveGuard guard;
    guard.expected = QStringLiteral("mine\r\n");
    guard.now = testNow();
    const bool saved = saveDay(nullptr, QString(), QDate(2024, 1, 15), QString(),
                               QStringLiteral("new"),
                               &error, &guard);
    fileio::resetFaults();
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), theirs);
    QVERIFY(conflictCopies(diary).isEmpty());
}

void TestConflicts::secondConflictInSameSecondGetsOwnCopy()
{
    DiaryFixture diary;
    for (const char *words : {"first", "second"}) {
        QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, words})));
        SaveGuard guard;
    guard.expected = QStringLiteral("mine\r\n");
    guard.now = testNow();
        QString error;
        QVERIFY2(saveDay(nullptr, QString(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                         &error,
                         &guard),
                 qPrintable(error));
    }
    QCOMPARE(conflictCopies(diary), (QStringList{copyName, copyName + "-2"}));
    QCOMPARE(readDiaryText(diary.path(copyName)), lines({M15, "first"}));
    QCOMPARE(readDiaryText(diary.path(copyName + "-2")), lines({M15, "second"}));
}

void TestConflicts::dayChangedBehindTheWindow()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    const QString outside = lines({M14, "a", M15, "written elsewhere", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), outside));
    typeInto(window, QStringLiteral("mine "));
    ModalAnswerer answerer;
    chooseDate(window, QDate(2024, 1, 14));
    QCOMPARE(conflictCopies(diary), QStringList{copyName});
    QCOMPARE(readDiaryText(diary.path(copyName)), outside);
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M14, "a", M15, "mine loaded", "", M16}));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(copyName), qPrintable(answerer.texts.first()));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("a\n"));
}

void TestConflicts::rawViewChangedBehindTheWindow()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    const QString outside = lines({M15, "written elsewhere", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), outside));
    window.textBox()->moveCursor(QTextCursor::End);
    typeInto(window, QStringLiteral("mine"));
    ModalAnswerer answerer;
    findAction(window, QStringLiteral("&Save"))->trigger();
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(conflictCopies(diary), QStringList{copyName});
    QCOMPARE(readDiaryText(diary.path(copyName)), outside);
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M15, "loaded", M16, "mine", ""}));
}

void TestConflicts::jumbleChangedBehindTheWindow()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"loaded"})));
    diary.start.jumbleViewEnabled = true;
    diary.start.showJumbleFlag = true;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"their note"})));
    typeInto(window, QStringLiteral("mine "));
    ModalAnswerer answerer;
    findAction(window, QStringLiteral("&Save"))->trigger();
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(conflictCopies(diary), QStringList{"jumble.txt.conflict-20240115093000"});
    QCOMPARE(readDiaryText(diary.path("jumble.txt.conflict-20240115093000")), lines({"their note"}));
    QCOMPARE(readDiaryText(diary.path("jumble.txt")), lines({"mine loaded", ""}));
}

void TestConflicts::ownSavesMakeNoCopy()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    ModalAnswerer answerer;
    for (const char *words : {"one ", "two "}) {
        typeInto(window, QString::fromLatin1(words));
        findAction(window, QStringLiteral("&Save"))->trigger();
    }
    chooseDate(window, QDate(2024, 1, 14));
    findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    typeInto(window, QStringLiteral("raw "));
    findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    typeInto(window, QStringLiteral("day "));
    chooseDate(window, QDate(2024, 1, 15));
    QVERIFY(answerer.texts.isEmpty());
    QVERIFY(conflictCopies(diary).isEmpty());
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("one two loaded\n\n"));
}

QTEST_MAIN(TestConflicts)
#include "tst_conflicts.moc"
