// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "find_bar.h"
#include "main_window.h"
#include "search_panel.h"
#include "search_results.h"
#include "test_files.h"
#include "text_fold.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>

// Find in the shown text (Ctrl+F) and search of the whole diary
// (Ctrl+Shift+F), driven by keys as the user drives them.

namespace {

// Shortcuts answer only in the active window.
bool showActive(MainWindow &window)
{
    // Activation is a request that the window system grants later, so the result is waited for.
    // Callers wrap the call in QVERIFY, so a window that does not become active ends the test
    // there.
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Finds the bar by its object name anywhere below the window. The result is null if no such child
// exists, and callers use it unchecked.
FindBar *findBarOf(const MainWindow &window)
{
    return window.findChild<FindBar *>(QStringLiteral("findBar"));
}

// Null until the window has made its panel; panelVisibilityIsKept tests for that before asking
// whether the panel is visible.
SearchPanel *panelOf(const MainWindow &window)
{
    return window.findChild<SearchPanel *>(QStringLiteral("searchPanel"));
}

QString selectedText(const MainWindow &window)
{
    return window.textBox()->textCursor().selectedText();
}

// Reads the display text through the model, top row first, so the result does not depend on what
// the list has painted or scrolled to.
QStringList rowsOf(const SearchPanel *panel)
{
    QStringList rows;
    const QAbstractItemModel *model = panel->resultList()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

// Types the words into the panel's query field and waits for the search.
void searchFor(SearchPanel *panel, const QString &words)
{
    // The spy has to listen before the first key is typed, or a search that ends early would go
    // uncounted and the wait below would run out.
    QSignalSpy done(panel, &SearchPanel::searchDone);
    // Emptied first, so that a second call in the same test searches for its own words and not for
    // both joined together.
    panel->queryField()->clear();
    QTest::keyClicks(panel->queryField(), words);
    // The words must end in one finished search, not one for each letter typed.
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(!panel->isSearching());
}

// The marker line that opens a day: bars, weekday, date. It goes into db2023.txt, while the other
// days used here belong to db2024.txt.
const QString M31 = QStringLiteral("|||| Sunday 2023-12-31");

} // namespace

// Tests of the find bar, the search panel and the text of result rows. A window test that needs
// diary text writes it through its DiaryFixture before it builds the MainWindow, then sends keys
// and compares the text box, the state and the unsaved marker. Functions ending in _data fill the
// table of the test with the same name, which then runs once for each row.
class TestSearchWindow : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();
    void cleanup();
    void resultsAreReadOutInWords();
    void narrowRowsKeepTheMatchCount_data();
    void narrowRowsKeepTheMatchCount();

    void findBarStepsThroughMatches_data();
    void findBarStepsThroughMatches();
    void findBarCaseFollowsCapitals_data();
    void findBarCaseFollowsCapitals();
    void escapeClosesFindBar();
    void searchMenuFollowsTheOthers();

    void typingListsDaysNewestFirst();
    void activatingShowsDayAndSelectsMatch_data();
    void activatingShowsDayAndSelectsMatch();
    void failedSaveKeepsShownDay();
    void unsavedTextOfShownDayIsFound();
    void panelVisibilityIsKept();
};

void TestSearchWindow::initTestCase()
{
    // Has to come before the first window, because windows store settings such as
    // searchPanelVisible, which panelVisibilityIsKept reads back.
    isolateSettings();
}

void TestSearchWindow::cleanup()
{
    // Runs after each test and each data row, even when a check ended it early, so that a planned
    // fault cannot reach the file steps of the next one.
    fileio::resetFaults();
}

void TestSearchWindow::resultsAreReadOutInWords()
{
    DayMatch match;
    match.path = QStringLiteral("db2024.txt");
    match.date = QDate(2024, 1, 15);
    match.flagged = true;
    match.line = QStringLiteral("apple pie");
    match.matchCount = 2;
    // The model is enough here: the spoken text comes from a role of its own, so neither a window
    // nor a view is needed.
    SearchResultModel model;
    model.add({match});
    const QString spoken = model.data(model.index(0), Qt::AccessibleTextRole).toString();
    // A flagged day carries "++++" in its visible row. The spoken text must say "undone" instead,
    // since a screen reader would read out plus signs.
    QVERIFY2(!spoken.contains(QLatin1String("++++")), qPrintable(spoken));
    QVERIFY2(spoken.contains(QLatin1String("undone")) && spoken.contains(QLatin1String("2 matches"))
                     && spoken.contains(QLatin1String("apple pie")),
             qPrintable(spoken));
}

void TestSearchWindow::narrowRowsKeepTheMatchCount_data()
{
    QTest::addColumn<int>("room");       // in average characters
    QTest::addColumn<QString>("count");

    QTest::newRow("wide") << 60 << "17 matches";
    QTest::newRow("narrower than heading and count: the number alone") << 24 << "17";
    QTest::newRow("narrower than the heading: still the number") << 10 << "17";
    QTest::newRow("no room at all") << 2 << "";
}

void TestSearchWindow::narrowRowsKeepTheMatchCount()
{
    QFETCH(int, room);
    QFETCH(QString, count);
    // Widths are measured in the font in use, and the room is a multiple of its average character,
    // so the rows of the table scale with the font.
    const QFontMetrics metrics(QApplication::font());
    // The heading is 22 characters long. A room of 24 therefore leaves too little beside it for
    // "17 matches" but still shows "17"; a room of 10 is less than the heading itself and the
    // number stays; a room of 2 gives an empty text.
    const int heading = metrics.horizontalAdvance(QStringLiteral("2024-01-15 Monday ++++"));
    QCOMPARE(fittedMatchCount(metrics, 17, heading, room * metrics.averageCharWidth()), count);
}

void TestSearchWindow::findBarStepsThroughMatches_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("counts");
    // Offsets in the shown text, which starts after the marker line: "apple" at 0, "Apple" at 6,
    // then the line break at 11, "pie of " from 12, and the last "apple" at 19.
    QTest::addColumn<QList<int>>("positions");


    // With no keys the loop is skipped, and only the checks made right after typing remain.
    QTest::newRow("typing selects the first") << QStringList() << QStringList() << QList<int>();
    // Typing has already selected match 1, so Return goes to match 2 at 6, F3 to match 3 at 19,
    // and the next F3 wraps to 0.
    QTest::newRow("enter and F3 go on, then wrap")
            << QStringList{"Return", "F3", "F3"} << QStringList{"2 of 3", "3 of 3", "1 of 3"}
            << QList<int>{6, 19, 0};
    // Going back from match 1 wraps at once to match 3 at 19, then moves down through 6 to 0.
    QTest::newRow("shift goes back and wraps")
            << QStringList{"Shift+Return", "Shift+F3", "Shift+F3"}
            << QStringList{"3 of 3", "2 of 3", "1 of 3"} << QList<int>{19, 6, 0};
}

void TestSearchWindow::findBarStepsThroughMatches()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, counts);
    QFETCH(QList<int>, positions);
    DiaryFixture diary;
    const QString day = lines({M15, "apple Apple", "pie of apple", ""});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), day));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // Kept for the check at the end that stepping leaves the text as it was.
    const QString before = window.textBox()->toPlainText();

    QTest::keySequence(window.textBox(), QKeySequence(QStringLiteral("Ctrl+F")));
    FindBar *bar = findBarOf(window);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->queryField()->hasFocus());
    QTest::keyClicks(bar->queryField(), QStringLiteral("apple"));
    QCOMPARE(bar->countText(), QStringLiteral("1 of 3"));
    QCOMPARE(window.textBox()->textCursor().selectionStart(), 0);
    // Each match is highlighted, not only the selected one. The small letters of the query make
    // "Apple" the third.
    QCOMPARE(window.textBox()->extraSelections().size(), 3);

    for (qsizetype i = 0; i < keys.size(); ++i) {
        // The keys go to the query field, so Return and F3 must step through the matches while the
        // focus stays in the bar.
        QTest::keySequence(bar->queryField(), QKeySequence(keys.at(i)));
        QCOMPARE(bar->countText(), counts.at(i));
        QCOMPARE(window.textBox()->textCursor().selectionStart(), positions.at(i));
        // Compared in small letters because the match at 6 is written "Apple".
        QCOMPARE(selectedText(window).toLower(), QStringLiteral("apple"));
    }
    QCOMPARE(window.textBox()->toPlainText(), before);
    // Highlights and selections are not edits, so the day must not count as unsaved.
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestSearchWindow::findBarCaseFollowsCapitals_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("count");

    // The text holds "apple", "Apple" and "apple", which makes three. With the capital of the next
    // row only the second is left, and "APPLE" is not written anywhere.
    QTest::newRow("small letters find any case") << "apple" << "1 of 3";
    QTest::newRow("a capital makes case count") << "Apple" << "1 of 1";
    QTest::newRow("no match") << "APPLE" << "No matches";
    // Both "Søren" and "SOREN" match, as ø is taken for o and case does not count.
    QTest::newRow("small letters find accented letters") << "soren" << "1 of 2";
    QTest::newRow("a plain e finds é") << "cafe" << "1 of 2";
    // Seven typed letters match the six of "Straße", so a match can be shorter than its query. The
    // selection check in the test therefore compares folded texts.
    QTest::newRow("sharp s") << "strasse" << "1 of 1";
    // The capital switches to exact comparison, which leaves out "SOREN" for its case and its
    // plain O.
    QTest::newRow("a capital finds the accent as typed") << "Søren" << "1 of 1";
}

void TestSearchWindow::findBarCaseFollowsCapitals()
{
    QFETCH(QString, query);
    QFETCH(QString, count);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M15, "apple Apple", "apple", "Søren SOREN café cafe Straße"})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    window.openFindBar();
    QTest::keyClicks(findBarOf(window)->queryField(), query);
    QCOMPARE(findBarOf(window)->countText(), count);
    // The match selected is the word as written, accents and all.
    if (count.startsWith(QLatin1String("1 of")) && !query.startsWith(QLatin1String("apple")))
        QCOMPARE(foldedText(selectedText(window)), foldedText(query));
}

void TestSearchWindow::escapeClosesFindBar()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "one two one"})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    window.openFindBar();
    FindBar *bar = findBarOf(window);
    QTest::keyClicks(bar->queryField(), QStringLiteral("two"));
    QCOMPARE(bar->countText(), QStringLiteral("1 of 1"));
    QTest::keyClick(bar->queryField(), Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(window.textBox()->hasFocus());
    // Closing takes the highlights away but leaves the last match selected, so the user goes on
    // from there in the text.
    QVERIFY(window.textBox()->extraSelections().isEmpty());
    QCOMPARE(selectedText(window), QStringLiteral("two"));
    QCOMPARE(unsavedMarkerOf(window), QString());

    // F3 opens the bar again with the same words and goes on.
    QTest::keySequence(window.textBox(), QKeySequence(QStringLiteral("F3")));
    // The same bar object is shown again, which is why the pointer taken before Escape still
    // serves. With a single match, going on lands on it again and the count stays "1 of 1".
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->countText(), QStringLiteral("1 of 1"));
}

void TestSearchWindow::searchMenuFollowsTheOthers()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    const QList<QAction *> menus = window.menuBar()->actions();
    // Checked before the lookups by index, which need at least six entries. Search is the third
    // menu and Help the last.
    QCOMPARE(menus.size(), 6);
    QCOMPARE(menus.at(2)->text(), QStringLiteral("&Search"));
    QCOMPARE(menus.at(5)->text(), QStringLiteral("&Help"));
    // The names are read as UTF-8 because of the "…" in two of them. A missing entry is named in
    // the failure message.
    for (const char *entry : {"&Find…", "Find &Next", "Find &Previous", "Search &Diary…"})
        QVERIFY2(findAction(window, QString::fromUtf8(entry)), entry);
    QCOMPARE(findAction(window, QStringLiteral("Search &Diary…"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Shift+F")));
}

void TestSearchWindow::typingListsDaysNewestFirst()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2023.txt"), lines({M31, "a Kiwi at new year"})));
    // The first day carries the undone flag and two matches, the second day has none and must stay
    // out, and the third matches only if case is ignored.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14 + "++++", "kiwi and kiwi", M15, "nothing", M16, "KIWI"})));
    // This file has a day marker and the word too, but its name is not that of a year file.
    // Searching it would add a match for 2024-01-15 to the three expected days.
    QVERIFY(writeDiaryText(diary.path("notes.txt"), lines({M15, "kiwi"})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QTest::keySequence(window.textBox(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
    SearchPanel *panel = panelOf(window);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->queryField()->hasFocus());
    searchFor(panel, QStringLiteral("kiwi"));
    QCOMPARE(panel->statusText(), QStringLiteral("3 days found"));
    // Days of both year files come in one list, newest first. A row gives date, weekday, the flag
    // if set, the match count and a matching line.
    QCOMPARE(rowsOf(panel),
             (QStringList{"2024-01-16 Tuesday (1 match): KIWI",
                          "2024-01-14 Sunday ++++ (2 matches): kiwi and kiwi",
                          "2023-12-31 Sunday (1 match): a Kiwi at new year"}));

    // The undone switch keeps the flagged day alone.
    panel->findChild<QAbstractButton *>(QStringLiteral("undoneOnly"))->click();
    // The click starts a new search that ends later, so the status is waited for. Only 2024-01-14
    // carries the flag.
    QTRY_COMPARE(panel->statusText(), QStringLiteral("1 day found"));
    QCOMPARE(rowsOf(panel).size(), 1);
}

void TestSearchWindow::activatingShowsDayAndSelectsMatch_data()
{
    QTest::addColumn<bool>("jumbleShown");
    QTest::addColumn<int>("row");
    // The date the selector shows afterwards. For the jumble it stays 2024-01-15, the day shown at
    // the start, because the jumble has no date of its own.
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("jumble");
    // The three sources spell the word differently, so the selected text also tells which of them
    // was opened.
    QTest::addColumn<QString>("selected");

    QTest::newRow("a day of another year")
            << false << 2 << QDate(2023, 12, 31) << false << "Kiwi";
    QTest::newRow("a day of this year")
            << false << 1 << QDate(2024, 1, 14) << false << "kiwi";
    QTest::newRow("the jumble") << false << 0 << QDate(2024, 1, 15) << true << "KIWI";
    // Opening a day has to leave the jumble view as well as change the date.
    QTest::newRow("a day while the jumble is shown")
            << true << 2 << QDate(2023, 12, 31) << false << "Kiwi";
}

void TestSearchWindow::activatingShowsDayAndSelectsMatch()
{
    QFETCH(bool, jumbleShown);
    QFETCH(int, row);
    QFETCH(QDate, date);
    QFETCH(bool, jumble);
    QFETCH(QString, selected);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2023.txt"), lines({M31, "a Kiwi at new year"})));
    // The match stands on the second line of its day, so selecting it takes more than going to the
    // start of the text.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "two", "and kiwi", M15, "x"})));
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"list", "KIWI"})));
    // Both flags are set before the window is built, since it takes its start state from here.
    diary.start.jumbleViewEnabled = jumbleShown;
    diary.start.showJumbleFlag = jumbleShown;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // Makes sure the window really starts in the wanted view; otherwise the last row would repeat
    // the first.
    QCOMPARE(window.state().showJumbleFlag, jumbleShown);
    window.openSearchPanel();
    SearchPanel *panel = panelOf(window);
    searchFor(panel, QStringLiteral("kiwi"));
    QCOMPARE(rowsOf(panel).size(), 3);

    QListView *list = panel->resultList();
    // Focus and current row come first, because Return acts on the current row of the focused
    // list.
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(window.state().showJumbleFlag, jumble);
    QCOMPARE(window.dateSelector()->date(), date);
    QCOMPARE(selectedText(window), selected);
    QVERIFY(window.textBox()->hasFocus());
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestSearchWindow::failedSaveKeepsShownDay()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "kiwi", M15, "x"})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // Leaves the shown day unsaved, so that going to another day has to save it first.
    typeInto(window, QStringLiteral("typed "));
    const QString typed = window.textBox()->toPlainText();
    window.openSearchPanel();
    SearchPanel *panel = panelOf(window);
    searchFor(panel, QStringLiteral("kiwi"));
    QCOMPARE(rowsOf(panel).size(), 1);
    // Read before the fault is planned, as the measure for the file after the failed save.
    const QByteArray onDisk = readBytes(diary.path("db2024.txt"));

    // Has to exist before the key is sent: the failed save opens a modal message, which would hold
    // up the key press until answered.
    ModalAnswerer answerer;
    // Counted from the injection on: the very next step fails, and every one after.
    fileio::injectFault(1, EIO, fileio::FaultMode::Persistent);
    QListView *list = panel->resultList();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    // Lifted before the checks, which read the diary file again.
    fileio::resetFaults();
    QCOMPARE(answerer.texts.size(), 1);
    // The selector and the state must both still name the old day. If one moved on alone, the
    // typed text could be taken for that of another day.
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    QCOMPARE(window.state().prevDate, QDate(2024, 1, 15));
    QCOMPARE(window.textBox()->toPlainText(), typed);
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QCOMPARE(readBytes(diary.path("db2024.txt")), onDisk);
}

void TestSearchWindow::unsavedTextOfShownDayIsFound()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "old", M15, "saved words"})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // Typing replaces the selection, so "saved words" is now only on disk and "a zebra passed"
    // only in the window.
    window.textBox()->selectAll();
    typeInto(window, QStringLiteral("a zebra passed"));
    const QByteArray onDisk = readBytes(diary.path("db2024.txt"));
    window.openSearchPanel();
    SearchPanel *panel = panelOf(window);
    searchFor(panel, QStringLiteral("zebra"));
    QCOMPARE(rowsOf(panel), QStringList{"2024-01-15 Monday (1 match): a zebra passed"});
    // The reverse case: for the shown day the window's text replaces the file's, so words deleted
    // there are not found.
    searchFor(panel, QStringLiteral("saved"));
    QCOMPARE(rowsOf(panel), QStringList());
    // Searching must not save in passing; the file and the unsaved marker both stay as they were.
    QCOMPARE(readBytes(diary.path("db2024.txt")), onDisk);
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
}

void TestSearchWindow::panelVisibilityIsKept()
{
    DiaryFixture diary;
    // The order matters: the first pass starts with no stored panel and leaves it open, and the
    // second starts from that and closes it.
    for (bool visible : {true, false}) {
        {
            // The inner block ends the window before the settings are read and the next window is
            // built.
            MainWindow window(diary.start, diary.clock);
            QVERIFY(showActive(window));
            // A panel never opened is not made at all.
            QCOMPARE(panelOf(window) && panelOf(window)->isVisible(), !visible);
            if (visible)
                window.openSearchPanel();
            else
                panelOf(window)->close();
            QVERIFY(window.close());
        }
        // Opened with the names the application uses, so this reads the stored value itself and
        // not the window's idea of it.
        QCOMPARE(QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"))
                         .value(QStringLiteral("searchPanelVisible"))
                         .toBool(),
                 visible);
        MainWindow again(diary.start, diary.clock);
        QVERIFY(showActive(again));
        QCOMPARE(panelOf(again) && panelOf(again)->isVisible(), visible);
    }
}

// Windows need the QApplication this main function creates. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSearchWindow)
#include "tst_search_window.moc"
