// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "markers.h"
#include "on_this_day_panel.h"
#include "search_panel.h"
#include "tags_panel.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QDateEdit>
#include <QDockWidget>
#include <QLabel>
#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QSettings>
#include <QTest>

#include <algorithm>

// Drives a whole window over small diary folders to check the side panels that lead back to
// earlier days and tags, and the completer that offers tags after a typed "#". A test writes year
// files first, then makes the MainWindow, opens a panel by its menu action or by a stored setting,
// and waits until the panel stops reading before it looks at rows. Settings are the one thing that
// passes from one window to the next, so they have to be set before the window that should see
// them is constructed. Panels and their lists are found by object name, and pointers to them are
// null until the panel has been made.
class TestLookBack : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the settings are isolated before a window
    // or a QSettings object here touches them.
    void initTestCase() { isolateSettings(); }
    void onThisDayFollowsTheShownDay();
    void choosingARowShowsThatDayAfterSaving_data();
    void choosingARowShowsThatDayAfterSaving();
    void panelIsRememberedAndReadsOnlyWhenShown();
    void panelsComeBackInTheirOrder();
    void tagsPanelListsTagsAndSearchesTheChosenOne();
    void typingHashOffersKnownTags_data();
    void typingHashOffersKnownTags();
    void enterEndsTheLineUnlessATagIsChosen_data();
    void enterEndsTheLineUnlessATagIsChosen();
    void tagsReadBeforeTheCompleterIsMadeAreOffered();
    void panelsLeaveTheFocusInTheText();
};

namespace {

// Builds a year file from day and text pairs, a marker line and then the text for each. Days are
// written in the order given, with no sorting, so callers list them by date. An empty text still
// leaves an empty line under its marker.
QString yearWith(const QList<QPair<QDate, QString>> &days)
{
    QStringList all;
    for (const auto &day : days)
        all << dateMarker(day.first) << day.second;
    return lines(all);
}

// Gives null as long as the panel has not been made, which panelIsRememberedAndReadsOnlyWhenShown
// relies on.
OnThisDayPanel *panelOf(const MainWindow &window)
{
    return window.findChild<OnThisDayPanel *>(QStringLiteral("onThisDayPanel"));
}

QListWidget *listOf(const MainWindow &window)
{
    return window.findChild<QListWidget *>(QStringLiteral("onThisDayList"));
}

// Texts from top to bottom, so comparing them checks the order of the years too. The list is used
// without a null check: open the panel before calling this.
QStringList rowsOf(const MainWindow &window)
{
    QStringList rows;
    const QListWidget *list = listOf(window);
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

// Runs the event loop until the panel has finished reading, and gives false if that takes longer
// than qWaitFor's time limit. Call it after each change of day, or the rows may still be those of
// the day before.
bool listed(const MainWindow &window)
{
    return QTest::qWaitFor([&] { return !panelOf(window)->isReading(); });
}

// Two earlier years with the same two days. 2023-01-16 has a marker but no words, so that a day
// without text can be told from one with text. A QVERIFY that fails here leaves only this helper,
// and the calling test runs on, marked as failed.
void writeEarlierYears(const DiaryFixture &diary)
{
    QVERIFY(writeDiaryText(diary.path("db2022.txt"),
                           yearWith({{QDate(2022, 1, 15), "Snow on the kiwi"},
                                     {QDate(2022, 1, 16), "A walk"}})));
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           yearWith({{QDate(2023, 1, 15), "Lake frozen"},
                                     {QDate(2023, 1, 16), ""}})));
}

} // namespace

// Goes through three days in turn: one with words in both earlier years, one with words in a
// single year, and one with none.
void TestLookBack::onThisDayFollowsTheShownDay()
{
    DiaryFixture diary;
    writeEarlierYears(diary);
    MainWindow window(diary.start, diary.clock);
    QAction *toggle = findAction(window, QStringLiteral("On This &Day"));
    QVERIFY(toggle);
    QVERIFY(!toggle->isChecked());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first trigger makes the panel as well as showing it, so panelOf must not be used before
    // this.
    toggle->trigger();
    QVERIFY(panelOf(window)->isVisible());
    QVERIFY(listed(window));
    // The latest year comes first, and the weekday is that of the row's own year.
    QCOMPARE(rowsOf(window), QStringList({"2023-01-15 Sunday: Lake frozen", "2022-01-15 Saturday: Snow on the kiwi"}));

    chooseDate(window, QDate(2024, 1, 16));
    QVERIFY(listed(window));
    // Only 2022 is left, because 2023-01-16 has its marker and nothing under it.
    QCOMPARE(rowsOf(window), QStringList({"2022-01-16 Sunday: A walk"}));
    // The note is for days without rows, so it has to be away while there is one.
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("onThisDayNote"))->isHidden());

    chooseDate(window, QDate(2024, 1, 17));
    QVERIFY(listed(window));
    // No file has a 17 January, so the list is emptied and the note speaks instead.
    QCOMPARE(rowsOf(window), QStringList());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("onThisDayNote"))->text(),
             QStringLiteral("No earlier year has words on 01-17."));
}

void TestLookBack::choosingARowShowsThatDayAfterSaving_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void TestLookBack::choosingARowShowsThatDayAfterSaving()
{
    QFETCH(bool, byKey);
    DiaryFixture diary;
    writeEarlierYears(diary);
    // Stored before the window is made, so the panel is open from the start and no action has to
    // be triggered.
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).setValue("onThisDayVisible", true);
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(panelOf(window)->isVisible());
    QVERIFY(listed(window));
    // Unsaved words give the change of day something to save. Without them the last two checks
    // would say nothing about saving.
    typeInto(window, QStringLiteral("today's words"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));

    QListWidget *list = listOf(window);
    // Checked before row 1 is used. With the latest year first, row 0 is 2023 and row 1 is 2022.
    QCOMPARE(list->count(), 2);
    if (byKey) {
        list->setFocus();
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        const QRect row = list->visualItemRect(list->item(1));
        // visualItemRect is in the viewport's coordinates, and the viewport is the widget that
        // gets the mouse, so the click goes there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    }
    // The state, the date field and the text must agree on the new day.
    QCOMPARE(window.state().prevDate, QDate(2022, 1, 15));
    QCOMPARE(window.findChild<QDateEdit *>(QStringLiteral("dateSel"))->date(), QDate(2022, 1, 15));
    QVERIFY(window.textBox()->toPlainText().startsWith(QStringLiteral("Snow on the kiwi")));
    // A cleared mark alone could mean the words were dropped, so the year file is read as well.
    QCOMPARE(unsavedMarkerOf(window), QString());
    QVERIFY(readDiaryText(diary.path("db2024.txt")).contains(QStringLiteral("today's words")));
}

void TestLookBack::panelIsRememberedAndReadsOnlyWhenShown()
{
    DiaryFixture diary;
    writeEarlierYears(diary);
    {
        // The inner block destroys this window before the next one is made, so the second can
        // learn of the open panel only from the settings.
        MainWindow window(diary.start, diary.clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Never opened, it is not even made, and reads nothing.
        QVERIFY(!panelOf(window));
        findAction(window, QStringLiteral("On This &Day"))->trigger();
        QVERIFY(listed(window));
        QCOMPARE(listOf(window)->count(), 2);
        window.close();
    }
    // Compared as text, because a stored bool may come back from a settings file as the string
    // "true".
    QCOMPARE(QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).value("onThisDayVisible").toString(), QStringLiteral("true"));
    MainWindow again(diary.start, diary.clock);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    // Nothing was triggered in this window. The panel, the checked action and the rows all follow
    // from the stored setting.
    QVERIFY(panelOf(again)->isVisible());
    QVERIFY(findAction(again, QStringLiteral("On This &Day"))->isChecked());
    QVERIFY(listed(again));
    QCOMPARE(listOf(again)->count(), 2);
}

// Opened search first and On This Day below it, the panels come back so,
// not in the order the window makes them at start.
void TestLookBack::panelsComeBackInTheirOrder()
{
    DiaryFixture diary;
    writeEarlierYears(diary);
    // Names the visible docks from top to bottom. They are sorted by their place on screen, since
    // the order findChildren gives says nothing about the layout. Hidden docks are left out
    // because their geometry is not part of it.
    const auto order = [](const MainWindow &window) {
        QList<QDockWidget *> docks;
        for (QDockWidget *dock : window.findChildren<QDockWidget *>()) {
            if (dock->isVisible())
                docks << dock;
        }
        std::sort(docks.begin(), docks.end(), [](const QDockWidget *a, const QDockWidget *b) {
            return a->geometry().top() < b->geometry().top();
        });
        QStringList names;
        for (const QDockWidget *dock : std::as_const(docks))
            names << dock->objectName();
        return names;
    };
    {
        MainWindow window(diary.start, diary.clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        findAction(window, QStringLiteral("Search &Diary…"))->trigger();
        findAction(window, QStringLiteral("T&ags"))->trigger();
        findAction(window, QStringLiteral("On This &Day"))->trigger();
        // The docks get their final places in the event loop, so the order is tried again until it
        // fits. The parentheses keep the macro from splitting the list at its commas.
        QTRY_COMPARE(order(window), (QStringList{"searchPanel", "tagsPanel", "onThisDayPanel"}));
        window.close();
    }
    MainWindow again(diary.start, diary.clock);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QTRY_COMPARE(order(again), (QStringList{"searchPanel", "tagsPanel", "onThisDayPanel"}));
}

void TestLookBack::tagsPanelListsTagsAndSearchesTheChosenOne()
{
    DiaryFixture diary;
    // "#travel" is also the beginning of "#travelogue", so counting or searching by prefix would
    // find three days where two are right.
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           yearWith({{QDate(2023, 3, 1), "#travel to the sea"},
                                     {QDate(2023, 3, 2), "#travelogue written"},
                                     {QDate(2023, 3, 3), "#food and #travel"}})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    findAction(window, QStringLiteral("T&ags"))->trigger();
    auto *panel = window.findChild<TagsPanel *>(QStringLiteral("tagsPanel"));
    QVERIFY(QTest::qWaitFor([&] { return !panel->isReading(); }));
    auto *table = window.findChild<QTreeWidget *>(QStringLiteral("tagTable"));
    // The filter is expected to hide rows and not to remove them, so hidden ones are skipped here.
    const auto shownRows = [table] {
        QStringList rows;
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            if (!table->topLevelItem(i)->isHidden())
                rows << table->topLevelItem(i)->text(0) + " " + table->topLevelItem(i)->text(1);
        }
        return rows;
    };
    QCOMPARE(shownRows(), QStringList({"#food 1", "#travel 2", "#travelogue 1"}));
    table->sortByColumn(1, Qt::DescendingOrder);
    // The two tags counted once keep their order by name below the larger count.
    QCOMPARE(shownRows(), QStringList({"#travel 2", "#food 1", "#travelogue 1"}));
    QTest::keyClicks(window.findChild<QLineEdit *>(QStringLiteral("tagFilter")), "trav");
    QCOMPARE(shownRows(), QStringList({"#travel 2", "#travelogue 1"}));

    // A day saved with a new tag is listed once the save is done.
    typeInto(window, QStringLiteral("#walk"));
    QVERIFY(findAction(window, QStringLiteral("&Save")));
    findAction(window, QStringLiteral("&Save"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !panel->isReading(); }));
    // The filter still holds "trav", which would hide "#walk" in the table, so the panel's own
    // list of tags is asked.
    QVERIFY(panel->knownTags().contains(QStringLiteral("#walk")));

    // Choosing #travel finds the two days that hold it, not the travelogue.
    QTreeWidgetItem *travel = table->findItems(QStringLiteral("#travel"), Qt::MatchExactly).value(0);
    QVERIFY(travel);
    // Return acts on the current item, so it is set before the key is sent.
    table->setCurrentItem(travel);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    auto *search = window.findChild<SearchPanel *>();
    QVERIFY(search->isVisible());
    QCOMPARE(search->queryField()->text(), QStringLiteral("#travel"));
    QVERIFY(QTest::qWaitFor([&] { return !search->isSearching(); }));
    // 1 and 3 March. A plain text search would also count 2 March, where "#travelogue" contains
    // the words searched for.
    QCOMPARE(search->daysFound(), 2);
}

void TestLookBack::typingHashOffersKnownTags_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("offered");
    QTest::addColumn<QString>("afterTab"); // the day's text after Tab, if offered

    QTest::newRow("a hash offers every tag") << "went #" << QStringList{"#food", "#Travel", "#travelogue"}
                                             << "went #food";
    QTest::newRow("letters narrow it, case aside") << "#tr" << QStringList{"#Travel", "#travelogue"}
                                                   << "#Travel";
    // The tag is already complete in lower case, yet Tab replaces it with the spelling the diary
    // uses, "#Travel".
    QTest::newRow("a whole tag offers the longer one") << "#travel"
                                                       << QStringList{"#Travel", "#travelogue"}
                                                       << "#Travel";
    // The hash follows a letter, so it starts no tag. The last column is not looked at when
    // nothing is offered.
    QTest::newRow("inside a word: no tag") << "C#" << QStringList{} << "";
    QTest::newRow("nothing known starts so") << "#zz" << QStringList{} << "";
}

void TestLookBack::typingHashOffersKnownTags()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, offered);
    QFETCH(QString, afterTab);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           yearWith({{QDate(2023, 3, 1), "#Travel to the sea"},
                                     {QDate(2023, 3, 2), "#travelogue and #food"}})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Made once the first paint is done.
    QTRY_VERIFY(window.findChild<QCompleter *>());
    auto *completer = window.findChild<QCompleter *>();
    // The tags are read when the first "#" is typed, with the panel hidden.
    QTest::keyClicks(window.textBox(), QStringLiteral("#"));
    // Typing the hash has made the panel without showing it.
    auto *panel = window.findChild<TagsPanel *>(QStringLiteral("tagsPanel"));
    QVERIFY(!panel->isVisible());
    QVERIFY(QTest::qWaitFor([&] { return !panel->isReading(); }));
    // Takes back the hash that started the reading, so the row's text is typed into an empty box
    // and "#tr" does not become "##tr".
    QTest::keyClick(window.textBox(), Qt::Key_Backspace);

    QTest::keyClicks(window.textBox(), typed);
    QStringList shown;
    // With no popup the list stays empty, which is what the rows without offers expect.
    if (completer->popup()->isVisible()) {
        for (int i = 0; i < completer->completionCount(); ++i) {
            completer->setCurrentRow(i);
            shown << completer->currentCompletion();
        }
        // Collecting the completions moved the current row to the last one. The first has to be
        // current again, in the completer and in the popup, or Tab would take the wrong tag.
        completer->setCurrentRow(0);
        completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
    }
    // The order of the offers is not under test, only which tags there are.
    shown.sort(Qt::CaseInsensitive);
    QCOMPARE(shown, offered);
    if (!offered.isEmpty()) {
        QTest::keyClick(completer->popup(), Qt::Key_Tab);
        QCOMPARE(window.textBox()->diaryText().trimmed(), afterTab);
        QVERIFY(!completer->popup()->isVisible());
    }
}

void TestLookBack::enterEndsTheLineUnlessATagIsChosen_data()
{
    QTest::addColumn<QList<int>>("keys"); // pressed while the tags are offered
    QTest::addColumn<QString>("text");
    // The popup has "#food" highlighted at this point, but the person has not chosen it, so Enter
    // breaks the line and the hash stays as typed.
    QTest::newRow("Enter") << QList<int>{Qt::Key_Return} << "We are number #\nnext line";
    QTest::newRow("Enter on the keypad") << QList<int>{Qt::Key_Enter} << "We are number #\nnext line";
    QTest::newRow("Tab takes the highlighted tag")
            << QList<int>{Qt::Key_Tab} << "We are number #foodnext line";
    // "#food" is first and "#Travel" second, so one Down reaches "#Travel".
    QTest::newRow("Down, Enter takes the tag chosen")
            << QList<int>{Qt::Key_Down, Qt::Key_Return} << "We are number #Travelnext line";
    // Ends on the row that was highlighted at first. Having moved in the list counts as a choice,
    // so Enter takes the tag here where Enter alone does not.
    QTest::newRow("Down, Up, Enter takes the first")
            << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}
            << "We are number #foodnext line";
}

// Typing on after "#" must not turn a line break into a tag.
void TestLookBack::enterEndsTheLineUnlessATagIsChosen()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, text);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           yearWith({{QDate(2023, 3, 1), "#Travel and #food"}})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.findChild<QCompleter *>());
    auto *completer = window.findChild<QCompleter *>();
    // This first hash only gets the tags read. It is deleted again below before the real text is
    // typed.
    QTest::keyClicks(window.textBox(), QStringLiteral("#"));
    auto *panel = window.findChild<TagsPanel *>(QStringLiteral("tagsPanel"));
    QVERIFY(panel);
    QVERIFY(QTest::qWaitFor([&] { return !panel->isReading(); }));
    QTest::keyClick(window.textBox(), Qt::Key_Backspace);

    QTest::keyClicks(window.textBox(), QStringLiteral("We are number #"));
    QVERIFY(completer->popup()->isVisible());
    // Keys go to the offered list while it is shown, as they do on screen.
    for (int key : keys)
        QTest::keyClick(completer->popup(), Qt::Key(key));
    // The popup must be gone, whether the keys took a tag or ended the line, so that the next
    // words reach the text.
    QVERIFY(!completer->popup()->isVisible());
    QTest::keyClicks(window.textBox(), QStringLiteral("next line"));
    QCOMPARE(window.textBox()->diaryText().trimmed(), text);
}

// The completer is made after the first paint; a tags panel open since
// start may have read the tags before that, and will not read them again
// until a save: the completer must offer what the panel has.
void TestLookBack::tagsReadBeforeTheCompleterIsMadeAreOffered()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           yearWith({{QDate(2023, 3, 1), "#Travel to the sea"},
                                     {QDate(2023, 3, 2), "#food"}})));
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).setValue("tagsVisible", true);
    MainWindow window(diary.start, diary.clock);
    // The window has taken the setting by now, so it is removed again and does not stay behind for
    // later windows.
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).remove("tagsVisible");
    auto *panel = window.findChild<TagsPanel *>(QStringLiteral("tagsPanel"));
    QVERIFY(panel);
    QVERIFY(!window.findChild<QCompleter *>());
    // Reads the tags before the window is shown. As the completer waits for the first paint, this
    // fixes the order the test is about and leaves nothing to timing.
    panel->ensureRead();
    QVERIFY(QTest::qWaitFor([&] { return !panel->isReading(); }));
    QCOMPARE(panel->knownTags().size(), 2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.findChild<QCompleter *>());
    auto *completer = window.findChild<QCompleter *>();
    QTest::keyClicks(window.textBox(), QStringLiteral("#"));
    // Typing the hash started no new reading, so the two offers can come only from what the panel
    // had already.
    QVERIFY(!panel->isReading());
    QVERIFY(completer->popup()->isVisible());
    QCOMPARE(completer->completionCount(), 2);
}

// With the panels open the keyboard stays in the text while the days
// change and the tags are read again. A current row is where a screen
// reader's focus goes, so none is made then: a row becomes current when the
// keyboard goes into the list, the tag chosen last as it was.
void TestLookBack::panelsLeaveTheFocusInTheText()
{
    DiaryFixture diary;
    writeEarlierYears(diary);
    // Supplies the tags, and also a third year with words on both days.
    QVERIFY(writeDiaryText(diary.path("db2021.txt"),
                           yearWith({{QDate(2021, 1, 15), "#food and #travel"},
                                     {QDate(2021, 1, 16), "#walk"}})));
    QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    settings.setValue("onThisDayVisible", true);
    settings.setValue("tagsVisible", true);
    MainWindow window(diary.start, diary.clock);
    settings.remove("onThisDayVisible");
    settings.remove("tagsVisible");
    window.show();
    // Waits for an active window, not just an exposed one, because a widget has keyboard focus
    // only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *tags = window.findChild<TagsPanel *>(QStringLiteral("tagsPanel"));
    auto *table = window.findChild<QTreeWidget *>(QStringLiteral("tagTable"));
    QListWidget *list = listOf(window);
    QVERIFY(tags && table && list);
    QVERIFY(listed(window));
    QVERIFY(QTest::qWaitFor([&] { return !tags->isReading(); }));
    // The tag the person chose last, before going back to writing.
    table->setFocus(Qt::TabFocusReason);
    table->setCurrentItem(table->findItems(QStringLiteral("#travel"), Qt::MatchExactly).value(0));
    window.textBox()->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(window.textBox()->hasFocus());

    // The save reads the tags again.
    typeInto(window, QStringLiteral("garden "));
    chooseDate(window, QDate(2024, 1, 16));
    // Asked before the event loop runs again, while the reading that followed the save is still
    // under way. It proves that the tags were in fact read anew.
    QVERIFY(tags->isReading());
    QVERIFY(listed(window));
    QVERIFY(QTest::qWaitFor([&] { return !tags->isReading(); }));
    // 2022 and 2021 have words on 16 January and 2023 has none.
    QCOMPARE(list->count(), 2);
    chooseDate(window, QDate(2024, 1, 15));
    QVERIFY(listed(window));

    QVERIFY(window.textBox()->hasFocus());
    QCOMPARE(list->currentRow(), -1);
    // The new reading has left the table without a current row, although "#travel" was current
    // before it.
    QVERIFY(!table->currentItem());

    list->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasFocus());
    QCOMPARE(list->currentRow(), 0);
    table->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(table->hasFocus());
    QVERIFY(table->currentItem());
    // The tag chosen last comes back by its name. Falling to the first row would give "#food".
    QCOMPARE(table->currentItem()->text(0), QStringLiteral("#travel"));
}

// Makes a main with a QApplication, which widgets need. The moc file is included because the
// Q_OBJECT class stands in a .cpp file.
QTEST_MAIN(TestLookBack)
#include "tst_look_back.moc"
