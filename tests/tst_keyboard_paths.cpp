// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"
#include "focus_ring_style.h"
#include "main_window.h"
#include "markers.h"
#include "tags_panel.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

// What the mouse does in the window, the keyboard does too, and the
// keyboard's place is plainly marked: panels are left with Escape and
// floated and closed by Tab and Space, the tags are sorted by a choice, the
// keys table scrolls with the arrow keys, and a text box or list the
// keyboard is in has a clear ring.

namespace {

// Says whether the window became active before the wait ran out. Each test here checks this first,
// since a widget's hasFocus() is true only in the active window.
bool showActive(MainWindow &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Triggers the menu entry and then looks the dock up by its object name. The result is null if the
// entry is unknown, if no such dock exists, or if the dock is not visible right after the trigger,
// so a caller must check it before use.
QDockWidget *openPanel(MainWindow &window, const QString &entry, const QString &panel)
{
    QAction *action = findAction(window, entry);
    if (!action)
        return nullptr;
    action->trigger();
    auto *dock = window.findChild<QDockWidget *>(panel);
    return dock && dock->isVisible() ? dock : nullptr;
}

// The colour of the pixel in the middle of widget's left edge, as painted.
QColor leftEdgeOf(QWidget *widget)
{
    // Grabbing renders the widget itself, so nothing lying over it on the screen can change the
    // colour. Column 0 is the outermost one, where a ring would be drawn.
    const QImage painted = widget->grab().toImage();
    return painted.pixelColor(0, painted.height() / 2);
}

} // namespace

// Each test, and each row of a table of data, builds its own diary and window, so no open panel or
// focus passes from one to the next. Changes of focus and of windows may come only after events
// are handled, so most are awaited with QTRY_VERIFY rather than checked once.
class TestKeyboardPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    // Qt Test calls this after every row of data as well as after every plain test.
    void cleanup() { clearSettings(); }

    void escapeLeavesAPanel_data();
    void escapeLeavesAPanel();
    void tabReachesFloatAndClose();
    void tagsAreSortedByTheKeyboard();
    void keysTableScrollsByTheKeyboard();
    void ringMarksWhereTheKeyboardIs_data();
    void ringMarksWhereTheKeyboardIs();
};

// The first three columns are texts to look up: the menu entry, the dock's object name and the
// object name of the widget in it that gets Escape. The last tells whether Escape also hides the
// panel, which is expected of the search panel alone; the others stay open and only give up the
// keyboard.
void TestKeyboardPaths::escapeLeavesAPanel_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("inside");
    QTest::addColumn<bool>("closes");
    QTest::newRow("search field") << "Search &Diary…" << "searchPanel" << "searchField" << true;
    QTest::newRow("search results") << "Search &Diary…" << "searchPanel" << "searchResults" << true;
    QTest::newRow("on this day") << "On This &Day" << "onThisDayPanel" << "onThisDayList" << false;
    QTest::newRow("tags filter") << "T&ags" << "tagsPanel" << "tagFilter" << false;
    QTest::newRow("tags table") << "T&ags" << "tagsPanel" << "tagTable" << false;
}

void TestKeyboardPaths::escapeLeavesAPanel()
{
    QFETCH(QString, entry);
    QFETCH(QString, panel);
    QFETCH(QString, inside);
    QFETCH(bool, closes);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QDockWidget *dock = openPanel(window, entry, panel);
    QVERIFY(dock);
    auto *widget = dock->findChild<QWidget *>(inside);
    QVERIFY(widget);
    // The focus is set by hand because opening a panel need not put it on the widget this row is
    // about.
    widget->setFocus();
    QTRY_VERIFY(widget->hasFocus());

    QTest::keyClick(widget, Qt::Key_Escape);
    // The focus is awaited first. The checks after it are made once, so the panel must already be
    // hidden, or still be shown, when the text box has the keyboard again.
    QTRY_VERIFY(window.textBox()->hasFocus());
    QCOMPARE(dock->isVisible(), !closes);
    // The menu entry of a panel switched on stays as the panel is.
    if (QAction *action = findAction(window, entry); action->isCheckable())
        QCOMPARE(action->isChecked(), !closes);
}

// One long walk in which each step starts from the state the last one left: docked, floated by its
// button, docked and floated by a key, reached from the text box, docked again and closed. Steps
// cannot be moved or dropped on their own.
void TestKeyboardPaths::tabReachesFloatAndClose()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QDockWidget *dock = openPanel(window, QStringLiteral("Search &Diary…"),
                                  QStringLiteral("searchPanel"));
    QVERIFY(dock);
    // F6 still goes to the panel's field, not to its title bar.
    window.textBox()->setFocus();
    QTRY_VERIFY(window.textBox()->hasFocus());
    QTest::keyClick(window.textBox(), Qt::Key_F6);
    // The second press goes to whichever widget the first one gave the keyboard to.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("searchField"));

    // Looks at the focus before each press, so it succeeds without a press if the widget already
    // has the keyboard. The tenth press is not followed by a look, so the widget must be at most
    // nine Tab stops away.
    const auto tabTo = [](const QString &name) {
        for (int presses = 0; presses < 10; ++presses) {
            QWidget *focus = QApplication::focusWidget();
            if (focus && focus->objectName() == name)
                return true;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return false;
    };
    // This is the object name Qt itself gives the float button in a dock's title bar; the close
    // button's name further down is Qt's too.
    QVERIFY(tabTo(QStringLiteral("qt_dockwidget_floatbutton")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(dock->isFloating());
    // The floating panel, a window of its own, has the keyboard.
    QTRY_VERIFY(dock->isActiveWindow());
    QTRY_VERIFY(dock->isAncestorOf(QApplication::focusWidget()));
    // Its title bar is the window system's: a key docks it again, and
    // floats it again, the keyboard staying where it was.
    auto *results = dock->findChild<QWidget *>(QStringLiteral("searchResults"));
    // A known widget gets the focus before docking and floating, so that the checks can tell that
    // this very widget keeps it and not just some widget of the panel.
    results->setFocus();
    QTRY_VERIFY(results->hasFocus());
    QTest::keyClick(results, Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!dock->isFloating());
    QTRY_VERIFY(window.isActiveWindow());
    QTRY_VERIFY(results->hasFocus());
    QTest::keyClick(results, Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(dock->isFloating());
    QTRY_VERIFY(results->hasFocus());
    // F6 from the text box reaches the floating panel.
    window.activateWindow();
    window.textBox()->setFocus();
    QTRY_VERIFY(window.textBox()->hasFocus());
    QTest::keyClick(window.textBox(), Qt::Key_F6, Qt::ShiftModifier);
    QTRY_VERIFY(dock->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(dock->isActiveWindow());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(!dock->isFloating());

    // tabTo starts from the focused widget, so the focus has to be back in the docked panel before
    // the close button is looked for.
    QTRY_VERIFY(dock->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(tabTo(QStringLiteral("qt_dockwidget_closebutton")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(!dock->isVisible());
}

void TestKeyboardPaths::tagsAreSortedByTheKeyboard()
{
    DiaryFixture diary;
    // #travel is in three days, #beach in two and #zoo in one. With no two counts alike, sorting
    // by count has just one right order.
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           lines({dateMarker(QDate(2023, 3, 1)), "#travel to the sea",
                                  dateMarker(QDate(2023, 3, 2)), "#beach and #travel",
                                  dateMarker(QDate(2023, 3, 3)), "#zoo and #travel #beach"})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QDockWidget *dock = openPanel(window, QStringLiteral("T&ags"), QStringLiteral("tagsPanel"));
    QVERIFY(dock);
    auto *panel = qobject_cast<TagsPanel *>(dock);
    // The rows are compared only once the panel has finished reading, as a list still being filled
    // would fail.
    QTRY_VERIFY(!panel->isReading());
    auto *table = dock->findChild<QTreeWidget *>(QStringLiteral("tagTable"));
    // Takes the first column from top to bottom, in the order the tree holds its rows.
    const auto rows = [table] {
        QStringList shown;
        for (int i = 0; i < table->topLevelItemCount(); ++i)
            shown << table->topLevelItem(i)->text(0);
        return shown;
    };
    QCOMPARE(rows(), QStringList({"#beach", "#travel", "#zoo"}));

    // The sort choice is the Tab stop after the filter.
    auto *filter = dock->findChild<QLineEdit *>(QStringLiteral("tagFilter"));
    QTRY_VERIFY(filter->hasFocus());
    QTest::keyClick(filter, Qt::Key_Tab);
    auto *sort = dock->findChild<QComboBox *>(QStringLiteral("tagSort"));
    QVERIFY(sort);
    QVERIFY(sort->hasFocus());
    // Down moves the choice on by one without opening its list. From index 0, names from A to Z,
    // the three presses give names from Z to A, then counts 3, 2, 1, then counts 1, 2, 3.
    QTest::keyClick(sort, Qt::Key_Down);
    QCOMPARE(rows(), QStringList({"#zoo", "#travel", "#beach"}));
    QTest::keyClick(sort, Qt::Key_Down);
    QCOMPARE(rows(), QStringList({"#travel", "#beach", "#zoo"}));
    QTest::keyClick(sort, Qt::Key_Down);
    QCOMPARE(rows(), QStringList({"#zoo", "#beach", "#travel"}));
    // A click on the header shows in the choice.
    table->header()->setSortIndicator(0, Qt::AscendingOrder);
    QCOMPARE(rows(), QStringList({"#beach", "#travel", "#zoo"}));
    QCOMPARE(sort->currentIndex(), 0);
    QTest::keyClick(sort, Qt::Key_Tab);
    QVERIFY(table->hasFocus());

    // The current tag is outlined two pixels wide, solid.
    QTRY_VERIFY(table->currentItem());
    QTest::keyClick(table, Qt::Key_Down);
    QTreeWidgetItem *current = table->currentItem();
    const QRect cell = table->visualRect(table->currentIndex());
    // The outline's colour depends on whether the row is selected, so the current row's real state
    // is passed on.
    const QColor outline = FocusRingStyle::rowOutlineColour(table->palette(), current->isSelected());
    // visualRect() counts from the viewport's corner, so the viewport is grabbed and not the whole
    // table, whose header would shift the rows.
    const QImage painted = table->viewport()->grab().toImage();
    const int middle = cell.center().y();
    // QRect's right() is the last column inside: a cell 100 wide starting at 0 gives columns 0, 1,
    // 99 and 98. At the top only the second pixel row is sampled, at the bottom only the last.
    for (const QPoint at : {QPoint(cell.left(), middle), QPoint(cell.left() + 1, middle),
                            QPoint(cell.right(), middle), QPoint(cell.right() - 1, middle),
                            QPoint(cell.center().x(), cell.top() + 1),
                            QPoint(cell.center().x(), cell.bottom())})
        QCOMPARE(painted.pixelColor(at).name(), outline.name());
}

void TestKeyboardPaths::keysTableScrollsByTheKeyboard()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // A failed check inside the handler leaves only the handler. This flag shows the test that the
    // handler found the table at all.
    bool ran = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        auto *table = modal->findChild<QTableWidget *>(QStringLiteral("keysTable"));
        // Calls for a dialog without the table, or one not yet visible, are passed over.
        if (!table || !modal->isVisible() || ran)
            return;
        // Set before the checks because waiting in them handles events, during which the handler
        // could be called again.
        ran = true;
        // Closed however the checks end.
        const auto close = qScopeGuard([modal] { qobject_cast<QDialog *>(modal)->reject(); });
        // Made small so that the rows do not all fit; otherwise there would be nothing to scroll.
        modal->resize(500, 250);
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(table->currentRow(), 0);
        QScrollBar *scroll = table->verticalScrollBar();
        QVERIFY(scroll->maximum() > 0);
        QCOMPARE(scroll->value(), 0);
        QTest::keyClick(table, Qt::Key_PageDown);
        QVERIFY(table->currentRow() > 0);
        QVERIFY(scroll->value() > 0);
        QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(table->currentRow(), table->rowCount() - 1);
        QCOMPARE(scroll->value(), scroll->maximum());
        QTest::keyClick(table, Qt::Key_Up);
        // From the last row, Up leads to the one before it: with 30 rows, from row 29 to row 28.
        QCOMPARE(table->currentRow(), table->rowCount() - 2);
        QVERIFY(table->item(table->currentRow(), 0)->isSelected());
    };
    findAction(window, QStringLiteral("&Keyboard Shortcuts"))->trigger();
    QVERIFY(ran);
}

// An empty entry means that no panel has to be opened, as the text box is in the window from the
// start.
void TestKeyboardPaths::ringMarksWhereTheKeyboardIs_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("widget");
    QTest::newRow("text box") << QString() << "textb";
    QTest::newRow("empty on this day") << "On This &Day" << "onThisDayList";
    QTest::newRow("empty search results") << "Search &Diary…" << "searchResults";
    QTest::newRow("empty tag table") << "T&ags" << "tagTable";
}

void TestKeyboardPaths::ringMarksWhereTheKeyboardIs()
{
    QFETCH(QString, entry);
    QFETCH(QString, widget);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    if (!entry.isEmpty())
        findAction(window, entry)->trigger();
    auto *marked = window.findChild<QWidget *>(widget);
    QVERIFY(marked && marked->isVisible());
    const QColor ring = FocusRingStyle::ringColour(marked->palette());

    // The keyboard is first put elsewhere to see the edge without a ring. Without this, a border
    // that had the ring's colour all the time would pass.
    window.dateSelector()->setFocus();
    QTRY_VERIFY(!marked->hasFocus());
    QVERIFY2(leftEdgeOf(marked) != ring, qPrintable(leftEdgeOf(marked).name()));
    marked->setFocus();
    QTRY_VERIFY(marked->hasFocus());
    // Names are compared so that a failure prints both colours in readable form.
    QCOMPARE(leftEdgeOf(marked).name(), ring.name());
    // Two pixels wide.
    const QImage painted = marked->grab().toImage();
    // Column 0 was checked above; column 1 having the same colour makes the ring at least two
    // pixels wide.
    QCOMPARE(painted.pixelColor(1, painted.height() / 2).name(), ring.name());
}

QTEST_MAIN(TestKeyboardPaths)
#include "tst_keyboard_paths.moc"
