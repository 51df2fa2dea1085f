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
// machine since the text was loaded: they are merged with its own, day by
// day, and only when the merge cannot be stored is the file's version kept
// beside it.

namespace {
// The stamp is the guard's time, so the tests can foresee this name: with guard.now set to
// testNow(), a copy of db2024.txt gets exactly these digits after ".conflict-".
const QString copyName = QStringLiteral("db2024.txt.conflict-20240115093000");

// Looks in the diary's own folder without descending into subfolders. entryList sorts by name
// unless told otherwise, so a plain copy comes before its "-2" sibling and whole lists can be
// compared.
QStringList conflictCopies(const DiaryFixture &diary)
{
    return QDir(diary.path(QString())).entryList({QStringLiteral("*.conflict-*")});
}
} // namespace

// The first tests call saveDay and saveWholeFile directly, handing over the loaded text in a
// SaveGuard and reading the outcome from it. The later ones change the file behind an open
// MainWindow and let its own actions save.
class TestConflicts : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();

    // Qt Test pairs a _data slot with its test by name. Rename both together, or QFETCH finds no
    // rows.
    void daySaveKeepsOutsideWords_data();
    void daySaveKeepsOutsideWords();
    void wholeFileSaveKeepsOutsideWords_data();
    void wholeFileSaveKeepsOutsideWords();
    void daySaveKeepsACopyWhenTheMergeCannotBeStored();
    void failedConflictCopyStopsTheSave();
    void secondConflictInSameSecondGetsOwnCopy();

    void dayChangedBehindTheWindow();
    void rawViewChangedBehindTheWindow();
    void jumbleChangedBehindTheWindow();
    void ownSavesMakeNoCopy();
};

// Qt Test runs this once ahead of the other slots, so the settings are isolated before the first
// MainWindow is built.
void TestConflicts::initTestCase()
{
    isolateSettings();
}

void TestConflicts::daySaveKeepsOutsideWords_data()
{
    // The day was loaded as "mine" and is saved as "new".
    QTest::addColumn<QString>("onDisk");
    // Words only: the test itself puts the 15 January marker in front and a blank line behind.
    QTest::addColumn<QString>("saved"); // 15 January in the file afterwards
    QTest::newRow("unchanged") << lines({M14, "a", M15, "mine", M16}) << "new";
    // 16 January holds "new" too, so finding that word alone would prove nothing. The check
    // therefore looks for it straight after the marker of the 15th.
    QTest::newRow("other days changed") << lines({M14, "b", M15, "mine", M16, "new"}) << "new";
    // The words still equal the loaded ones, so this is no conflict. The "++++" does not survive:
    // the check wants a line end right after the marker.
    QTest::newRow("flag changed only") << lines({M14, "a", M15 + "++++", "mine", M16}) << "new";
    // Both changed the one line: both versions stay.
    QTest::newRow("day changed") << lines({M14, "a", M15, "theirs", M16}) << "new\r\ntheirs";
    // A line added next to the changed one is a change of the same place,
    // as for any three-way merge.
    QTest::newRow("a line added elsewhere next to it")
            << lines({M14, "a", M15, "mine", "and theirs", M16}) << "new\r\nmine\r\nand theirs";
    // A day of mere spaces has no words to keep, so the save's text stands alone and the day does
    // not count as merged.
    QTest::newRow("day blanked") << lines({M14, "a", M15, "  ", M16}) << "new";
    // The save has to put the marker back, as the check finds "new" beneath it.
    QTest::newRow("marker removed") << lines({M14, "a", M16}) << "new";
    // Line ends alone are no other words: stored, the texts are the same.
    QTest::newRow("line ends changed to LF") << QString(lines({M14, "a", M15, "mine", M16})).remove(u'\r')
                                             << "new";
    QTest::newRow("line ends changed to CR") << QString(lines({M14, "a", M15, "mine", M16})).remove(u'\n')
                                             << "new";
    // The file comes in with bare LF, yet the merged day must be stored with CRLF between "new"
    // and "theirs".
    QTest::newRow("day changed, LF line ends")
            << QString(lines({M14, "a", M15, "theirs", M16})).remove(u'\r') << "new\r\ntheirs";
}

void TestConflicts::daySaveKeepsOutsideWords()
{
    QFETCH(QString, onDisk);
    QFETCH(QString, saved);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), onDisk));
    SaveGuard guard;
    // This is the merge base, the day as it was loaded, line end included. Against it, "new" is
    // the change made here and the row's onDisk text the change made elsewhere.
    guard.expected = QStringLiteral("mine\r\n");
    guard.now = testNow();
    QString error;
    QVERIFY2(saveDay(nullptr, QString(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error, &guard),
             qPrintable(error));
    // The base of the next save is what the view shows, so that a next save
    // of it merges again.
    QCOMPARE(guard.textInFile, QStringLiteral("new\r\n\r\n"));
    QVERIFY(guard.conflictCopy.isEmpty());
    QCOMPARE(conflictCopies(diary), QStringList());
    // Holds as long as a row expecting plain "new" is one where nothing was merged. A new row that
    // breaks this needs a column of its own.
    const bool merged = saved != QLatin1String("new");
    QCOMPARE(guard.mergedDays, merged ? QList<QDate>{QDate(2024, 1, 15)} : QList<QDate>());
    // The blank line at the end is part of the match, so a leftover line such as "mine" below the
    // expected words would fail the row.
    QVERIFY2(readDiaryText(diary.path("db2024.txt")).contains(M15 + "\r\n" + saved + "\r\n\r\n"),
             qPrintable(readDiaryText(diary.path("db2024.txt"))));
}

// When the two versions merged would be larger than a diary file can be,
// the file is kept as it is in a conflict copy before the save writes its own.
void TestConflicts::daySaveKeepsACopyWhenTheMergeCannotBeStored()
{
    DiaryFixture diary;
    const QString onDisk = lines({M14, "a", M15, "theirs", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), onDisk));
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    // The limit is worked out from the year file as it stands, so the file must be written first.
    // It leaves no room for "new" and "theirs" together, which forces the way through the copy.
    const fileio::LargestDiaryFileForTests room(roomForOneVersion(diary.path("db2024.txt")));
    SaveGuard guard;
    guard.expected = QStringLiteral("mine\r\n");
    guard.now = testNow();
    QString error;
    QVERIFY2(saveDay(nullptr, QString(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error, &guard),
             qPrintable(error));
    QCOMPARE(guard.conflictCopy, copyName);
    QCOMPARE(guard.mergedDays, QList<QDate>());
    QCOMPARE(readBytes(diary.path(copyName)), before);
    // "theirs" is gone from the year file and lives on in the copy, while 14 and 16 January stay
    // as they were.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M14, "a", M15, "new", "", M16}));
}

void TestConflicts::wholeFileSaveKeepsOutsideWords_data()
{
    QTest::addColumn<QString>("name");
    // -1 goes with jumble.txt, which belongs to no year.
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<QString>("saved"); // the file afterwards
    // Loaded as 15 January holding "mine", saved as "edited" (the day's
    // marker taken out in the raw view).
    const QString loaded = lines({M15, "mine"});
    // The saved text "edited" is stored with its line end and a blank line after it.
    const QString edited = lines({"edited", ""});
    QTest::newRow("year file unchanged") << "db2024.txt" << 2024 << loaded << edited;
    // The 15th was taken out here but changed elsewhere, so the changed day comes back below the
    // edited text.
    QTest::newRow("year file changed") << "db2024.txt" << 2024 << lines({M15, "theirs"})
                                       << lines({"edited", "", M15, "theirs", ""});
    // The 15th still reads "mine" on disk, so its removal here stands. The 16th is unknown to the
    // base and is kept.
    QTest::newRow("year file, a day added elsewhere")
            << "db2024.txt" << 2024 << lines({M15, "mine", M16, "theirs"})
            << lines({"edited", "", M16, "theirs", ""});
    // The jumble is merged as plain lines: both replacements of the loaded text stay, this save's
    // first, with no blank line between them.
    QTest::newRow("jumble changed") << "jumble.txt" << -1 << lines({"their note"})
                                    << lines({"edited", "their note", ""});
    QTest::newRow("jumble emptied") << "jumble.txt" << -1 << QString() << edited;
    QTest::newRow("year file's line ends changed")
            << "db2024.txt" << 2024 << QString(loaded).remove(u'\r') << edited;
    QTest::newRow("jumble's last line end dropped")
            << "jumble.txt" << -1 << QString(loaded).chopped(2) << edited;
    QTest::newRow("year file changed, CR line ends")
            << "db2024.txt" << 2024 << QString(lines({M15, "theirs"})).remove(u'\n')
            << lines({"edited", "", M15, "theirs", ""});
}

void TestConflicts::wholeFileSaveKeepsOutsideWords()
{
    QFETCH(QString, name);
    QFETCH(int, year);
    QFETCH(QString, onDisk);
    QFETCH(QString, saved);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path(name), onDisk));
    SaveGuard guard;
    // The same base serves the jumble rows, where the marker is just another line of text.
    guard.expected = lines({M15, "mine"});
    guard.now = testNow();
    QString error;
    QVERIFY2(saveWholeFile(nullptr, name, year, QStringLiteral("edited"), &error, &guard),
             qPrintable(error));
    QCOMPARE(readDiaryText(diary.path(name)), saved);
    // The guard reports the text of this save, even where the merged file holds more. The next
    // save is thus compared with what the view shows, and the outside words count as a change
    // again.
    QCOMPARE(guard.textInFile, lines({"edited", ""}));
    QCOMPARE(guard.merged, saved != lines({"edited", ""}));
    QCOMPARE(conflictCopies(diary), QStringList());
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
    // Without this limit the save could merge and would never need the copy whose failure is
    // tested here.
    const fileio::LargestDiaryFileForTests room(roomForOneVersion(diary.path("db2024.txt")));
    // Counted from the injection on: the very next step fails, and every one after.
    fileio::injectFault(1, EIO, fileio::FaultMode::Persistent);
    SaveGuard guard;
    guard.expected = QStringLiteral("mine\r\n");
    guard.now = testNow();
    // The result is kept for later because a failing QVERIFY leaves the test at once, which would
    // skip the reset and leave the persistent fault switched on.
    const bool saved = saveDay(nullptr, QString(), QDate(2024, 1, 15), QString(),
                               QStringLiteral("new"),
                               &error, &guard);
    fileio::resetFaults();
    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    // The save must give up before it touches the year file, since the outside words exist nowhere
    // else by then.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), theirs);
    QVERIFY(conflictCopies(diary).isEmpty());
}

void TestConflicts::secondConflictInSameSecondGetsOwnCopy()
{
    DiaryFixture diary;
    for (const char *words : {"first", "second"}) {
        QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, words})));
        // Measured anew in each round, as "second" is longer than "first". The former limit ends
        // with its round, before the file is written again.
        const fileio::LargestDiaryFileForTests room(roomForOneVersion(diary.path("db2024.txt")));
        SaveGuard guard;
        guard.expected = QStringLiteral("mine\r\n");
        guard.now = testNow();
        QString error;
        QVERIFY2(saveDay(nullptr, QString(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                         &error,
                         &guard),
                 qPrintable(error));
    }
    // Both rounds ask for the same stamp. The later copy gets "-2" instead of replacing the
    // earlier one, and the contents below prove which is which.
    QCOMPARE(conflictCopies(diary), (QStringList{copyName, copyName + "-2"}));
    QCOMPARE(readDiaryText(diary.path(copyName)), lines({M15, "first"}));
    QCOMPARE(readDiaryText(diary.path(copyName + "-2")), lines({M15, "second"}));
}

void TestConflicts::dayChangedBehindTheWindow()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "loaded", M16})));
    // The window loads the day while it is built, so the outside write has to come after this
    // line. Written earlier, it would simply be the loaded text.
    MainWindow window(diary.start, diary.clock);
    const QString outside = lines({M14, "a", M15, "written elsewhere", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), outside));
    typeInto(window, QStringLiteral("mine "));
    ModalAnswerer answerer;
    // Leaving the 15th is what saves it; no save action is triggered here.
    chooseDate(window, QDate(2024, 1, 14));
    QCOMPARE(conflictCopies(diary), QStringList());
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M14, "a", M15, "mine loaded", "written elsewhere", "", M16}));
    QCOMPARE(answerer.texts.size(), 0);
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("a\n"));
}

void TestConflicts::rawViewChangedBehindTheWindow()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    // Switch first, then change the file: the raw view must have loaded the old text for the
    // change to happen behind it.
    findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    const QString outside = lines({M15, "written elsewhere", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), outside));
    // At the end the typed word falls under 16 January, while the outside change is in the 15th.
    // Changes to different days both go in without sharing a place.
    window.textBox()->moveCursor(QTextCursor::End);
    typeInto(window, QStringLiteral("mine"));
    ModalAnswerer answerer;
    findAction(window, QStringLiteral("&Save"))->trigger();
    QCOMPARE(answerer.texts.size(), 0);
    QCOMPARE(conflictCopies(diary), QStringList());
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M15, "written elsewhere", "", M16, "mine", ""}));
}

void TestConflicts::jumbleChangedBehindTheWindow()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"loaded"})));
    // These flags belong to the start state handed to the window, so they are set before it is
    // built.
    diary.start.jumbleViewEnabled = true;
    diary.start.showJumbleFlag = true;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"their note"})));
    typeInto(window, QStringLiteral("mine "));
    ModalAnswerer answerer;
    findAction(window, QStringLiteral("&Save"))->trigger();
    QCOMPARE(answerer.texts.size(), 0);
    QCOMPARE(conflictCopies(diary), QStringList());
    QCOMPARE(readDiaryText(diary.path("jumble.txt")), lines({"mine loaded", "their note", ""}));
}

void TestConflicts::ownSavesMakeNoCopy()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    ModalAnswerer answerer;
    // The second round is the real test: the base must have moved on to "one loaded", or the
    // window would take its own first save for outside words.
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
    // A needless merge leaves no copy behind, but it would repeat lines here, so the text is
    // checked as well.
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("one two loaded\n\n"));
}

QTEST_MAIN(TestConflicts)
#include "tst_conflicts.moc"
