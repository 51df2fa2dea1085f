// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "main_window.h"
#include "markers.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTest>
#include <QToolBar>

#include <cerrno>
#include <cstring>

namespace {
// The byte 0xE9 opens a three-byte UTF-8 sequence, but a carriage return follows it, so these
// bytes are no valid UTF-8, and there is no byte order mark to name another encoding.
// failedLoadKeepsView puts them where a year file or the jumble belongs.
const QByteArray undecodable = "caf\xE9\r\n";

// What the text box shows for a file's text: one line break per CR LF.
QString shown(const QString &fileText)
{
    // replace() works in place, hence the copy. Only CR LF pairs change: a lone CR or LF in the
    // argument stays as it is.
    return QString(fileText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Reads the text through toPlainText(), which turns some special characters into others. Tests of
// such characters compare the saved file instead.
QString textOf(const MainWindow &window)
{
    return window.textBox()->toPlainText();
}

// Finds the tool bar by its object name. The result is null if no child has that name, and callers
// use it without a check.
QToolBar *toolBarOf(const MainWindow &window)
{
    return window.findChild<QToolBar *>(QStringLiteral("toolbar"));
}

// Runs a menu entry by its exact text, with ampersands and line breaks as written. trigger() calls
// the handler before it returns, so a test can check state and files on the next line, and the
// window need not be shown. A failed lookup returns only from this helper: the failure is
// recorded, but the calling test runs on.
void choose(const MainWindow &window, const QString &entry)
{
    QAction *action = findAction(window, entry);
    QVERIFY2(action, qPrintable(entry));
    action->trigger();
}

// Shortcuts answer only in the active window.
bool showActive(MainWindow &window)
{
    window.show();
    window.activateWindow();
    // Gives false when the window has not become active in time, so callers wrap it in QVERIFY and
    // stop before any shortcut is pressed.
    return QTest::qWaitForWindowActive(&window);
}

// Sends real key events, unlike choose(). A shortcut therefore has to pass the checks a user's key
// press meets: active window, enabled action, enabled owner, no second action with the same keys.
void press(MainWindow &window, const QKeySequence &keys)
{
    QTest::keySequence(window.textBox(), keys);
}

// Edits the document through a copy of the text cursor, without key events and without setting the
// box's own cursor. It still counts as an edit, so the unsaved marker appears where the text
// differs.
void appendAtEnd(MainWindow &window, const QString &text)
{
    QTextCursor cursor = window.textBox()->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// Objects given to deleteLater() normally die when control returns to the event loop, which does
// not happen in the middle of a test. Sending the posted DeferredDelete events by hand, with a
// null receiver for all objects, makes that moment come now.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

// Drives a real MainWindow through its ways of showing text: one day, the whole year file (raw
// view) and the jumble file. A test fills a DiaryFixture, builds the window from the fixture's
// start state and clock, acts through choose() or press(), then compares the box, the files on
// disk, the DiaryState and the unsaved marker. Files and start state must be ready before the
// window is built, because its constructor already loads a view and may make a backup. Functions
// ending in _data supply the rows for the test of the same name.
class TestViewModes : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();

    void rawViewSavesEachSideItsOwnWay();
    void rawViewCreatesMissingYearFile();
    void ctrlOSavesAndReloads_data();
    void ctrlOSavesAndReloads();
    void unchangedWholeViewIsNotWritten_data();
    void unchangedWholeViewIsNotWritten();
    void keystrokeTakenBackLeavesWholeViewUnchanged_data();
    void keystrokeTakenBackLeavesWholeViewUnchanged();

    void jumbleFeatureOnCreatesEmptyFile();
    void shownJumbleDisablesDatedControls();
    void jumbleOffWhileShownSavesIt();
    void jumbleWinsOverRawView();
    void rebuiltMenusDoNotPileUp();
    void startUpInTheJumble();

    void fontSizeReloadsView_data();
    void fontSizeReloadsView();
    void fontSizeKeepsTheCursor_data();
    void fontSizeKeepsTheCursor();
    void ctrlEndLandsAfterTheWords();
    void fontSizeWritesNothingUnchanged_data();
    void fontSizeWritesNothingUnchanged();

    void folderSelection_data();
    void folderSelection();
    void folderChooserAsksForDirectory();
    void rareCharactersSurviveAnEdit_data();
    void rareCharactersSurviveAnEdit();
    void rawViewShowsTheDayNotAQuote();
    void rawViewPutsTheDayAtTheTop_data();
    void rawViewPutsTheDayAtTheTop();
    void viewNameSaysWhatIsShown();

    void failedSaveStopsHandler_data();
    void failedSaveStopsHandler();
    void failedLoadKeepsView_data();
    void failedLoadKeepsView();

    void backupAtStartUp_data();
    void backupAtStartUp();
    void backupSwitchActsAtNextStart();
    void failedBackupIsReported();
};

// QtTest calls this once before the first test function, so settings are isolated before any
// window exists.
void TestViewModes::initTestCase()
{
    isolateSettings();
}

// Each switch saves the view that is being left, by that view's rules. Leaving a day rewrites only
// that day's lines; leaving raw view rewrites the whole file and cuts trailing blanks on every
// line.
void TestViewModes::rawViewSavesEachSideItsOwnWay()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14, "yesterday  \t", M15, "old", M16, "tomorrow"})));
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("new "));

    // This first switch leaves the day view. The words typed before "old" are saved as "new old"
    // and an empty line is put between them and the next marker.
    choose(window, QStringLiteral("&RawView on/off"));
    // The day was saved as a day: other lines keep their trailing blanks.
    const QString afterDaySave = lines({M14, "yesterday  \t", M15, "new old", "", M16, "tomorrow"});
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), afterDaySave);
    QVERIFY(window.state().showRawDBFlag);
    QCOMPARE(textOf(window), shown(afterDaySave));
    QCOMPARE(highlightedLine(window), M15);
    // After the switch the cursor stands in the day's text, one line below the highlighted marker,
    // so typing goes on in the same day.
    QCOMPARE(lineAtCursor(window), QStringLiteral("new old"));
    QCOMPARE(unsavedMarkerOf(window), QString());

    // The text ends in blanks on purpose. The raw save below cuts them, and cuts the ones after
    // "yesterday" too, which the day save had kept; it also closes the file with an empty line.
    appendAtEnd(window, QStringLiteral("added in raw view \t "));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    choose(window, QStringLiteral("&RawView on/off"));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M14, "yesterday", M15, "new old", "", M16, "tomorrow", "added in raw view", ""}));
    QVERIFY(!window.state().showRawDBFlag);
    // Two line breaks: one ends "new old", the other is the empty line the day save added.
    QCOMPARE(textOf(window), QStringLiteral("new old\n\n"));
    QCOMPARE(unsavedMarkerOf(window), QString());
    // The saves must leave no scratch files behind in the diary folder.
    QCOMPARE(scratchFilesIn(diary.path(QString())), QStringList());
}

// Raw view has to work for a year that has no file yet: the file is made with its day markers,
// then shown at the chosen day.
void TestViewModes::rawViewCreatesMissingYearFile()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    // A small window, so that the year cannot fit and the scroll bar check below means something.
    window.resize(400, 200);
    QVERIFY(showActive(window));
    // Sets the date in the selector only. Ctrl+R has to pick it up by itself, which is why
    // prevDate is compared after the switch.
    window.dateSelector()->setDate(QDate(2023, 6, 1));
    press(window, QKeySequence(QStringLiteral("Ctrl+R")));

    QCOMPARE(readDiaryText(diary.path("db2023.txt")), yearFileFixture(2023));
    QCOMPARE(textOf(window), shown(yearFileFixture(2023)));
    QCOMPARE(window.state().prevDate, QDate(2023, 6, 1));
    QCOMPARE(highlightedLine(window), QStringLiteral("|||| Thursday 2023-06-01"));
    QCOMPARE(lineAtCursor(window), QString());
    // A value above 0 proves the view scrolled down to June and did not stay at the first of
    // January.
    QVERIFY(window.textBox()->verticalScrollBar()->value() > 0);

    // Another day of the year already shown moves the highlight and the cursor within raw view.
    chooseDate(window, QDate(2023, 12, 30));
    QCOMPARE(highlightedLine(window), QStringLiteral("|||| Saturday 2023-12-30"));
    QCOMPARE(lineAtCursor(window), QString());
    QCOMPARE(window.state().prevDate, QDate(2023, 12, 30));
}

// In these rows "stored" is the file after Ctrl+O, and "shownAfter" is the day view that follows.
// An empty "typed" also tells the test to write "stored" to the file itself, as a change made from
// outside.
void TestViewModes::ctrlOSavesAndReloads_data()
{
    QTest::addColumn<bool>("fromRawView");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shownAfter");
    const QString outside = lines({M15, "changed outside", M16});
    QTest::newRow("unchanged day reloaded from the file")
            << false << "" << outside << "changed outside\n";
    QTest::newRow("pending day saved and reloaded")
            << false << "typed " << lines({M15, "typed old", "", M16}) << "typed old\n\n";
    // The typed line break puts "raw" on a line of its own, so the day's marker still starts its
    // line and the day is found again with its text "old".
    QTest::newRow("raw view saved and left")
            << true << "raw\n" << lines({"raw", M15, "old", M16, ""}) << "old\n";
    // Words typed before the marker make it a quoted marker, which is no
    // day: loading the day inserts its marker again, and the words stay.
    QTest::newRow("raw view saved with words before the day's marker")
            << true << "raw " << lines({"raw " + M15, "old", M15, "", M16, ""}) << "\n";
}

// Ctrl+O saves pending edits, leaves raw view if it is shown and loads the day from the file
// again. With nothing pending it must not write, or it would replace text that came from outside.
void TestViewModes::ctrlOSavesAndReloads()
{
    QFETCH(bool, fromRawView);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, shownAfter);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    if (fromRawView)
        choose(window, QStringLiteral("&RawView on/off"));
    // The file changes after the window has loaded it, so the box still shows "old" when Ctrl+O is
    // pressed. Only a fresh read can bring up "changed outside".
    if (typed.isEmpty())
        QVERIFY(writeDiaryText(diary.path("db2024.txt"), stored));
    // In raw view the cursor would otherwise stand in the day's text. From the start, the typed
    // words land before the first marker, as the rows expect.
    window.textBox()->moveCursor(QTextCursor::Start);
    typeInto(window, typed);

    press(window, QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), stored);
    QVERIFY(!window.state().showRawDBFlag);
    QCOMPARE(textOf(window), shownAfter);
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestViewModes::unchangedWholeViewIsNotWritten_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");
    QTest::newRow("raw view") << "&RawView on/off" << "db2024.txt";
    QTest::newRow("jumble") << "Switch &jumble" << "jumble.txt";
}

// A whole file shown without a real change keeps its exact bytes, even where a save would have
// tidied them.
void TestViewModes::unchangedWholeViewIsNotWritten()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    // Lone line feeds and trailing blanks: any save would rewrite them.
    const QByteArray bytes = utf16WithBom(QStringLiteral("|||| Monday 2024-01-15 \ntext  \n"));
    QVERIFY(writeBytes(diary.path(file), bytes));
    MainWindow window(diary.start, diary.clock);
    choose(window, entry);
    // Confirms the file's own text is on show before the test goes on; an empty view would let the
    // byte comparison pass for the wrong reason.
    QVERIFY(textOf(window).startsWith(M15));
    // An empty line and trailing blanks at the very end do not count as a change, so leaving the
    // view still writes nothing.
    appendAtEnd(window, QStringLiteral("\n  "));
    choose(window, entry);
    // By now the day view is back. In the raw view row the day lives in the same file, so an
    // explicit save of the untouched day must leave the bytes alone as well.
    window.saveFromMenu();
    QCOMPARE(readBytes(diary.path(file)), bytes);
}

void TestViewModes::keystrokeTakenBackLeavesWholeViewUnchanged_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("lineEnd");
    // The first element spells out std::pair, which fixes the type of the list; the braces after
    // it convert to that type. Three line ends times two views give six rows.
    for (const auto &[name, lineEnd] : {std::pair{"CR LF", "\r\n"}, {"LF", "\n"}, {"lone CR", "\r"}}) {
        QTest::addRow("raw view, %s", name) << "&RawView on/off" << "db2024.txt" << lineEnd;
        QTest::addRow("jumble, %s", name) << "Switch &jumble" << "jumble.txt" << lineEnd;
    }
}

// The box turns carriage returns into its own line breaks, so the text it
// holds is not the file's: a letter typed and erased again is no change,
// whatever the file's line ends, and leaving the view writes nothing.
void TestViewModes::keystrokeTakenBackLeavesWholeViewUnchanged()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QFETCH(QString, lineEnd);
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    // The first line ends in a blank that a save would cut, and the empty last entry makes the
    // text end with the line end under test. A needless save would therefore change the bytes.
    const QByteArray bytes = utf16WithBom(
            QStringList{QStringLiteral("|||| Monday 2024-01-15 "), QStringLiteral("text"),
                        QStringLiteral("more"), QString()}
                    .join(lineEnd));
    QVERIFY(writeBytes(diary.path(file), bytes));
    MainWindow window(diary.start, diary.clock);
    choose(window, entry);
    // Loading alone must not raise the marker, although the box's text and the file's text differ
    // in their line ends.
    QCOMPARE(unsavedMarkerOf(window), QString());
    window.textBox()->moveCursor(QTextCursor::End);
    typeInto(window, QStringLiteral("x"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QTest::keyClick(window.textBox(), Qt::Key_Backspace);
    // The marker goes away again by comparing texts, not by counting edits: two keystrokes have
    // happened, but the result equals what was loaded.
    QCOMPARE(unsavedMarkerOf(window), QString());
    choose(window, entry);
    QCOMPARE(readBytes(diary.path(file)), bytes);
}

// Turning the feature on and showing the jumble are separate steps. "&Jumble" makes the file and
// reveals the switch entry; the day stays on show until "Switch &jumble" or Ctrl+J is used.
void TestViewModes::jumbleFeatureOnCreatesEmptyFile()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // While the feature is off the shortcut must do nothing. The key press needs an active window,
    // or this check would pass without testing anything.
    press(window, QKeySequence(QStringLiteral("Ctrl+J")));
    QVERIFY(!window.state().showJumbleFlag);
    QVERIFY(!findAction(window, QStringLiteral("Switch &jumble"))->isVisible());

    choose(window, QStringLiteral("&Jumble"));
    QVERIFY(window.state().jumbleViewEnabled);
    QVERIFY(QFile::exists(diary.path("jumble.txt")));
    // The new file holds no bytes at all, not even the byte order mark that a saved jumble starts
    // with.
    QCOMPARE(QFileInfo(diary.path("jumble.txt")).size(), qint64(0));
    QVERIFY(findAction(window, QStringLiteral("Switch &jumble"))->isVisible());
    QVERIFY(findAction(window, QStringLiteral("&Jumble"))->isChecked());
    QVERIFY(!window.state().showJumbleFlag);
    QVERIFY(window.dateSelector()->isEnabled());
}

// Goes into the jumble and back. The day is saved on the way in, the jumble on the way out, and in
// between the date selector and the tool bar are disabled because they act on dated text.
void TestViewModes::shownJumbleDisablesDatedControls()
{
    DiaryFixture diary;
    // With this on, the day saved below gets "++++" after its marker. The tests that leave it
    // alone expect the plain marker.
    diary.start.undoneTrackerFlag = true;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "", M16})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    choose(window, QStringLiteral("&Jumble"));
    typeInto(window, QStringLiteral("day note"));

    press(window, QKeySequence(QStringLiteral("Ctrl+J")));
    QVERIFY(window.state().showJumbleFlag);
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M15 + "++++", "day note", "", M16}));
    QCOMPARE(textOf(window), QString());
    QVERIFY(!window.dateSelector()->isEnabled());
    QVERIFY(!toolBarOf(window)->isEnabled());

    // Only the disabled tool bar may keep the todo shortcuts from acting.
    const QStringList todoEntries = {QStringLiteral("Mark\nDone"), QStringLiteral("Previous\nTodo"),
                                     QStringLiteral("Next\nTodo")};
    for (const QString &entry : todoEntries) {
        // Looked up afresh for each entry, after "&Jumble" has rebuilt the menus, so the shortcut
        // pressed is that of a current action.
        QAction *action = findAction(window, entry);
        // Enabled by force, since an action that is disabled for reasons of its own would stay
        // silent and prove nothing about the tool bar.
        action->setEnabled(true);
        QSignalSpy triggered(action, &QAction::triggered);
        press(window, action->shortcut());
        QVERIFY2(triggered.isEmpty(), qPrintable(entry));
    }

    typeInto(window, QStringLiteral("loose thought \t"));
    press(window, QKeySequence(QStringLiteral("Ctrl+J")));
    QVERIFY(!window.state().showJumbleFlag);
    // "loose thought \t" loses its trailing blanks and gains an empty line: the word line and the
    // empty line each end in CR LF, which gives the two pairs here. The file is UTF-16 with a byte
    // order mark.
    QCOMPARE(readBytes(diary.path("jumble.txt")), utf16WithBom(QStringLiteral("loose thought\r\n\r\n")));
    QCOMPARE(textOf(window), QStringLiteral("day note\n\n"));
    // Leaving the jumble returns to the day shown before it, with the controls usable again.
    QCOMPARE(window.state().prevDate, QDate(2024, 1, 15));
    QVERIFY(window.dateSelector()->isEnabled());
    QVERIFY(toolBarOf(window)->isEnabled());
}

// Turning the feature off while the jumble is on show has to save its text first, then bring back
// the day and hide the switch entry. In any other order "keep me" would be lost with the view.
void TestViewModes::jumbleOffWhileShownSavesIt()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "dated", M16})));
    MainWindow window(diary.start, diary.clock);
    choose(window, QStringLiteral("&Jumble"));
    choose(window, QStringLiteral("Switch &jumble"));
    typeInto(window, QStringLiteral("keep me"));

    choose(window, QStringLiteral("&Jumble"));
    QVERIFY(!window.state().jumbleViewEnabled);
    QVERIFY(!window.state().showJumbleFlag);
    QCOMPARE(readDiaryText(diary.path("jumble.txt")), lines({"keep me", ""}));
    QCOMPARE(textOf(window), QStringLiteral("dated\n"));
    QVERIFY(!findAction(window, QStringLiteral("Switch &jumble"))->isVisible());
    QVERIFY(!findAction(window, QStringLiteral("&Jumble"))->isChecked());
    QVERIFY(window.dateSelector()->isEnabled());
    QVERIFY(toolBarOf(window)->isEnabled());
}

// Both view flags can be set at once. The jumble is then what is shown, while showRawDBFlag stays
// set and decides which view returns when the jumble is left.
void TestViewModes::jumbleWinsOverRawView()
{
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    const QString year = lines({M15, "dated", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), year));
    // The marker text stands in the middle of a line here, and the jumble has no line that is the
    // marker itself.
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"notes", "about " + M15})));
    MainWindow window(diary.start, diary.clock);
    choose(window, QStringLiteral("&RawView on/off"));
    choose(window, QStringLiteral("Switch &jumble"));
    QCOMPARE(textOf(window), shown(lines({"notes", "about " + M15})));
    // With no marker line of its own, the jumble highlights the line that mentions the day, and
    // the cursor goes to the empty line below it.
    QCOMPARE(highlightedLine(window), "about " + M15);
    QCOMPARE(lineAtCursor(window), QString());

    appendAtEnd(window, QStringLiteral("more"));
    choose(window, QStringLiteral("Switch &jumble"));
    // The appended word fills the empty last line, and the save adds a new one after it. Only the
    // jumble file changes; the year file keeps its text.
    QCOMPARE(readDiaryText(diary.path("jumble.txt")), lines({"notes", "about " + M15, "more", ""}));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), year);
    QVERIFY(window.state().showRawDBFlag);
    QCOMPARE(textOf(window), shown(year));
}

// Triggering "&Jumble" rebuilds the menus that contain the very entry being triggered. The old
// ones must survive until the handler has returned, then go away, and must never compete for a
// shortcut.
void TestViewModes::rebuiltMenusDoNotPileUp()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // A QPointer turns null when its object is destroyed, so it can tell a living entry from a
    // deleted one without touching freed memory.
    QPointer<QAction> first = findAction(window, QStringLiteral("&Jumble"));
    first->trigger();
    // The entry whose handler rebuilt the menus outlives its handler.
    QVERIFY(first);
    // With the first trigger above, these two make on, off, on: the feature ends up enabled and
    // the menus have been rebuilt three times.
    choose(window, QStringLiteral("&Jumble"));
    choose(window, QStringLiteral("&Jumble"));
    QVERIFY(window.state().jumbleViewEnabled);

    // Old menus still exist, but Ctrl+J acts once, through the newest entry.
    press(window, QKeySequence(QStringLiteral("Ctrl+J")));
    QVERIFY(window.state().showJumbleFlag);

    flushDeferredDeletes();
    QVERIFY(!first);
    // Actions, Extras, Search, Go, Todo and Help.
    QCOMPARE(window.findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly).size(), 6);
    QCOMPARE(window.menuBar()->actions().size(), 6);
    // Pressed once more after the old menus are gone, to show that the remaining entry still owns
    // the shortcut.
    press(window, QKeySequence(QStringLiteral("Ctrl+J")));
    QVERIFY(!window.state().showJumbleFlag);
}

// Starts with the jumble already on show, so no switch has run. The date selector is disabled, but
// the tool bar is enabled and its shortcuts work, unlike after a switch into the jumble.
void TestViewModes::startUpInTheJumble()
{
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    diary.start.showJumbleFlag = true;
    diary.start.undoneTrackerFlag = true;
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"left here"})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QCOMPARE(textOf(window), QStringLiteral("left here\n"));
    QVERIFY(!window.dateSelector()->isEnabled());
    QVERIFY(toolBarOf(window)->isEnabled());
    QAction *previous = findAction(window, QStringLiteral("Previous\nTodo"));
    previous->setEnabled(true);
    QSignalSpy triggered(previous, &QAction::triggered);
    press(window, previous->shortcut());
    // The counterpart of the silent shortcuts in shownJumbleDisablesDatedControls: the same key
    // press does reach the action while the tool bar is enabled.
    QCOMPARE(triggered.size(), 1);

    press(window, QKeySequence(QStringLiteral("Ctrl+J")));
    QVERIFY(!window.state().showJumbleFlag);
    QVERIFY(window.dateSelector()->isEnabled());
    QCOMPARE(window.state().prevDate, QDate(2024, 1, 15));
    // Leaving an unedited jumble writes nothing. A save would have added an empty line after "left
    // here".
    QCOMPARE(readDiaryText(diary.path("jumble.txt")), lines({"left here"}));
}

// "after" is the size kept in the state, "applied" the size the text box really uses. They part
// below one: 1 decreased gives 0 in the state, while the box falls back to the standard size.
void TestViewModes::fontSizeReloadsView_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("applied");
    // The point size of a default QFont, asked for at run time because it depends on the platform.
    const int standard = QFont().pointSize();
    QTest::newRow("increase") << 10 << "&Increase Font" << 11 << 11;
    QTest::newRow("decrease") << 10 << "&Decrease Font" << 9 << 9;
    QTest::newRow("decrease below one") << 1 << "&Decrease Font" << 0 << standard;
    // The state goes on counting below one: -3 increased gives -2, still no usable size, so the
    // box keeps the standard size. Only from 0 to 1 does the state's number take effect again.
    QTest::newRow("increase still below one") << -3 << "&Increase Font" << -2 << standard;
    QTest::newRow("increase back to one") << 0 << "&Increase Font" << 1 << 1;
}

// A font change saves the pending edit and loads the view again, so file and box both end up with
// "new old" followed by an empty line.
void TestViewModes::fontSizeReloadsView()
{
    QFETCH(int, before);
    QFETCH(QString, entry);
    QFETCH(int, after);
    QFETCH(int, applied);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    diary.start.fontPointSize = before;
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("new "));

    choose(window, entry);
    QCOMPARE(window.state().fontPointSize, after);
    QCOMPARE(window.textBox()->font().pointSize(), applied);
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M15, "new old", "", M16}));
    QCOMPARE(textOf(window), QStringLiteral("new old\n\n"));
    // Loading the text afresh clears the undo history. An undo step still on offer would mean the
    // box had kept its old document.
    QVERIFY(!window.textBox()->document()->isUndoAvailable());
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestViewModes::fontSizeKeepsTheCursor_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("entry");
    QTest::newRow("day, bigger") << "day" << "&Increase Font";
    QTest::newRow("day, smaller") << "day" << "&Decrease Font";
    QTest::newRow("raw view, bigger") << "raw" << "&Increase Font";
    QTest::newRow("jumble, smaller") << "jumble" << "&Decrease Font";
}

// The text is shown again in the new size; the next keystroke lands where
// the cursor stood, not on the first line.
void TestViewModes::fontSizeKeepsTheCursor()
{
    QFETCH(QString, view);
    QFETCH(QString, entry);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M15, "first line", "second line", M16})));
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"first line", "second line"})));
    // The feature is on only for the jumble row, which needs it for jumbleSwitch() below.
    diary.start.jumbleViewEnabled = view == QLatin1String("jumble");
    MainWindow window(diary.start, diary.clock);
    if (view == QLatin1String("raw"))
        window.toggleRawView();
    else if (view == QLatin1String("jumble"))
        window.jumbleSwitch();
    const QString text = window.textBox()->toPlainText();
    // The position just behind "second", which has six letters. In the day view the text is "first
    // line\nsecond line\n", so the word starts at 11 and the cursor goes to 17.
    const int at = int(text.indexOf(QLatin1String("second"))) + 6;
    // A word that is not found gives -1 + 6 = 5, and one at the very start gives 6. Both would
    // make the test pointless, so the position has to be greater.
    QVERIFY(at > 6);
    QTextCursor cursor = window.textBox()->textCursor();
    cursor.setPosition(at);
    window.textBox()->setTextCursor(cursor);

    choose(window, entry);
    // Typed at the cursor without moving it first: "secondX line" appears only if the position
    // survived the reload.
    QTest::keyClicks(window.textBox(), QStringLiteral("X"));
    QVERIFY2(window.textBox()->toPlainText().contains(QLatin1String("secondX line")),
             qPrintable(window.textBox()->toPlainText()));
}

// The empty lines that end a day keep it apart from the next one; an
// addition after Ctrl+End follows the words, not those lines.
void TestViewModes::ctrlEndLandsAfterTheWords()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "first line", "", "", M16})));
    MainWindow window(diary.start, diary.clock);
    // This local variable hides the helper function of the same name for the rest of the test.
    const QString shown = window.textBox()->toPlainText();
    QVERIFY2(shown.startsWith(QLatin1String("first line\n\n")), qPrintable(shown));
    window.textBox()->setFocus();
    QTest::keyClick(window.textBox(), Qt::Key_End, Qt::ControlModifier);
    // "first line" has ten characters, so position 10 is right behind the last word and before the
    // empty lines.
    QCOMPARE(window.textBox()->textCursor().position(), 10);
    QTest::keyClick(window.textBox(), Qt::Key_Return);
    QTest::keyClicks(window.textBox(), QStringLiteral("added"));
    QVERIFY2(window.textBox()->toPlainText().startsWith(QLatin1String("first line\nadded\n")),
             qPrintable(window.textBox()->toPlainText()));
    // Pressed at the end of the words, it goes to the very end.
    QTest::keyClick(window.textBox(), Qt::Key_End, Qt::ControlModifier);
    // characterCount() includes the final paragraph separator, so the last place a cursor can
    // stand is one less.
    QCOMPARE(window.textBox()->textCursor().position(),
             window.textBox()->document()->characterCount() - 1);
}

// "view" picks both the view on show and the shape of the year file: "flagged" puts "++++" after
// the marker, "lf" uses bare line feeds, and "empty" starts on a day without words. The files
// differ from what a save would normalise, or look as if they needed a new flag.
void TestViewModes::fontSizeWritesNothingUnchanged_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("todoOverview");
    QTest::newRow("day") << "day" << false;
    QTest::newRow("day, todo overview on") << "day" << true;
    QTest::newRow("empty day, todo overview on") << "empty" << true;
    QTest::newRow("raw view") << "raw" << true;
    QTest::newRow("jumble") << "jumble" << false;
    QTest::newRow("flagged day, todo overview on") << "flagged" << true;
    QTest::newRow("line ends of another editor") << "lf" << true;
}

// Only the size changes: a year file nobody edited is not written again
// (which a sync tool would carry to every other computer).
void TestViewModes::fontSizeWritesNothingUnchanged()
{
    QFETCH(QString, view);
    QFETCH(bool, todoOverview);
    DiaryFixture diary;
    QString yearText = lines({view == QLatin1String("flagged") ? M15 + "++++" : M15, "first line",
                              M16, "", dateMarker(QDate(2024, 1, 17))});
    if (view == QLatin1String("lf"))
        yearText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearText));
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"loose"})));
    // A rewrite with the same bytes would pass a comparison of contents. An old modification time
    // shows it, since any write would set the time to now.
    const QDateTime long_ago(QDate(2020, 1, 1), QTime(12, 0));
    for (const char *name : {"db2024.txt", "jumble.txt"}) {
        QFile file(diary.path(name));
        // Setting a file time needs an open file with write access. ReadWrite keeps the contents,
        // where WriteOnly alone would empty the file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(long_ago, QFileDevice::FileModificationTime));
    }
    // Read before the window is built, so the comparison at the end also catches a write during
    // start-up.
    const QByteArray year = readBytes(diary.path("db2024.txt"));
    diary.start.jumbleViewEnabled = true;
    diary.start.undoneTrackerFlag = todoOverview;
    // 16 January has only an empty line below its marker in the year text above.
    if (view == QLatin1String("empty"))
        diary.start.prevDate = QDate(2024, 1, 16);
    MainWindow window(diary.start, diary.clock);
    if (view == QLatin1String("raw"))
        window.toggleRawView();
    else if (view == QLatin1String("jumble"))
        window.jumbleSwitch();

    // Up and down again, so that both handlers run and two reloads take place, with the size back
    // where it began.
    choose(window, QStringLiteral("&Increase Font"));
    choose(window, QStringLiteral("&Decrease Font"));
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(readBytes(diary.path("db2024.txt")), year);
    QCOMPARE(QFileInfo(diary.path("db2024.txt")).lastModified(), long_ago);
    QCOMPARE(QFileInfo(diary.path("jumble.txt")).lastModified(), long_ago);
}

// "savedInOld" and "savedInNew" are the year files of the two folders after the change. An empty
// "newFolderFile" means the new folder has no year file; an empty "savedInNew" means the test
// checks a newly made file piece by piece, as it is too long to list.
void TestViewModes::folderSelection_data()
{
    QTest::addColumn<QString>("newFolderFile");
    QTest::addColumn<bool>("rawView");
    QTest::addColumn<QString>("savedInOld");
    QTest::addColumn<QString>("savedInNew");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<bool>("conflict");
    // An empty folder asks what becomes of the diary; these rows start
    // empty there.
    const QString old = lines({M15, "old", M16});
    const QString edited = lines({M15, "new old", "", M16});
    const QString theirs = lines({M15, "theirs", M16});
    QTest::newRow("pending day goes into the new folder's file")
            << QString() << false << old << QString() << "new old\n\n" << false;
    // A whole year's view goes back to the file it came from: it would
    // replace every day of the new folder's file.
    const QString rawSaved = lines({"new " + M15, "old", M16, ""});
    QTest::newRow("pending raw view is saved where it came from")
            << QString() << true << rawSaved << newYearFileText(2024)
            << shown(newYearFileText(2024)) << false;
    // The day there holds words of its own: they are merged with the
    // pending edit, both kept.
    QTest::newRow("pending day merges with that day in the new folder's file")
            << theirs << false << old << lines({M15, "new old", "theirs", "", M16})
            << "new old\ntheirs\n\n" << false;
    QTest::newRow("pending raw view leaves the new folder's file alone")
            << theirs << true << rawSaved << theirs << shown(theirs) << false;
}

// Types an edit, then moves the diary to another folder. A pending day travels to the new folder
// and the old file keeps its saved text; a pending raw view is saved in the old folder, and the
// new folder's file is only shown.
void TestViewModes::folderSelection()
{
    QFETCH(QString, newFolderFile);
    QFETCH(bool, rawView);
    QFETCH(QString, savedInOld);
    QFETCH(QString, savedInNew);
    QFETCH(QString, shownAfter);
    QFETCH(bool, conflict);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    const QString folder = diary.path("notes");
    QVERIFY(QDir().mkpath(folder));
    if (!newFolderFile.isEmpty())
        QVERIFY(writeDiaryText(folder + "/db2024.txt", newFolderFile));
    MainWindow window(diary.start, diary.clock);
    QWidget *askedParent = nullptr;
    // Replaces the folder dialog with a fixed answer. The parent is recorded to check that the
    // dialog would belong to this window.
    window.askForFolder = [&](QWidget *parent) {
        askedParent = parent;
        return folder;
    };
    if (rawView) {
        choose(window, QStringLiteral("&RawView on/off"));
        // The raw view opens with the cursor in the day's text; the rows expect the typed words
        // before the first marker.
        window.textBox()->moveCursor(QTextCursor::Start);
    }
    typeInto(window, QStringLiteral("new "));

    // A file already in the new folder holds someone's words: they are
    // merged with the pending edits; a conflict copy is kept only when the
    // merge cannot be stored.
    ModalAnswerer answerer(QMessageBox::Ignore);
    choose(window, QStringLiteral("DB &Folder selection"));
    // The question comes up only for a folder without a year file. If the file is there, the
    // change goes through without a word.
    const bool asked = newFolderFile.isEmpty();
    QCOMPARE(answerer.texts.size(), (asked ? 1 : 0) + (conflict ? 1 : 0));
    if (asked)
        QVERIFY2(answerer.texts.first().contains(QStringLiteral("holds no diary yet")),
                 qPrintable(answerer.texts.first()));
    const QStringList copies = QDir(folder).entryList({"db2024.txt.conflict-*"});
    QCOMPARE(copies.size(), conflict ? 1 : 0);
    if (conflict) {
        QCOMPARE(readDiaryText(folder + "/" + copies.first()), newFolderFile);
        QVERIFY2(answerer.texts.last().contains(copies.first()), qPrintable(answerer.texts.last()));
        // Nobody else changed the file: the chosen folder's file had a text
        // of its own for the day.
        QVERIFY2(answerer.texts.last().contains(QStringLiteral("chosen folder already held")),
                 qPrintable(answerer.texts.last()));
    }
    QCOMPARE(askedParent, &window);
    QCOMPARE(window.state().dbFolder, folder);
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), savedInOld);
    if (savedInNew.isEmpty()) {
        // A new year file with every marker, the edited day in its place.
        const QString created = readDiaryText(folder + "/db2024.txt");
        QVERIFY(created.contains(M14 + "\r\n\r\n" + M15 + "\r\nnew old\r\n\r\n" + M16));
        // 2024 is a leap year, so a complete year file has 366 markers. One more would mean the
        // edited day was added beside its marker instead of below it.
        QCOMPARE(created.count(QStringLiteral("|||| ")), 366);
    } else {
        QCOMPARE(readDiaryText(folder + "/db2024.txt"), savedInNew);
    }
    QCOMPARE(textOf(window), shownAfter);
    QCOMPARE(unsavedMarkerOf(window), QString());
}

// Leaves askForFolder as it is, so the real dialog opens. Cancelling it must change nothing: no
// save, no new folder, and the edit stays pending with its marker.
void TestViewModes::folderChooserAsksForDirectory()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("pending"));
    // The year file as start-up left it, without the pending word, to prove that cancelling does
    // not save.
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    ModalAnswerer answerer;
    QString caption;
    bool ownedByWindow = false;
    // Has to be in place before the entry is chosen: the dialog is modal, so choose() returns only
    // after the handler has rejected it.
    answerer.handler = [&](QWidget *modal) {
        if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
            caption = chooser->windowTitle();
            ownedByWindow = chooser->parentWidget() == &window;
            chooser->reject();
        }
    };
    choose(window, QStringLiteral("DB &Folder selection"));
    QCOMPARE(caption, QStringLiteral("Select Directory"));
    QVERIFY(ownedByWindow);
    QCOMPARE(window.state().dbFolder, QString());
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
    QCOMPARE(textOf(window), QStringLiteral("pending\n"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
}

// Six characters in two views give twelve rows. The code points are kept as numbers, because
// several of them cannot be seen in an editor.
void TestViewModes::rareCharactersSurviveAnEdit_data()
{
    QTest::addColumn<bool>("rawView");
    QTest::addColumn<QString>("character");
    const struct
    {
        const char *name;
        char16_t code;
    } characters[] = {{"no-break space", 0x00A0}, {"line separator", 0x2028},
                      {"paragraph separator", 0x2029}, {"U+FDD0", 0xFDD0},
                      {"U+FDD1", 0xFDD1}, {"U+FDD2 beside U+FDD0", 0xFDD2}};
    for (bool rawView : {false, true}) {
        for (const auto &c : characters)
            QTest::addRow("%s, %s", rawView ? "raw view" : "day view", c.name)
                    << rawView << QString(QChar(c.code));
    }
}

// The text box keeps U+2029, U+FDD0 and U+FDD1 for itself and its plain-text
// conversion turns them, U+2028 and U+00A0 into other characters: one
// keystroke must not change them anywhere in what is saved.
void TestViewModes::rareCharactersSurviveAnEdit()
{
    QFETCH(bool, rawView);
    QFETCH(QString, character);
    // This row needs two characters side by side. The fetched value is a local copy, so adding
    // U+FDD0 changes nothing in the other rows.
    if (character == QStringLiteral("\uFDD2"))
        character += QChar(0xFDD0);
    // The character stands between letters and again before a blank. The same text is used for the
    // 14th, which the day view never shows, and for the 15th, which is edited.
    const QString day = "a" + character + "b" + character + " c";
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, day, M15, day, M16})));
    MainWindow window(diary.start, diary.clock);
    if (rawView) {
        choose(window, QStringLiteral("&RawView on/off"));
        window.textBox()->moveCursor(QTextCursor::Start);
    }
    // The characters must not make a freshly loaded text look edited.
    QCOMPARE(unsavedMarkerOf(window), QString());
    typeInto(window, QStringLiteral("x"));
    choose(window, QStringLiteral("&Save"));
    // The "x" lands before the first marker in raw view and before the day's words in the day
    // view. Beyond it, only the empty line that the save adds may differ from the file written
    // above.
    const QString expected = rawView ? lines({"x" + M14, day, M15, day, M16, ""})
                                     : lines({M14, day, M15, "x" + day, "", M16});
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), expected);
    QCOMPARE(unsavedMarkerOf(window), QString());
}

// A line that merely mentions the marker comes earlier in the file than the real one. Searching
// for the first match would stop at the wrong line.
void TestViewModes::rawViewShowsTheDayNotAQuote()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14, "see " + M15 + " for the plan", M15, "today", M16})));
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(textOf(window), QStringLiteral("today\n"));
    choose(window, QStringLiteral("&RawView on/off"));
    // The day's own marker line is marked, not the quote; the cursor waits
    // at the start of the day's text below it.
    const QTextCursor cursor = window.textBox()->textCursor();
    QCOMPARE(highlightedLine(window), M15);
    QVERIFY(!cursor.hasSelection());
    // Blocks count from 0: the marker of the 14th is 0, the quote 1, the marker of the 15th 2, and
    // "today" 3.
    QCOMPARE(cursor.blockNumber(), 3);
}

// "how" names the way to the day: opening raw view on it, stepping to it, or choosing it from the
// 12 June view. The last two rows both lie above June, so the view has to scroll upwards.
void TestViewModes::rawViewPutsTheDayAtTheTop_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("day");
    QTest::newRow("raw view opened") << "open" << QDate(2024, 6, 12);
    QTest::newRow("next day in raw view") << "next" << QDate(2024, 6, 13);
    QTest::newRow("day chosen in raw view") << "choose" << QDate(2024, 3, 2);
    QTest::newRow("day chosen further up") << "up" << QDate(2024, 2, 1);
}

// The shown day's marker line is the first line of the view, its text below
// it: the year is read downwards from the day.
void TestViewModes::rawViewPutsTheDayAtTheTop()
{
    QFETCH(QString, how);
    QFETCH(QDate, day);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024)));
    MainWindow window(diary.start, diary.clock);
    // Far too low for a whole year, so the position of the marker depends on scrolling.
    window.resize(400, 300);
    QVERIFY(showActive(window));
    // For "next" the start is the day before the expected one, 12 June for 13 June, and Alt+Right
    // does the rest.
    chooseDate(window, how == QLatin1String("next") ? day.addDays(-1) : QDate(2024, 6, 12));
    press(window, QKeySequence(QStringLiteral("Ctrl+R")));
    QVERIFY(window.state().showRawDBFlag);
    if (how == QLatin1String("next"))
        press(window, QKeySequence(Qt::ALT | Qt::Key_Right));
    else if (how != QLatin1String("open"))
        chooseDate(window, day);
    QCOMPARE(window.state().prevDate, day);

    const QString marker = dateMarker(day);
    QCOMPARE(highlightedLine(window), marker);
    QEnhancedTextEdit *text = window.textBox();
    // The marker line is found through its highlight, not by searching the text, so this measures
    // the line the window itself marked.
    const QTextBlock block = text->extraSelections().first().cursor.block();
    const QRect markerLine = text->cursorRect(QTextCursor(block));
    // cursorRect() counts from the top of the visible area. A top from 0 to less than one line
    // height means the marker is wholly below the edge and no full line stands above it.
    QVERIFY2(markerLine.top() >= 0 && markerLine.top() < markerLine.height(),
             qPrintable(QStringLiteral("the marker line is %1 px from the top of the view")
                                .arg(markerLine.top())));
    const QRect cursorLine = text->cursorRect();
    // The cursor waits below the marker and still inside the visible area, so both can be seen at
    // once.
    QVERIFY(cursorLine.top() > markerLine.top());
    QVERIFY(cursorLine.bottom() < text->viewport()->height());
}

// Above the text, beside the date: which whole file is shown, if any.
void TestViewModes::viewNameSaysWhatIsShown()
{
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    MainWindow window(diary.start, diary.clock);
    // isVisible() is false for a child of a window that is not shown, so without this step the
    // checks for a visible label could not pass.
    QVERIFY(showActive(window));
    auto *name = window.findChild<QLabel *>(QStringLiteral("viewName"));
    QVERIFY(name);
    QVERIFY(!name->isVisible());

    press(window, QKeySequence(QStringLiteral("Ctrl+R")));
    QVERIFY(name->isVisible());
    QCOMPARE(name->text(), QStringLiteral("Raw view 2024"));
    // Choosing a date in another year loads that year's file, and the label has to follow.
    chooseDate(window, QDate(2023, 5, 1));
    QCOMPARE(name->text(), QStringLiteral("Raw view 2023"));

    choose(window, QStringLiteral("Switch &jumble"));
    QVERIFY(name->isVisible());
    QCOMPARE(name->text(), QStringLiteral("Jumble"));
    choose(window, QStringLiteral("Switch &jumble"));
    // The raw view under the jumble was kept, with its year: the label goes back to 2023, not to
    // the year of the start.
    QCOMPARE(name->text(), QStringLiteral("Raw view 2023"));

    press(window, QKeySequence(QStringLiteral("Ctrl+O")));
    QVERIFY(!window.state().showRawDBFlag);
    QVERIFY(!name->isVisible());
}

// "shownFirst" is the view the edit is typed in, "entry" the action that has to stop. "ctrl+o" is
// no menu text: the test calls notRawView() for it.
void TestViewModes::failedSaveStopsHandler_data()
{
    QTest::addColumn<QString>("shownFirst");
    QTest::addColumn<QString>("entry");
    QTest::newRow("raw view on") << "day" << "&RawView on/off";
    QTest::newRow("raw view off") << "raw" << "&RawView on/off";
    QTest::newRow("ctrl+o") << "raw" << "ctrl+o";
    QTest::newRow("jumble shown") << "day" << "Switch &jumble";
    QTest::newRow("jumble left") << "jumble" << "Switch &jumble";
    QTest::newRow("jumble off while shown") << "jumble" << "&Jumble";
    QTest::newRow("font up") << "day" << "&Increase Font";
    QTest::newRow("font down") << "raw" << "&Decrease Font";
    QTest::newRow("folder") << "day" << "DB &Folder selection";
}

// The actions here save before they change anything. If that save fails, the user gets one
// message, and the text, flags, font, folder and controls must be as before, with the edit still
// pending.
void TestViewModes::failedSaveStopsHandler()
{
    QFETCH(QString, shownFirst);
    QFETCH(QString, entry);
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"jumble"})));
    QVERIFY(QDir().mkpath(diary.path("notes")));
    MainWindow window(diary.start, diary.clock);
    window.askForFolder = [&](QWidget *) { return diary.path("notes"); };
    if (shownFirst == QLatin1String("raw"))
        choose(window, QStringLiteral("&RawView on/off"));
    else if (shownFirst == QLatin1String("jumble"))
        choose(window, QStringLiteral("Switch &jumble"));
    window.textBox()->moveCursor(QTextCursor::Start);
    typeInto(window, QStringLiteral("unsaved "));
    // A copy, since the window's own state may change. The later "after" is a reference to the
    // live state.
    const DiaryState before = window.state();
    const QString text = textOf(window);
    const int fontSize = window.textBox()->font().pointSize();

    // An empty folder asks first what becomes of the diary: starting empty
    // there saves the pending day into it.
    ModalAnswerer answerer(QMessageBox::Ignore);
    const int asked = entry == QLatin1String("DB &Folder selection") ? 1 : 0;
    // The fault covers only the action: the fixture's files are written before it, and it is taken
    // away before the files are read for the comparisons.
    fileio::injectFault(1, EIO, fileio::FaultMode::Persistent);
    if (entry == QLatin1String("ctrl+o"))
        window.notRawView();
    else
        choose(window, entry);
    fileio::resetFaults();
    // One message for the failed save; the folder row has the question about the empty folder
    // before it. More would mean the handler went on after the failure.
    QCOMPARE(answerer.texts.size(), asked + 1);
    // The message has to carry the system's own words for the error, so the user learns the cause.
    QVERIFY2(answerer.texts.last().contains(QString::fromLocal8Bit(strerror(EIO))),
             qPrintable(answerer.texts.last()));
    QCOMPARE(textOf(window), text);
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    const DiaryState &after = window.state();
    QCOMPARE(after.showRawDBFlag, before.showRawDBFlag);
    QCOMPARE(after.showJumbleFlag, before.showJumbleFlag);
    QCOMPARE(after.jumbleViewEnabled, before.jumbleViewEnabled);
    QCOMPARE(after.fontPointSize, before.fontPointSize);
    QCOMPARE(after.dbFolder, before.dbFolder);
    QCOMPARE(after.prevDate, before.prevDate);
    QCOMPARE(window.textBox()->font().pointSize(), fontSize);
    QCOMPARE(findAction(window, QStringLiteral("&Jumble"))->isChecked(), before.jumbleViewEnabled);
    QCOMPARE(window.dateSelector()->isEnabled(), !before.showJumbleFlag);
    QCOMPARE(toolBarOf(window)->isEnabled(), !before.showJumbleFlag);
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M15, "old", M16}));
    QCOMPARE(readDiaryText(diary.path("jumble.txt")), lines({"jumble"}));
    // A failed change of folder must not leave a half-made diary in the new place.
    QVERIFY(!QFile::exists(diary.path("notes/db2024.txt")));
}

// In the raw view row the unreadable file belongs to 2025, so the pending day can still be saved
// to the 2024 file and only the load fails. In the jumble row the date stays as it is.
void TestViewModes::failedLoadKeepsView_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDate>("typedDate");
    QTest::newRow("raw view") << "&RawView on/off" << "db2025.txt" << QDate(2025, 3, 3);
    QTest::newRow("jumble") << "Switch &jumble" << "jumble.txt" << QDate(2024, 1, 15);
}

// The save succeeds here and the load after it fails. The window has to stay on the old day, with
// flags, controls and date matching what is on show, and must still be able to save.
void TestViewModes::failedLoadKeepsView()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QFETCH(QDate, typedDate);
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    QVERIFY(writeBytes(diary.path(file), undecodable));
    MainWindow window(diary.start, diary.clock);
    // A date typed without Enter: raw view would show its year.
    window.dateSelector()->setDate(typedDate);
    typeInto(window, QStringLiteral("saved "));

    ModalAnswerer answerer;
    choose(window, entry);
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(file), qPrintable(answerer.texts.first()));
    QVERIFY(!window.state().showRawDBFlag);
    QVERIFY(!window.state().showJumbleFlag);
    QVERIFY(window.dateSelector()->isEnabled());
    QVERIFY(toolBarOf(window)->isEnabled());
    // The date typed for raw view is taken back to the day still shown. Otherwise the selector
    // would name 2025 above text from 2024.
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    QCOMPARE(readBytes(diary.path(file)), undecodable);
    // The day was saved before the switch; what is shown is still that day.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M15, "saved old", "", M16}));
    // The file already has the empty line that the save added, but the box shows only one line
    // break: its text was kept and not loaded again.
    QCOMPARE(textOf(window), QStringLiteral("saved old\n"));
    window.textBox()->moveCursor(QTextCursor::Start);
    typeInto(window, QStringLiteral("again "));
    window.saveFromMenu();
    // Editing and saving go on in the same day, and the empty line that is already in the file is
    // not added a second time.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M15, "again saved old", "", M16}));
}

// The last row starts in the jumble, so no year file is made and there is nothing to put in the
// backup folder.
void TestViewModes::backupAtStartUp_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inJumble");
    QTest::newRow("working directory") << "" << false;
    QTest::newRow("chosen folder") << "notes" << false;
    QTest::newRow("nothing to copy") << "" << true;
}

void TestViewModes::backupAtStartUp()
{
    QFETCH(QString, folder);
    QFETCH(bool, inJumble);
    DiaryFixture diary;
    const QString prefix = folder.isEmpty() ? QString() : folder + "/";
    if (!folder.isEmpty())
        diary.start.dbFolder = diary.path(folder);
    diary.start.backupFlag = true;
    diary.start.jumbleViewEnabled = inJumble;
    diary.start.showJumbleFlag = inJumble;
    MainWindow window(diary.start, diary.clock);

    // The test does not make this folder itself; building the window has to do it, inside the
    // chosen diary folder if there is one.
    QVERIFY(QFileInfo(diary.path(prefix + "Backup")).isDir());
    // The name joins the year file's name and the fixture clock's time: 20240115093000 is 15
    // January 2024, 09:30:00. A fixed clock makes it predictable.
    const QString backup = diary.path(prefix + "Backup/db2024_20240115093000.bak");
    if (inJumble) {
        QVERIFY(!QFile::exists(diary.path("db2024.txt")));
        QCOMPARE(QDir(diary.path("Backup")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    } else {
        // The year file made for the first view is in the backup.
        QCOMPARE(readDiaryText(backup), yearFileFixture(2024));
        QCOMPARE(QDir(diary.path(prefix + "Backup")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("db2024_20240115093000.bak")});
    }
}

// The switch sets a flag that is read when a window is built. Turning it on therefore makes no
// backup in the running session, only in the next one.
void TestViewModes::backupSwitchActsAtNextStart()
{
    DiaryFixture diary(QDate(2025, 2, 1));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "last year"})));
    {
        MainWindow window(diary.start, diary.clock);
        choose(window, QStringLiteral("Session&Backup"));
        QVERIFY(window.state().backupFlag);
        QVERIFY(findAction(window, QStringLiteral("Session&Backup"))->isChecked());
        QVERIFY(!QFile::exists(diary.path("Backup")));
    }
    // The flag reaches the second window through the fixture's start state; the first window's
    // choice is not carried over by itself.
    diary.start.backupFlag = true;
    MainWindow window(diary.start, diary.clock);
    // The clock says 2025, so only that year's file is copied, although the 2024 file lies in the
    // same folder.
    QCOMPARE(QDir(diary.path("Backup")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("db2025_20250201093000.bak")});
    QCOMPARE(readBytes(diary.path("Backup/db2025_20250201093000.bak")),
             readBytes(diary.path("db2025.txt")));
    choose(window, QStringLiteral("Session&Backup"));
    QVERIFY(!window.state().backupFlag);
}

// A backup that cannot be made is reported once and does not keep the diary from opening.
void TestViewModes::failedBackupIsReported()
{
    DiaryFixture diary;
    // A plain file takes the name of the backup folder, so the folder cannot be made.
    QVERIFY(writeBytes(diary.path("Backup"), "a file, not a folder"));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "today", M16})));
    diary.start.backupFlag = true;
    // Built before the window, because the message comes up while the window's constructor runs
    // and would otherwise wait for an answer.
    ModalAnswerer answerer;
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(QStringLiteral("Backup")), qPrintable(answerer.texts.first()));
    QCOMPARE(textOf(window), QStringLiteral("today\n"));
    // The file in the way is left as it was, neither replaced nor removed.
    QCOMPARE(readBytes(diary.path("Backup")), QByteArray("a file, not a folder"));
}

QTEST_MAIN(TestViewModes)
#include "tst_view_modes.moc"
