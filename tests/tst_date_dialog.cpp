// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar_dialog.h"
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTextCursor>

#include <functional>

namespace {
// Opens the date dialog of a MainWindow with key presses and mouse events, and checks what it
// shows, how it closes and what it does to the diary day behind it. visitDialog is the centre: it
// takes one function that opens the dialog and one that acts in it, and returns a DialogVisit
// recorded while the dialog was up. The tests make the window active first, because keys go to the
// active window. They then compare the record with the window's date and text and the year file's
// bytes. The paste test needs no window and uses the text editor alone.
const QString M20 = QStringLiteral("|||| Saturday 2024-01-20");
const QString M23 = QStringLiteral("|||| Tuesday 2024-01-23");

// Today (15 January 2024) and two later days with text of their own.
const QString threeDays = lines({M15, "today", M20, "the twentieth", M23, "the twenty-third"});

// QTest::qWaitForWindowActive() also counts a dialog as active while its
// parent still is, so wait for the keyboard to really move to the window.
bool becomesActive(QWidget *window)
{
    // Runs the event loop while it waits, and gives false after five seconds, the default limit of
    // qWaitFor.
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

bool showActive(MainWindow &window)
{
    window.show();
    return becomesActive(&window);
}

// Keys go where the user's keyboard goes: to the focus widget of the active window.
void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
}

void pressCtrlD()
{
    pressKey(Qt::Key_D, Qt::ControlModifier);
}

// A press on the date selector outside its date text, where the drop-down
// button is, sent through the window like a real mouse press.
bool pressDropDownButton(MainWindow &window)
{
    // In a selector 120 wide and 24 high the press lands at (116, 12). If a child widget such as
    // the date text covers that point, nothing is clicked and the caller gets false instead of a
    // misleading pass.
    QDateEdit *selector = window.dateSelector();
    const QPoint onButton(selector->width() - 4, selector->height() / 2);
    if (selector->childAt(onButton))
        return false;
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      selector->mapTo(&window, onButton));
    return true;
}

// Clicks the cell of a day of the month the calendar shows. The grid also
// shows days of the months around it, so the shown month runs from the
// first "1" to the next one.
bool clickDay(QCalendarWidget *calendar, QDate date)
{
    auto *view = calendar->findChild<QTableView *>();
    // Refuses when another month is shown, because the cells carry no month and the wrong day
    // would be clicked.
    if (!view || calendar->monthShown() != date.month() || calendar->yearShown() != date.year())
        return false;
    const QAbstractItemModel *model = view->model();
    // When they are shown, the weekday names fill the model's first row and the week numbers its
    // first column. They are skipped because a week number 1 would otherwise be counted as the
    // first of a month.
    const int firstRow = calendar->horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int firstColumn = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 0 : 1;
    int firstsSeen = 0;
    for (int row = firstRow; row < model->rowCount(); ++row) {
        for (int column = firstColumn; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const int day = model->data(index, Qt::DisplayRole).toInt();
            if (day == 1)
                ++firstsSeen;
            // For January the counter is 0 over any December days, 1 from the 1st to the 31st, and
            // 2 from 1 February on, so neither a 31 from December nor a 3 from February is taken.
            if (firstsSeen == 1 && day == date.day()) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  view->visualRect(index).center());
                return true;
            }
        }
    }
    return false;
}

// What a test saw of the date dialog while it was open.
struct DialogVisit
{
    // The values are copied while the dialog is up, so a test can check them when the dialog may
    // no longer exist. If nothing opened, the defaults remain and calendarDate is an invalid date.
    bool opened = false;
    bool active = false;
    bool closedByAction = false;
    QString title;
    QDate calendarDate;
    bool calendarHasFocus = false;
    Qt::WindowFlags flags;
    // The dialog's frame, in global coordinates.
    QRect frame;
};

using DialogAction = std::function<void(CalendarDialog *, QCalendarWidget *)>;

// Runs open(), answers the date dialog it opens with act, and waits for the
// dialog to close. A dialog that act leaves open is rejected, so a broken
// dialog fails the test instead of hanging it.
DialogVisit visitDialog(const std::function<void()> &open, const DialogAction &act)
{
    // The handler fills these locals by reference and visit is returned straight after open(), so
    // open() must not return before the dialog has been answered.
    DialogVisit visit;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        auto *dialog = qobject_cast<CalendarDialog *>(modal);
        // Any other modal window is closed at once, as it could otherwise keep open() from
        // returning.
        if (!dialog) {
            modal->close();
            return;
        }
        // The waits below run the event loop, during which the handler could be entered again for
        // the same dialog; only the first entry may act on it.
        if (visit.opened)
            return;
        visit.opened = true;
        visit.active = becomesActive(dialog);
        auto *calendar = dialog->findChild<QCalendarWidget *>(QStringLiteral("calendar"));
        visit.title = dialog->windowTitle();
        visit.flags = dialog->windowFlags();
        visit.frame = dialog->frameGeometry();
        if (calendar) {
            visit.calendarDate = calendar->selectedDate();
            visit.calendarHasFocus = calendar->hasFocus();
        }
        // Keys sent by act go to the active window, so act is left out if the dialog never got the
        // keyboard; they could land in the diary text instead. A dialog that stays open then lets
        // the wait below run out, and closedByAction stays false.
        if (calendar && visit.active)
            act(dialog, calendar);
        visit.closedByAction = QTest::qWaitFor([dialog] { return !dialog->isVisible(); });
        if (!visit.closedByAction)
            dialog->reject();
    };
    open();
    return visit;
}

void rejectDialog(CalendarDialog *dialog, QCalendarWidget *)
{
    dialog->reject();
}
} // namespace

class TestDateDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void opensOnSelectedDay();
    void closesWithoutChange_data();
    void closesWithoutChange();
    void changesDay_data();
    void changesDay();
    void clickOnShownDayKeepsView();
    void closedDialogsAreReleased();
    void nothingOpensWhileJumbleShown_data();
    void nothingOpensWhileJumbleShown();
    void mouseOnDateSelector_data();
    void mouseOnDateSelector();
    void opensUnderTheDateField_data();
    void opensUnderTheDateField();
    void pastesPlainText_data();
    void pastesPlainText();
};

void TestDateDialog::initTestCase()
{
    isolateSettings();
}

void TestDateDialog::opensOnSelectedDay()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), threeDays));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // A day other than today is chosen, so a dialog that opened on the clock's day instead of the
    // selected one would fail.
    chooseDate(window, QDate(2024, 1, 20));

    // Results are collected in locals and checked after the visit, because a failed QCOMPARE
    // inside the lambda would return only from the lambda. buttonInLayout starts with the value
    // that fails.
    bool buttonFound = false;
    QString buttonText;
    QSize buttonSize;
    QKeySequence buttonShortcut;
    bool buttonInLayout = true;
    QDate firstDay;
    QDate lastDay;
    const DialogVisit visit = visitDialog(pressCtrlD, [&](CalendarDialog *dialog, QCalendarWidget *calendar) {
        if (auto *button = dialog->findChild<QPushButton *>(QStringLiteral("dummyButton"))) {
            buttonFound = true;
            buttonText = button->text();
            buttonSize = button->size();
            buttonShortcut = button->shortcut();
            // The cast reaches QWidget::layout() even if the dialog class uses that name for
            // something of its own. indexOf gives -1 for a widget outside the layout.
            buttonInLayout = static_cast<QWidget *>(dialog)->layout()->indexOf(button) >= 0;
        }
        firstDay = calendar->minimumDate();
        lastDay = calendar->maximumDate();
        dialog->reject();
    });
    QVERIFY(visit.opened);
    QCOMPARE(visit.title, QStringLiteral("Select Date"));
    QCOMPARE(visit.calendarDate, QDate(2024, 1, 20));
    QVERIFY(visit.calendarHasFocus);
    // The button is only there for its shortcut: a speck outside the layout.
    QVERIFY(buttonFound);
    QCOMPARE(buttonText, QString());
    QCOMPARE(buttonSize, QSize(1, 1));
    QCOMPARE(buttonShortcut, QKeySequence(QStringLiteral("Ctrl+D")));
    QVERIFY(!buttonInLayout);
    // The calendar offers exactly the days the date selector can show.
    QCOMPARE(firstDay, window.dateSelector()->minimumDate());
    QCOMPARE(lastDay, window.dateSelector()->maximumDate());
}

void TestDateDialog::closesWithoutChange_data()
{
    QTest::addColumn<QString>("openedBy");
    QTest::addColumn<Qt::Key>("closeKey");
    QTest::addColumn<Qt::KeyboardModifiers>("closeModifiers");
    QTest::newRow("Ctrl+D, then Ctrl+D") << "Ctrl+D" << Qt::Key_D
                                         << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("Ctrl+D, then Escape") << "Ctrl+D" << Qt::Key_Escape
                                         << Qt::KeyboardModifiers(Qt::NoModifier);
    // The press gives the date selector the focus; closing must take it back
    // to the text box.
    QTest::newRow("drop-down button, then Ctrl+D") << "mouse" << Qt::Key_D
                                                   << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("drop-down button, then Escape") << "mouse" << Qt::Key_Escape
                                                   << Qt::KeyboardModifiers(Qt::NoModifier);
}

void TestDateDialog::closesWithoutChange()
{
    QFETCH(QString, openedBy);
    QFETCH(Qt::Key, closeKey);
    QFETCH(Qt::KeyboardModifiers, closeModifiers);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), threeDays));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    typeInto(window, QStringLiteral("draft "));
    // Read after typing, so the later comparison proves that opening and closing the dialog did
    // not save the draft.
    const QByteArray before = readBytes(diary.path("db2024.txt"));

    bool pressLanded = true;
    const auto open = [&] {
        if (openedBy == QLatin1String("mouse"))
            pressLanded = pressDropDownButton(window);
        else
            pressCtrlD();
    };
    const DialogVisit visit = visitDialog(open, [&](CalendarDialog *, QCalendarWidget *) {
        // Moves the calendar on to 16 January, so that closing has a different day to throw away.
        pressKey(Qt::Key_Right);
        pressKey(closeKey, closeModifiers);
    });
    QVERIFY(pressLanded);
    QVERIFY(visit.opened);
    QVERIFY(visit.closedByAction);
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    QCOMPARE(window.state().prevDate, QDate(2024, 1, 15));
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("draft today\n"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    // QWidget::focusWidget() names the child that has the focus or would get it once the window is
    // active, so this check does not depend on activation coming back.
    QCOMPARE(window.focusWidget(), window.textBox());
}

void TestDateDialog::changesDay_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QDate>("chosen");
    QTest::addColumn<QString>("chosenText");
    QTest::newRow("click on a day") << "click" << QDate(2024, 1, 20) << "the twentieth\n";
    QTest::newRow("arrow keys, then Enter") << "keys" << QDate(2024, 1, 23) << "the twenty-third\n";
}

void TestDateDialog::changesDay()
{
    QFETCH(QString, how);
    QFETCH(QDate, chosen);
    QFETCH(QString, chosenText);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), threeDays));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    typeInto(window, QStringLiteral("Dear diary, "));

    bool acted = false;
    bool keptDayWhileMoving = false;
    bool openWhileReloading = false;
    const DialogVisit visit = visitDialog(pressCtrlD, [&](CalendarDialog *dialog, QCalendarWidget *calendar) {
        // Loading another day changes the editor's text, so the slot shows whether the dialog was
        // still up at that moment; the last change counts. With the dialog as context object, the
        // connection ends when the dialog is destroyed.
        connect(window.textBox(), &QTextEdit::textChanged, dialog,
                [&openWhileReloading, dialog] { openWhileReloading = dialog->isVisible(); });
        if (how == QLatin1String("click")) {
            acted = clickDay(calendar, chosen);
            return;
        }
        // From 15 January, Right goes to the 16th and Down a week further to the 23rd. The window
        // has to stay on the 15th until Enter confirms the choice.
        pressKey(Qt::Key_Right);
        pressKey(Qt::Key_Down);
        keptDayWhileMoving = dialog->isVisible() && calendar->selectedDate() == chosen
                && window.dateSelector()->date() == QDate(2024, 1, 15);
        pressKey(Qt::Key_Return);
        acted = true;
    });
    QVERIFY(visit.opened);
    QVERIFY(acted);
    if (how == QLatin1String("keys"))
        QVERIFY(keptDayWhileMoving);
    QVERIFY(visit.closedByAction);
    QVERIFY(openWhileReloading);
    // The draft of the 15th has to be in the file although the window now shows another day. The
    // saved day gains an empty line before the next marker, while the two days that were not
    // edited keep their lines.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M15, "Dear diary, today", "", M20, "the twentieth", M23, "the twenty-third"}));
    QCOMPARE(window.dateSelector()->date(), chosen);
    QCOMPARE(window.state().prevDate, chosen);
    QCOMPARE(window.textBox()->toPlainText(), chosenText);
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestDateDialog::clickOnShownDayKeepsView()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), threeDays));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    typeInto(window, QStringLiteral("draft "));
    const QByteArray before = readBytes(diary.path("db2024.txt"));

    bool clicked = false;
    const DialogVisit visit = visitDialog(pressCtrlD, [&](CalendarDialog *, QCalendarWidget *calendar) {
        clicked = clickDay(calendar, QDate(2024, 1, 15));
    });
    QVERIFY(visit.opened);
    QVERIFY(clicked);
    QVERIFY(visit.closedByAction);
    // A reload would have saved the draft and cleared the editor's undo history.
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("draft today\n"));
    QVERIFY(window.textBox()->document()->isUndoAvailable());
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
}

void TestDateDialog::closedDialogsAreReleased()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // One round would not show a leak, because one dialog may remain. If every dialog stayed
    // behind, the count would be 2 after the second round and fail there.
    for (int round = 1; round <= 3; ++round) {
        // The offscreen platform does not hand activation back to the window
        // when a dialog closes, as desktop platforms do.
        window.activateWindow();
        QVERIFY(becomesActive(&window));
        const DialogVisit visit = visitDialog(pressCtrlD, rejectDialog);
        QVERIFY(visit.opened);
        QVERIFY2(window.findChildren<CalendarDialog *>().size() <= 1,
                 qPrintable(QStringLiteral("after %1 dialogs").arg(round)));
    }
}

void TestDateDialog::nothingOpensWhileJumbleShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Ctrl+D") << "Ctrl+D";
    QTest::newRow("press on the date selector") << "mouse";
}

void TestDateDialog::nothingOpensWhileJumbleShown()
{
    QFETCH(QString, how);
    DiaryFixture diary;
    diary.start.showJumbleFlag = true;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QVERIFY(!window.dateSelector()->isEnabled());
    const auto open = [&] {
        if (how == QLatin1String("mouse"))
            QTest::mouseClick(window.dateSelector(), Qt::LeftButton);
        else
            pressCtrlD();
    };
    // If nothing opens, open() just returns and the default visit comes back. rejectDialog is
    // there to close a dialog that should not have come, so the test fails instead of waiting on
    // it.
    const DialogVisit visit = visitDialog(open, rejectDialog);
    QVERIFY(!visit.opened);
    QVERIFY(window.findChildren<CalendarDialog *>().isEmpty());
}

void TestDateDialog::mouseOnDateSelector_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("opens");
    QTest::newRow("press on the drop-down button") << "button" << true;
    QTest::newRow("double-click on the selector") << "double" << true;
    QTest::newRow("click into the date text") << "text" << false;
}

void TestDateDialog::mouseOnDateSelector()
{
    QFETCH(QString, where);
    QFETCH(bool, opens);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QDateEdit *selector = window.dateSelector();

    bool pressLanded = true;
    const auto open = [&] {
        if (where == QLatin1String("button")) {
            pressLanded = pressDropDownButton(window);
        } else if (where == QLatin1String("double")) {
            // Sent straight to the selector, so that only the double-click arrives and not the
            // single press that normally comes before it, which could open the dialog by itself.
            // pressLanded takes what sendEvent returns, whether the event was handled.
            QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(5, 5), selector->mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            pressLanded = QApplication::sendEvent(selector, &press);
        } else {
            auto *text = selector->findChild<QLineEdit *>();
            pressLanded = text != nullptr;
            if (text)
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  text->mapTo(&window, text->rect().center()));
        }
    };
    const DialogVisit visit = visitDialog(open, rejectDialog);
    QVERIFY(pressLanded);
    QCOMPARE(visit.opened, opens);
    // The dialog takes the place of the popup calendar that QDateEdit has of its own, so that one
    // must stay hidden in all three cases.
    QVERIFY(!selector->calendarWidget()->isVisible());
    if (!opens)
        QCOMPARE(window.focusWidget(), selector);
}

void TestDateDialog::opensUnderTheDateField_data()
{
    QTest::addColumn<QString>("openedBy");
    QTest::addColumn<bool>("nearScreenBottom");
    QTest::newRow("Ctrl+D") << "Ctrl+D" << false;
    QTest::newRow("drop-down button") << "mouse" << false;
    QTest::newRow("no room below the field") << "Ctrl+D" << true;
}

// A small dialog that drops down from the date it changes, with nothing to
// minimise or maximise.
void TestDateDialog::opensUnderTheDateField()
{
    QFETCH(QString, openedBy);
    QFETCH(bool, nearScreenBottom);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    const QRect room = window.screen()->availableGeometry();
    // Near the bottom, the window's top is put 150 pixels above the lower edge of the available
    // screen area, too little for the dialog to fit under the field.
    window.move(60, nearScreenBottom ? room.bottom() - 150 : 40);
    QVERIFY(showActive(window));
    bool pressLanded = true;
    const auto open = [&] {
        if (openedBy == QLatin1String("mouse"))
            pressLanded = pressDropDownButton(window);
        else
            pressCtrlD();
    };
    const DialogVisit visit = visitDialog(open, rejectDialog);
    QVERIFY(pressLanded);
    QVERIFY(visit.opened);
    // The mask leaves only the window type, so this comparison ignores the hint bits that are
    // tested one by one below.
    QCOMPARE(visit.flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(visit.flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(visit.flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(visit.flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!visit.flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!visit.flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!visit.flags.testFlag(Qt::WindowContextHelpButtonHint));

    QDateEdit *field = window.dateSelector();
    // The first row below the field: with its top at 100 and a height of 24, that is row 124,
    // where the dialog's frame has to begin.
    const QPoint fieldBottomLeft = field->mapToGlobal(QPoint(0, field->height()));
    if (nearScreenBottom) {
        // QRect counts its bottom as the last row inside, so a frame directly above a field whose
        // top is at 700 ends at 699, which is row -1 in the field's own coordinates.
        QCOMPARE(visit.frame.bottomLeft(), field->mapToGlobal(QPoint(0, -1)));
    } else {
        QCOMPARE(visit.frame.topLeft(), fieldBottomLeft);
    }
    QVERIFY(room.contains(visit.frame));
}

void TestDateDialog::pastesPlainText_data()
{
    QTest::addColumn<bool>("withPlainText");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("bold");
    QTest::newRow("HTML and plain text") << true << "aPlain formb" << false;
    QTest::newRow("HTML only") << false << "aRich formb" << true;
}

void TestDateDialog::pastesPlainText()
{
    QFETCH(bool, withPlainText);
    QFETCH(QString, expected);
    QFETCH(bool, bold);
    QEnhancedTextEdit edit;
    edit.setPlainText(QStringLiteral("ab"));
    QTextCursor cursor = edit.textCursor();
    // Puts the cursor between a and b, so the result shows that the paste went in at the cursor
    // and kept the text on both sides.
    cursor.setPosition(1);
    edit.setTextCursor(cursor);

    auto *data = new QMimeData;
    data->setHtml(QStringLiteral("<b><span style=\"color:#ff0000; font-size:30pt\">Rich form</span></b>"));
    if (withPlainText)
        data->setText(QStringLiteral("Plain form"));
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    edit.paste();

    QCOMPARE(edit.toPlainText(), expected);
    QTextCursor inserted(edit.document());
    // charFormat() describes the character before the cursor. At position 3 that is the l of
    // "aPlain formb" or the i of "aRich formb", both inside the pasted text.
    inserted.setPosition(3);
    QCOMPARE(inserted.charFormat().fontWeight() == QFont::Bold, bold);
    QCOMPARE(inserted.charFormat().foreground().color() == QColor(Qt::red), bold);
}

QTEST_MAIN(TestDateDialog)
#include "tst_date_dialog.moc"
