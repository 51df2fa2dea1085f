// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"
#include "day_text.h"
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "folder_claim.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QTest>
#include <QToolBar>

#include <cerrno>
#include <unistd.h>

// Checks the main window from the outside: what it shows for a day, when it writes the year file,
// and what becomes of the text when a read or a save goes wrong. A typical test prepares files in
// a DiaryFixture, makes a MainWindow on it, types or triggers menu actions, and then compares the
// text box, the unsaved mark and the file on disk. Today is 2024-01-15 unless the fixture is given
// another date. Tests that expect a dialog must have a ModalAnswerer in place before the step that
// opens it, and injected file faults are reset before the results are checked.
class TestMainWindow : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();

    void startsOnTodayInEmptyFolder();
    void buildsMenusAndToolBar_data();
    void buildsMenusAndToolBar();
    void controlsSayWhatTheyShow();
    void showsDayText();
    void savesDayBeingLeft();
    void enterOnSameDateDoesNothing();
    void saveShowsAndClearsUnsavedMarker();
    void whiteSpaceAtEndsIsNoChange_data();
    void whiteSpaceAtEndsIsNoChange();
    void changeMarkerFollowsEdits_data();
    void changeMarkerFollowsEdits();
    void gotoTodaySavesAndReloads();
    void yearChangeSavesIntoOldYear();
    void missingMarkerInsertedWhenShown();
    void failedSaveKeepsTextAndDay_data();
    void failedSaveKeepsTextAndDay();
    void diskFaultKeepsText_data();
    void diskFaultKeepsText();
    void unreadableFileIsNotShownOrOverwritten();
    void markerRemovedBehindTheBackIsRestored();
    void exitClosesTheWindow();
    void folderOpenElsewhereAsks_data();
    void folderOpenElsewhereAsks();
    void unexpectedDialogFailsTheTest();
    void iconsFromTheStartingFolder_data();
    void iconsFromTheStartingFolder();
};

// Runs before every other test, since each window made later may read or write settings.
void TestMainWindow::initTestCase()
{
    isolateSettings();
}

// Making the window is enough to create the year file for the current year. Nothing is typed or
// saved here.
void TestMainWindow::startsOnTodayInEmptyFolder()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    // "[*]" is Qt's placeholder for the modified mark. windowTitle gives it back as it was set,
    // and it is replaced only in what is displayed.
    QCOMPARE(window.windowTitle(), QStringLiteral("Quillory[*]"));
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), yearFileFixture(2024));
    QCOMPARE(window.textBox()->toPlainText().trimmed(), QString());
    QCOMPARE(unsavedMarkerOf(window), QString());
    // The icon follows the first paint.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!window.windowIcon().isNull());
}

// Texts, shortcuts and tips are compared letter by letter, so rewording one in the window means
// changing its row too. An empty key column says that the action has no shortcut.
void TestMainWindow::buildsMenusAndToolBar_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("tip");
    QTest::newRow("save") << "&Save" << "Ctrl+S" << "Save";
    QTest::newRow("today") << "Goto &today" << "Ctrl+T" << "Return to notes of today";
    QTest::newRow("date") << "Select &date" << "Ctrl+D" << "Select date with keyboard";
    QTest::newRow("raw") << "&RawView on/off" << "Ctrl+R"
                         << "Toggle betwen ordinary (one-day) view and raw view (the raw DB";
    QTest::newRow("jumble") << "Switch &jumble" << "Ctrl+J" << "Show and edit jumble";
    QTest::newRow("bigger") << "&Increase Font" << "Ctrl++" << "Increase size of text";
    QTest::newRow("smaller") << "&Decrease Font" << "Ctrl+-" << "Decrease size of text";
    QTest::newRow("exit") << "&Exit" << "Ctrl+Q" << "Exit application";
    QTest::newRow("backup") << "Session&Backup" << ""
                            << "Create backup of this years DB upon application start";
    QTest::newRow("todo") << "&Todo Overview" << ""
                          << "Possibility to keep track of previously undone issues (current year)";
    QTest::newRow("jumble on") << "&Jumble" << ""
                               << "Toggle between notes-with-dates and jumble (notes without date)";
    QTest::newRow("folder") << "DB &Folder selection" << ""
                            << "Select folder for DB-files\n(Will create new databases, the old "
                               "ones are not removed automatically, but can be moved manually "
                               "afterwards)";
    // The line break is part of the action's text and has to be given when it is looked up.
    QTest::newRow("mark done") << "Mark\nDone" << "Ctrl+M" << "Mark current day as done";
    QTest::newRow("previous") << "Previous\nTodo" << "Ctrl+P"
                              << "Find the previous day with undone issues";
    QTest::newRow("next") << "Next\nTodo" << "Ctrl+N" << "Find the next day with undone issues";
}

void TestMainWindow::buildsMenusAndToolBar()
{
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QString, tip);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    // The action is looked up by its full text with the ampersand, so a moved mnemonic fails here
    // as "not found".
    QAction *action = findAction(window, text);
    QVERIFY2(action, qPrintable(text));
    QCOMPARE(action->shortcut(), QKeySequence(keys));
    QCOMPARE(action->toolTip(), tip);
    // The menus do not depend on the row. Their number and order are checked each time.
    const QList<QAction *> menus = window.menuBar()->actions();
    QCOMPARE(menus.size(), 6);
    QCOMPARE(menus.at(0)->text(), QStringLiteral("&Actions"));
    QCOMPARE(menus.at(1)->text(), QStringLiteral("&Extras"));
    QCOMPARE(menus.at(2)->text(), QStringLiteral("&Search"));
    QCOMPARE(menus.at(3)->text(), QStringLiteral("&Go"));
    QCOMPARE(menus.at(4)->text(), QStringLiteral("&Todo"));
    QCOMPARE(menus.at(5)->text(), QStringLiteral("&Help"));
    QCOMPARE(window.findChild<QToolBar *>()->windowTitle(), QStringLiteral("Todo Tracker"));
}

void TestMainWindow::showsDayText()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "yesterday", M15, "line one", "line two", M16})));
    MainWindow window(diary.start, diary.clock);
    // Only the lines between the day's own marker and the next one are shown, without the markers.
    // The line end of the last line stays.
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("line one\nline two\n"));
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestMainWindow::savesDayBeingLeft()
{
    DiaryFixture diary;
    // The day has one empty line under its marker, and that line stays behind the words typed at
    // its start. This is why an empty line follows "Dear diary" in the file.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "yesterday", M15, "", M16})));
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("Dear diary"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    // Going to another day is the only thing that saves here; no save action is triggered.
    chooseDate(window, QDate(2024, 1, 14));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M14, "yesterday", M15, "Dear diary", "", M16}));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("yesterday\n"));
    QCOMPARE(window.state().prevDate, QDate(2024, 1, 14));
    QCOMPARE(unsavedMarkerOf(window), QString());
    // A finished save must leave no scratch files beside the year file.
    QCOMPARE(scratchFilesIn(diary.path(QString())), QStringList());
}

void TestMainWindow::enterOnSameDateDoesNothing()
{
    DiaryFixture diary;
    // Unusual line ends: a save would rewrite them, so the bytes show whether it ran.
    const QByteArray bytes = utf16WithBom(QStringLiteral("|||| Monday 2024-01-15\nkept\n"));
    // Written as bytes, so that the encoding and line ends are exactly those given.
    QVERIFY(writeBytes(diary.path("db2024.txt"), bytes));
    MainWindow window(diary.start, diary.clock);
    // Sets the text the day already has, so the contents are equal although the box was written
    // to.
    window.textBox()->setPlainText(QStringLiteral("kept\n"));
    chooseDate(window, QDate(2024, 1, 15));
    QCOMPARE(readBytes(diary.path("db2024.txt")), bytes);
    // An explicit save of unchanged text must not rewrite the file either.
    window.saveFromMenu();
    QCOMPARE(readBytes(diary.path("db2024.txt")), bytes);
}

void TestMainWindow::saveShowsAndClearsUnsavedMarker()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("note"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    findAction(window, QStringLiteral("&Save"))->trigger();
    QCOMPARE(unsavedMarkerOf(window), QString());
    // The file has CRLF line ends, while the box has plain line feeds. The words stand between the
    // day's marker and the next, followed by the empty line the day had.
    QVERIFY(readDiaryText(diary.path("db2024.txt")).contains(M15 + "\r\nnote\r\n\r\n" + M16));
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
}

// A row with an empty dayText writes no file beforehand, so the window starts with the year file
// it makes itself.
void TestMainWindow::whiteSpaceAtEndsIsNoChange_data()
{
    QTest::addColumn<QString>("dayText");
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("changed");
    QTest::newRow("blanks into an empty day") << "" << false << "   \n\n\t" << false;
    QTest::newRow("blanks before the text") << "old" << false << "  \t" << false;
    QTest::newRow("empty lines before the text") << "old" << false << "\n\n \n" << false;
    QTest::newRow("blanks after the text") << "old" << true << " \n\t\n" << false;
    // The blank alone would not count. The letter after it makes this a change.
    QTest::newRow("a word after the text") << "old" << true << " x" << true;
    QTest::newRow("a letter before the text") << "old" << false << "x" << true;
}

void TestMainWindow::whiteSpaceAtEndsIsNoChange()
{
    QFETCH(QString, dayText);
    QFETCH(bool, atEnd);
    QFETCH(QString, typed);
    QFETCH(bool, changed);
    DiaryFixture diary;
    if (!dayText.isEmpty())
        QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, M15, dayText, M16})));
    MainWindow window(diary.start, diary.clock);
    // Read after the window is made, because the window creates the year file if there is none.
    // Read earlier, the first row would have nothing to compare with.
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    QTextCursor cursor = window.textBox()->textCursor();
    if (atEnd) {
        // At the end of the text's own words, before the line end.
        cursor.movePosition(QTextCursor::End);
        // Steps back over the last line end, so the typed text joins the day's last line.
        cursor.movePosition(QTextCursor::PreviousCharacter);
    }
    // textCursor gives a copy, but inserting through it edits the box's document, so the window
    // sees it like typing.
    cursor.insertText(typed);
    QCOMPARE(unsavedMarkerOf(window), changed ? QStringLiteral("*") : QString());
    window.saveFromMenu();
    // The mark and the disk must tell the same story: no mark means that the save leaves every
    // byte alone.
    QCOMPARE(readBytes(diary.path("db2024.txt")) != before, changed);
}

// Steps: "+P:text" types text at P, "-P:n" deletes n characters at P, where
// P is 0 (the start) or m (the middle); "undo" and "save" as in the menus.
void TestMainWindow::changeMarkerFollowsEdits_data()
{
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("changed");
    QTest::newRow("typed and deleted in the middle") << false << QStringList{"+m:x", "-m:1"} << false;
    QTest::newRow("a letter replaced") << false << QStringList{"-m:1", "+m:Z"} << true;
    // Deleting and inserting are two undo steps, so it takes two undos to get back to the saved
    // text.
    QTest::newRow("a letter replaced and undone")
            << false << QStringList{"-m:1", "+m:Z", "undo", "undo"} << false;
    QTest::newRow("a line break in the middle") << false << QStringList{"+m:\n"} << true;
    // White space at the very start does not count, unlike the line break in the middle above.
    QTest::newRow("a blank at the start") << false << QStringList{"+0: "} << false;
    QTest::newRow("a letter at the start") << false << QStringList{"+0:x"} << true;
    // The save makes the text with "x" the new point of comparison, and undoing "y" returns to it.
    QTest::newRow("saved, then typed and undone")
            << false << QStringList{"+m:x", "save", "+m:y", "undo"} << false;
    // This brings back the text the file had at first, yet it differs from what was saved last, so
    // it is a change.
    QTest::newRow("saved, then the saved letter deleted")
            << false << QStringList{"+m:x", "save", "-m:1"} << true;
    QTest::newRow("raw view: typed and deleted") << true << QStringList{"+m:x", "-m:1"} << false;
    QTest::newRow("raw view: a letter typed") << true << QStringList{"+m:x"} << true;
    QTest::newRow("raw view: a letter replaced") << true << QStringList{"-m:1", "+m:Z"} << true;
}

void TestMainWindow::changeMarkerFollowsEdits()
{
    QFETCH(bool, raw);
    QFETCH(QStringList, steps);
    QFETCH(bool, changed);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14, "before", M15, "alpha beta", "gamma delta", "epsilon", M16,
                                  "after"})));
    MainWindow window(diary.start, diary.clock);
    if (raw)
        window.toggleRawView();
    QTextEdit *box = window.textBox();
    // Worked out once, so that "m" stays the same place while the steps change the length. In the
    // day view the box has 31 characters and characterCount adds one for the end of the last
    // block, so 32 / 2 = 16, the blank in "gamma delta". "-m:1" and "+m:Z" then make
    // "gammaZdelta".
    const int middle = box->document()->characterCount() / 2;
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("undo")) {
            box->undo();
        } else if (step == QLatin1String("save")) {
            window.saveFromMenu();
            // Makes sure the save cleared the mark, so that the final check speaks only of the
            // steps after it.
            QCOMPARE(unsavedMarkerOf(window), QString());
        } else {
            // A cursor of its own on the document, which leaves the box's visible cursor out of
            // the steps.
            QTextCursor cursor(box->document());
            cursor.setPosition(step.at(1) == u'm' ? middle : 0);
            if (step.startsWith(u'+')) {
                // The text starts after the sign, the place and the colon, so "+m:x" inserts "x".
                cursor.insertText(step.mid(3));
            } else {
                // Keeping the anchor at the start selects the given number of characters, which
                // are then removed.
                cursor.setPosition(cursor.position() + step.mid(3).toInt(), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
        }
    }
    QCOMPARE(unsavedMarkerOf(window), changed ? QStringLiteral("*") : QString());
}

void TestMainWindow::gotoTodaySavesAndReloads()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("today's note"));
    // Today is shown already, but the action still saves and loads the day again. The second line
    // end in the next check shows that the text comes from the file, where an empty line follows
    // the words.
    findAction(window, QStringLiteral("Goto &today"))->trigger();
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("today's note\n\n"));
    QCOMPARE(unsavedMarkerOf(window), QString());

    chooseDate(window, QDate(2024, 3, 1));
    QCOMPARE(window.state().prevDate, QDate(2024, 3, 1));
    findAction(window, QStringLiteral("Goto &today"))->trigger();
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    // Leaving for March and coming back adds no further line end, as unchanged text is not saved
    // again.
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("today's note\n\n"));
}

void TestMainWindow::yearChangeSavesIntoOldYear()
{
    // Starts on the last day of a year, so that the next day belongs to another file.
    DiaryFixture diary(QDate(2024, 12, 31));
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("last words of the year"));
    chooseDate(window, QDate(2025, 1, 1));
    // 31 December has no marker after it, so its text must run to the end of the file.
    QVERIFY(readDiaryText(diary.path("db2024.txt"))
                    .endsWith("|||| Tuesday 2024-12-31\r\nlast words of the year\r\n\r\n"));
    // The new year's file is made on entering it, and the words of the old year must not turn up
    // there.
    QCOMPARE(readDiaryText(diary.path("db2025.txt")), yearFileFixture(2025));
    QCOMPARE(window.state().prevDate, QDate(2025, 1, 1));
}

void TestMainWindow::missingMarkerInsertedWhenShown()
{
    DiaryFixture diary;
    // The file lacks the marker for the day that is about to be shown.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M16, "b"})));
    MainWindow window(diary.start, diary.clock);
    // Showing the day is enough to write the marker. It goes in by date, between the 14th and the
    // 16th, with an empty line of its own and the texts around it untouched.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M14, "a", M15, "", M16, "b"}));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("\n"));
}

void TestMainWindow::failedSaveKeepsTextAndDay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("change of day") << "date";
    QTest::newRow("save entry") << "save";
    QTest::newRow("goto today") << "today";
}

void TestMainWindow::failedSaveKeepsTextAndDay()
{
    QFETCH(QString, how);
    DiaryFixture diary;
    // Kept for the last check, which wants the file exactly as it was before the failed save.
    const QString old = lines({M14, "yesterday", M15, "old", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), old));
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral(" and new"));
    // Has to exist before the save. The error message is modal, and nobody else is there to close
    // it.
    ModalAnswerer answerer;
    // Every file step from the first one on fails. This is set only after the window has been
    // made, so that its start is not disturbed.
    fileio::injectFault(1, EIO, fileio::FaultMode::Persistent);
    if (how == QLatin1String("date"))
        chooseDate(window, QDate(2024, 1, 14));
    else if (how == QLatin1String("save"))
        findAction(window, QStringLiteral("&Save"))->trigger();
    else
        findAction(window, QStringLiteral("Goto &today"))->trigger();
    fileio::resetFaults();
    // One failure, one message, whichever way the save was started.
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(QDir::toNativeSeparators(diary.path("db2024.txt"))),
             qPrintable(answerer.texts.first()));
    // The words were typed at the start of the day, in front of "old".
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral(" and newold\n"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    // The date field must return to the day whose text is still in the box, even when the 14th was
    // chosen. Otherwise the next save could go to the wrong day.
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    QCOMPARE(window.state().prevDate, QDate(2024, 1, 15));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), old);
}

// Errors and modes are passed as int and the mode is cast back in the test. In the raw view, the
// entry that starts the save is the same action that leaves the view.
void TestMainWindow::diskFaultKeepsText_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    const int full = ENOSPC;
    const int once = int(fileio::FaultMode::Once);
    const int always = int(fileio::FaultMode::Persistent);
    QTest::newRow("day, full disk, go to today") << "day" << "Goto &today" << full << always;
    QTest::newRow("day, I/O error once, save") << "day" << "&Save" << EIO << once;
    QTest::newRow("raw view, full disk, leave") << "raw" << "&RawView on/off" << full << always;
    QTest::newRow("jumble, read-only disk, save") << "jumble" << "&Save" << EROFS << always;
    // The call is made and then reports failure, as a disk may after the
    // write, flush or rename took effect.
    const int after = int(fileio::FaultMode::FailAfter);
    QTest::newRow("day, I/O error after the call, save") << "day" << "&Save" << EIO << after;
    QTest::newRow("raw view, I/O error after the call, leave") << "raw" << "&RawView on/off" << EIO << after;
    QTest::newRow("jumble, I/O error after the call, save") << "jumble" << "&Save" << EIO << after;
}

// Whatever step of the save fails, the text stays in the box with "*", the
// user is told, and the file is as it was.
void TestMainWindow::diskFaultKeepsText()
{
    QFETCH(QString, view);
    QFETCH(QString, entry);
    QFETCH(int, error);
    QFETCH(int, mode);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "old", M16})));
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"note"})));
    // The start values are read when the window is made, so they are set before that.
    diary.start.jumbleViewEnabled = true;
    diary.start.showJumbleFlag = view == QLatin1String("jumble");
    MainWindow window(diary.start, diary.clock);
    if (view == QLatin1String("raw"))
        findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    const QString file = diary.path(view == QLatin1String("jumble") ? "jumble.txt" : "db2024.txt");
    // Read once the window and the view are set up, so only the save can make a difference.
    const QByteArray before = readBytes(file);
    typeInto(window, QStringLiteral("keep "));
    const QString typed = window.textBox()->toPlainText();

    // Fails the first file step of the save, then the second, and so on, trying again with the
    // text still unsaved. If a save took five steps, rounds one to five would each report an
    // error, and in round six the fault would not be reached and the save would succeed.
    for (int step = 1;; ++step) {
        ModalAnswerer answerer;
        fileio::injectFault(step, error, fileio::FaultMode(mode));
        findAction(window, entry)->trigger();
        // Noted while the fault is still planned, before the reset on the next line.
        const bool faultHit = fileio::stepsTaken() >= step;
        fileio::resetFaults();
        // Ends the loop when the save has run out of steps to fail, or when a step failed but the
        // save still went through without a message.
        if (!faultHit || answerer.texts.isEmpty())
            break;
        QVERIFY2(answerer.texts.first().contains(QDir::toNativeSeparators(file)),
                 qPrintable(answerer.texts.first()));
        QCOMPARE(window.textBox()->toPlainText(), typed);
        QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
        // Holds for a fault after the call too: even if the new contents had reached the file, the
        // old ones must be back.
        QCOMPARE(readBytes(file), before);
        QCOMPARE(QDir(diary.path(QString())).entryList({"tmp*.db*"}), QStringList());
        // With a lasting fault, failing from the first step on means that nothing succeeds, so one
        // round is enough and there is no saved file to check below.
        if (mode == int(fileio::FaultMode::Persistent))
            return;
    }
    // The loop ended without an error message, so the text must have reached the disk. This
    // catches a save that fails silently.
    QVERIFY(readBytes(file) != before);
}

void TestMainWindow::unreadableFileIsNotShownOrOverwritten()
{
    DiaryFixture diary;
    // In UTF-8 the byte E9 begins a sequence of three bytes, but a carriage return follows, so the
    // file cannot be read as UTF-8.
    const QByteArray latin1 = "|||| Monday 2025-01-06\r\ncaf\xE9\r\n";
    QVERIFY(writeBytes(diary.path("db2025.txt"), latin1));
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("saved first"));
    ModalAnswerer answerer;
    // Today is saved before the other year is opened, so the save succeeds and only the reading
    // fails.
    chooseDate(window, QDate(2025, 1, 6));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(QStringLiteral("db2025.txt")), qPrintable(answerer.texts.first()));
    // Saving back a damaged reading would destroy the person's text, so not one byte may differ.
    QCOMPARE(readBytes(diary.path("db2025.txt")), latin1);
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    // One line end, not two: the box was left as it is and not loaded again from the file just
    // saved.
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("saved first\n"));
    QVERIFY(readDiaryText(diary.path("db2024.txt")).contains(M15 + "\r\nsaved first\r\n\r\n" + M16));
}

void TestMainWindow::markerRemovedBehindTheBackIsRestored()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "", M16})));
    MainWindow window(diary.start, diary.clock);
    // Replaces the file while the window shows the 15th. The marker of that day is gone and the
    // 16th has a new text.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M16, "b"})));
    typeInto(window, QStringLiteral("not lost"));
    window.saveFromMenu();
    // The save works on the file as it is now, not on a copy from the start. It puts the missing
    // marker back in its place by date and keeps the "b" written in the meantime.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M14, "a", M15, "not lost", "", M16, "b"}));
}

void TestMainWindow::exitClosesTheWindow()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    findAction(window, QStringLiteral("&Exit"))->trigger();
    // Checked without running the event loop, so the window has to be closed by the time the
    // action returns.
    QVERIFY(!window.isVisible());
}

// The last column says whether the folder is used in the end.
void TestMainWindow::folderOpenElsewhereAsks_data()
{
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("used");
    QTest::newRow("at start, quit") << true << "Quit" << false;
    QTest::newRow("at start, open anyway") << true << "Open Anyway" << true;
    QTest::newRow("chosen folder, cancel") << false << "Cancel" << false;
    QTest::newRow("chosen folder, open anyway") << false << "Open Anyway" << true;
}

// Another Quillory has the folder open: the user is asked before this one
// uses it too; Quit (at start) and Cancel (choosing it) are the defaults.
void TestMainWindow::folderOpenElsewhereAsks()
{
    QFETCH(bool, atStart);
    QFETCH(QString, answer);
    QFETCH(bool, used);
    DiaryFixture diary;
    const QString notes = diary.path("notes");
    QVERIFY(QDir().mkpath(notes));
    // A diary of its own: nothing to move there.
    QVERIFY(writeDiaryText(notes + "/db2024.txt", lines({M15, "theirs"})));
    // Plays the other program. It has to hold its claim before the window is asked about the
    // folder.
    FolderClaim other(FolderClaim::defaultMarkFolder());
    QVERIFY(other.claim(atStart ? diary.path(QString()) : notes));

    ModalAnswerer answerer;
    QStringList questions;
    QString defaultButton;
    // Called for the modal dialog that appears. It notes the question and the default button, then
    // clicks the button whose text is the row's answer.
    answerer.handler = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        questions << box->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == answer)
                button->click();
        }
    };
    MainWindow window(diary.start, diary.clock);
    // Takes the place of the folder dialog and chooses the claimed folder at once.
    window.askForFolder = [&](QWidget *) { return notes; };
    if (atStart) {
        QCOMPARE(window.confirmFolderUse(), used);
    } else {
        // The starting folder is free in these rows, so there must be no question until the other
        // one is chosen.
        QVERIFY(window.confirmFolderUse());
        QVERIFY(questions.isEmpty());
        findAction(window, QStringLiteral("DB &Folder selection"))->trigger();
        QCOMPARE(window.state().dbFolder, used ? notes : QString());
    }
    // Asked once, not again for the same folder.
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains("open in another Quillory"), qPrintable(questions.first()));
    // The default is what a hasty Enter would press, so it must be the answer that leaves the
    // folder alone.
    QCOMPARE(defaultButton, atStart ? QStringLiteral("Quit") : QStringLiteral("Cancel"));
}

// The guard every window test has: a dialog that nobody answers fails the
// running test with its text and is closed, instead of hanging the test.
void TestMainWindow::unexpectedDialogFailsTheTest()
{
    QMessageBox stray(QMessageBox::Warning, QStringLiteral("Stray"),
                      QStringLiteral("Nobody expects this box"), QMessageBox::Ok);
    // Closes the box after a while should the guard not, so a broken guard
    // shows as an unexpected pass and not as a hang.
    QTimer::singleShot(10000, &stray, &QMessageBox::reject);
    // The guard's failure while the box is open uses up this expectation, and the test goes on. If
    // the guard reports nothing, the QVERIFY after exec passes under the expectation, and Qt Test
    // counts that as an unexpected pass, which is a failure.
    QEXPECT_FAIL("", "the guard fails the test that leaves a dialog unanswered", Continue);
    // Blocks until something closes the box, which no one in this test does by hand.
    stray.exec();
    QVERIFY(!stray.isVisible());
}

void TestMainWindow::iconsFromTheStartingFolder_data()
{
    QTest::addColumn<QString>("placed");
    QTest::addColumn<bool>("used");
    QTest::newRow("the user's own image") << "own" << true;
    QTest::newRow("a link to an image") << "link" << false;
    QTest::newRow("another user's image") << "other user's" << false;
}

// An exit.png of the user's own in the folder the diary starts in is the
// Exit button's icon; one that anyone else could have put there is not read.
void TestMainWindow::iconsFromTheStartingFolder()
{
    QFETCH(QString, placed);
    QFETCH(bool, used);
    DiaryFixture diary;
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QImage red(16, 16, QImage::Format_RGB32);
    red.fill(Qt::red);
    // For the link row the image lies in another folder, and only the link is in the diary's own.
    const QString image = placed == QLatin1String("link") ? elsewhere.filePath("red.png")
                                                          : diary.path("exit.png");
    QVERIFY(red.save(image, "PNG"));
    if (placed == QLatin1String("link"))
        QVERIFY(QFile::link(image, diary.path("exit.png")));
    // The owner is changed for this one row only, thanks to the order of the conditions. Without
    // the right to do so the row is skipped, as the image would still be the user's own.
    if (placed == QLatin1String("other user's")
        && ::chown(QFile::encodeName(image).constData(), 65534, 65534) != 0)
        QSKIP("giving a file to another user needs root");

    MainWindow window(diary.start, diary.clock);
    QAction *exit = findAction(window, QStringLiteral("&Exit"));
    QVERIFY(exit);
    // The icon follows the first paint.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // An icon appears even when the image is refused, so having one proves nothing yet.
    QTRY_VERIFY(!exit->icon().isNull());
    const QImage shown = exit->icon().pixmap(16, 16).toImage();
    QVERIFY(!shown.isNull());
    // The image is red all over, so the middle pixel tells whose icon it is: pure red if the image
    // was used, another colour if not.
    QCOMPARE(shown.pixelColor(8, 8) == QColor(Qt::red), used);
}

namespace {

// What a screen reader reads out as the widget's name.
QString accessibleName(QObject *object)
{
    // Gives null for an object without an accessible interface. The text returned for that case
    // makes the comparison fail readably instead of crashing the test. Qt owns the interface, so
    // it is not deleted here.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    return interface ? interface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

// The text box names the day or file it holds; the date field, the tool
// bar, the unsaved mark and the day's state are named for what they are;
// unsaved changes show in the window's title too.
void TestMainWindow::controlsSayWhatTheyShow()
{
    DiaryFixture diary;
    // The plus signs after the second marker are what make that day an undone one.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({dateMarker(QDate(2024, 1, 15)), "today",
                                  dateMarker(QDate(2024, 1, 16)) + "++++", "pay rent"})));
    // Turned on before the window is made, so that the day's state is tracked from the start.
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *saveMarker = window.findChild<QLabel *>(QStringLiteral("saveMarker"));
    auto *dayState = window.findChild<QLabel *>(QStringLiteral("dayState"));
    auto *toolbar = window.findChild<QToolBar *>(QStringLiteral("toolbar"));
    QVERIFY(saveMarker && dayState && toolbar);

    QCOMPARE(accessibleName(window.textBox()), QStringLiteral("Text of 2024-01-15 Monday"));
    QCOMPARE(accessibleName(window.dateSelector()), QStringLiteral("Date"));
    QCOMPARE(accessibleName(toolbar), QStringLiteral("Todo Tracker"));
    // The label has a spoken name even while it shows no mark, so a screen reader does not meet it
    // as empty.
    QCOMPARE(accessibleName(saveMarker), QStringLiteral("No unsaved changes"));
    QCOMPARE(accessibleName(dayState), QStringLiteral("Day not marked undone"));
    // Without changes the placeholder in the title vanishes, and with changes it becomes an
    // asterisk, as checked below.
    QCOMPARE(accessibleName(&window), QStringLiteral("Quillory"));
    QVERIFY(!window.isWindowModified());

    typeInto(window, QStringLiteral("x"));
    QCOMPARE(accessibleName(saveMarker), QStringLiteral("Unsaved changes"));
    QVERIFY(window.isWindowModified());
    QCOMPARE(accessibleName(&window), QStringLiteral("Quillory*"));

    // Leaving the day saves the "x", so the mark, its name and the title must all go back
    // together.
    chooseDate(window, QDate(2024, 1, 16));
    QCOMPARE(accessibleName(window.textBox()), QStringLiteral("Text of 2024-01-16 Tuesday"));
    QCOMPARE(accessibleName(dayState), QStringLiteral("Day marked undone"));
    QCOMPARE(accessibleName(saveMarker), QStringLiteral("No unsaved changes"));
    QVERIFY(!window.isWindowModified());
    QCOMPARE(accessibleName(&window), QStringLiteral("Quillory"));

    // The box now holds the entire year file, so its name changes from the day to the file.
    window.toggleRawView();
    QCOMPARE(accessibleName(window.textBox()), QStringLiteral("Year file 2024 (raw view)"));
}

// Defines main, so these tests are built as a program of their own, apart from other test files
// that do the same.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
