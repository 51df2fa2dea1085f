// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "edit_state.h"
#include "todo_tracker.h"
#include "undone_scan.h"

#include <QAction>
#include <QLabel>
#include <QTest>

// The todo overview's buttons and counter, without a window: which of them
// can be used after a scan, an edit, a press, and while hidden.

namespace {

struct Bar
{
    QAction markDone{QStringLiteral("Mark\nDone")};
    QAction previous{QStringLiteral("Previous\nTodo")};
    QAction next{QStringLiteral("Next\nTodo")};
    QLabel counter;
    // Declared last because it is given the addresses of the members above: they are constructed
    // before it and destroyed after it.
    TodoTracker tracker{&markDone, &previous, &next, &counter};

    // One character per action in the order Mark Done, Previous, Next, with a dash for a disabled
    // one: "M-N" means that Previous alone is disabled.
    QString enabled() const
    {
        return QString::fromLatin1("%1%2%3")
                .arg(markDone.isEnabled() ? 'M' : '-')
                .arg(previous.isEnabled() ? 'P' : '-')
                .arg(next.isEnabled() ? 'N' : '-');
    }
};

// Builds by hand the result a scan of a year file would give. A day number of 0 stands for no
// undone day on that side.
UndoneScan scanOf(bool fullTracking, bool selectedUndone, qint64 prevDay, qint64 nextDay,
                  int prevCount)
{
    UndoneScan scan;
    scan.fullTracking = fullTracking;
    scan.status.selectedDayUndoneInDB = selectedUndone;
    scan.status.prevDay = prevDay;
    scan.status.nextDay = nextDay;
    scan.status.prevCount = prevCount;
    return scan;
}

} // namespace

class TestTodoTracker : public QObject
{
    Q_OBJECT

private slots:
    void scanSetsButtonsAndCounter_data();
    void scanSetsButtonsAndCounter();
    void hiddenButtonsComeBackAsAsked();
    void markDoneFollowsEdits_data();
    void markDoneFollowsEdits();
};

void TestTodoTracker::scanSetsButtonsAndCounter_data()
{
    QTest::addColumn<bool>("fullTracking");
    QTest::addColumn<bool>("dayView");
    QTest::addColumn<bool>("selectedUndone");
    QTest::addColumn<qint64>("prevDay");
    QTest::addColumn<qint64>("nextDay");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("counter");
    // The test gives each scan a count of 3, so this is the counter text wherever the whole year
    // is tracked.
    const QString three = todoCounterFixedText + QStringLiteral("3");
    QTest::newRow("undone days on both sides") << true << true << false << qint64(10) << qint64(20)
                                               << "-PN" << three;
    QTest::newRow("shown day undone") << true << true << true << qint64(0) << qint64(0) << "M--"
                                      << three;
    QTest::newRow("none before") << true << true << false << qint64(0) << qint64(20) << "--N"
                                 << three;
    // Undone days exist on both sides (10 and 20), yet outside the day view neither step button
    // may be enabled. Mark Done still follows the selected day.
    QTest::newRow("raw view steps nowhere")
            << true << false << true << qint64(10) << qint64(20) << "M--" << three;
    // Without full tracking the neighbours 10 and 20 are ignored and the counter stays empty,
    // although the scan carries a count of 3.
    QTest::newRow("another year than today's")
            << false << true << true << qint64(10) << qint64(20) << "M--" << QString();
}

void TestTodoTracker::scanSetsButtonsAndCounter()
{
    QFETCH(bool, fullTracking);
    QFETCH(bool, dayView);
    QFETCH(bool, selectedUndone);
    QFETCH(qint64, prevDay);
    QFETCH(qint64, nextDay);
    QFETCH(QString, enabled);
    QFETCH(QString, counter);
    Bar bar;
    // Needed before the scan: a hidden tracker keeps its buttons disabled whatever a scan says.
    bar.tracker.setShown(true, 0);
    bar.tracker.takeScan(scanOf(fullTracking, selectedUndone, prevDay, nextDay, 3), dayView);
    QCOMPARE(bar.enabled(), enabled);
    QCOMPARE(bar.counter.text(), counter);
}

// Switched off, the overview hides and disables its buttons; switched on
// again, each gets back what the last scan or edit asked of it.
void TestTodoTracker::hiddenButtonsComeBackAsAsked()
{
    Bar bar;
    bar.tracker.setShown(true, 0);
    QCOMPARE(bar.enabled(), QStringLiteral("MPN"));
    bar.tracker.setShown(false, 0);
    QCOMPARE(bar.enabled(), QStringLiteral("---"));
    QVERIFY(!bar.markDone.isVisible() && !bar.previous.isVisible() && !bar.next.isVisible());
    QCOMPARE(bar.counter.text(), QString());
    // Arrives while hidden, so nothing may change yet. It asks for Mark Done (selected day undone)
    // and Next (20) but not Previous (0), which gives "M-N" once shown again.
    bar.tracker.takeScan(scanOf(true, true, 0, 20, 2), true);
    QCOMPARE(bar.enabled(), QStringLiteral("---"));
    bar.tracker.setShown(true, 2);
    QVERIFY(bar.markDone.isVisible() && bar.previous.isVisible() && bar.next.isVisible());
    QCOMPARE(bar.enabled(), QStringLiteral("M-N"));
    QCOMPARE(bar.counter.text(), todoCounterFixedText + QStringLiteral("2"));
}

void TestTodoTracker::markDoneFollowsEdits_data()
{
    QTest::addColumn<bool>("dayView");
    QTest::addColumn<bool>("undoneInFile");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<QString>("shown"); // the text now; "pressed text" at the press
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("stillPressed");
    QTest::newRow("untouched done day") << true << false << false << false << "" << false << false;
    QTest::newRow("undone in the file") << true << true << false << false << "" << true << false;
    QTest::newRow("edited") << true << false << true << false << "" << true << false;
    // Both reasons to enable Mark Done are present, an undone flag and a change, and still the raw
    // view keeps it disabled.
    QTest::newRow("raw view") << false << true << true << false << "" << false << false;
    // The text equals the one at the press, so the press still holds and the button stays
    // disabled.
    QTest::newRow("pressed, text as then")
            << true << true << true << true << "pressed text" << false << true;
    // The text differs from the one at the press, so the press is forgotten and the button can be
    // used again.
    QTest::newRow("written after the press")
            << true << true << true << true << "pressed text, and more" << true << false;
}

void TestTodoTracker::markDoneFollowsEdits()
{
    QFETCH(bool, dayView);
    QFETCH(bool, undoneInFile);
    QFETCH(bool, changed);
    QFETCH(bool, pressed);
    QFETCH(QString, shown);
    QFETCH(bool, enabled);
    QFETCH(bool, stillPressed);
    Bar bar;
    bar.tracker.setShown(true, 0);
    EditState edit;
    if (pressed) {
        bar.tracker.markDonePressed(&edit, QStringLiteral("pressed text"));
        QVERIFY(!bar.markDone.isEnabled());
    }
    bool asked = false;
    // The text is passed as a function, so that the test can see whether the tracker asked for it
    // at all.
    bar.tracker.followEdit(dayView, undoneInFile, changed, &edit, [&] {
        asked = true;
        return shown;
    });
    QCOMPARE(bar.markDone.isEnabled(), enabled);
    QCOMPARE(edit.markDoneButtonHit, stillPressed);
    // The text is taken out of the text box only to compare it after a press.
    QCOMPARE(asked, pressed && dayView);
}

// QLabel is a widget and needs a QApplication, which this macro creates; the guiless variant would
// not do.
QTEST_MAIN(TestTodoTracker)
#include "tst_todo_tracker.moc"
