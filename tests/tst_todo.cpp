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
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace {
// Exactly what the label shows, line break included; the tests append the expected number of days
// to it.
const QString counterPrefix = QStringLiteral("Undone within\nthis year: ");

QDate jan(int day)
{
    return QDate(2024, 1, day);
}

// The day's marker line and the text under it, up to the next marker.
QString dayInFile(const QString &path, QDate day)
{
    const QString file = readDiaryText(path);
    const qsizetype start = file.indexOf(dateMarker(day));
    if (start < 0)
        return QStringLiteral("<no marker>");
    // Searching from start + 1 skips the opening of the day's own marker. With no later marker the
    // length is -1, which makes mid take the rest of the file.
    const qsizetype end = file.indexOf(dateMarkerOpening, start + 1);
    return file.mid(start, end < 0 ? -1 : end - start);
}

// A flagged day as the file holds it: the marker with ++++ right behind it, then the text and one
// more line end. Text that was typed ends in a line end of its own, so a blank line follows it.
// Tests also use the result as a search key, to swap an empty day of the fixture for one with
// text; it has to match the fixture's form exactly, or the replacement does nothing.
QString flagged(QDate day, const QString &text = QString())
{
    return dateMarker(day) + QStringLiteral("++++\r\n") + text + QStringLiteral("\r\n");
}

QString unflagged(QDate day, const QString &text = QString())
{
    return dateMarker(day) + QStringLiteral("\r\n") + text + QStringLiteral("\r\n");
}

// An empty text means that no count applies: the overview is off, or the shown day is in another
// year than today.
QString counterOf(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("todoCounter"))->text();
}

QAction *markDoneOf(const MainWindow &window)
{
    return window.findChild<QAction *>(QStringLiteral("btnMarkDone"));
}

QAction *prevTodoOf(const MainWindow &window)
{
    return window.findChild<QAction *>(QStringLiteral("btnPrevTodo"));
}

QAction *nextTodoOf(const MainWindow &window)
{
    return window.findChild<QAction *>(QStringLiteral("btnNextTodo"));
}

QAction *markUndoneOf(const MainWindow &window)
{
    return window.findChild<QAction *>(QStringLiteral("btnMarkUndone"));
}

QLabel *dayStateOf(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("dayState"));
}

// What the label beside the date says, and its tool tip: "Undone (tip)".
QString dayStateText(const MainWindow &window)
{
    const QLabel *label = dayStateOf(window);
    return label->text() + QStringLiteral(" (") + label->toolTip() + QStringLiteral(")");
}

// These four constants have the form that dayStateText builds. A done day has no label text, so
// its constant starts with the space before the bracket. The pending forms stand for a mark that
// has been pressed but not yet saved.
const QString undoneState = QStringLiteral("Undone (This day is marked undone)");
const QString doneState = QStringLiteral(" (This day is not marked undone)");
const QString undonePending =
        QStringLiteral("Undone (This day is marked undone; the mark is written at the next save)");
const QString donePending = QStringLiteral(
        " (This day is marked done; the mark is written at the next save)");

// "MPN" style summary of which todo actions are enabled, so a failure shows all three.
QString enabledActions(const MainWindow &window)
{
    QString result;
    result += markDoneOf(window)->isEnabled() ? u'M' : u'-';
    result += prevTodoOf(window)->isEnabled() ? u'P' : u'-';
    result += nextTodoOf(window)->isEnabled() ? u'N' : u'-';
    return result;
}

void triggerOverviewSwitch(const MainWindow &window)
{
    findAction(window, QStringLiteral("&Todo Overview"))->trigger();
}
} // namespace

class TestTodo : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();

    // Qt Test takes the rows for a test from the slot of the same name with _data at its end, and
    // runs the test once for each row.
    void scanSetsCounterAndActions_data();
    void scanSetsCounterAndActions();
    void overviewOffReadsNothing();
    void unreadableYearFileKeepsLastScan();

    void typingFlagsTheDay();
    void markDoneClearsFlagAtNextSave_data();
    void markDoneClearsFlagAtNextSave();
    void typingAfterMarkDoneFlagsAgain();
    void overviewOffClearsFlagOnSave();
    void switchingOverviewRestoresCountAndActions();
    void overviewSwitchScansAtOnce();
    void stepsToFlaggedDays_data();
    void stepsToFlaggedDays();
    void markDoneInWholeFileViews_data();
    void markDoneInWholeFileViews();
    void everyCountedFlagCanBeCleared_data();
    void everyCountedFlagCanBeCleared();
    void markDoneInRawViewFollowsTheFlag();

    void dayStateFollowsTheShownDay();
    void markUndoneFlagsTheDayAtNextSave_data();
    void markUndoneFlagsTheDayAtNextSave();
    void markUndoneWhereADayIsShown();
    void todoMenuDoesWhatTheButtonsDo();
};

void TestTodo::initTestCase()
{
    isolateSettings();
}

void TestTodo::scanSetsCounterAndActions_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDate>("selected");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QString>("enabled");

    // Today is 15 January 2024.
    QTest::newRow("between two flags")
            << yearFileFixture(2024, {jan(3), jan(10)}) << jan(5) << "2" << "-PN";
    // Only days before today are counted, so of the four flags the counter has the 3rd and the
    // 10th. Stepping has no such limit: from the 20th, the 10th lies before and the 25th after.
    QTest::newRow("after today")
            << yearFileFixture(2024, {jan(3), jan(10), jan(25), jan(28)}) << jan(20) << "2"
            << "-PN";
    // Today's own flag is left out of the count, which stays at 1, but it does enable Mark Done.
    QTest::newRow("flag on today")
            << yearFileFixture(2024, {jan(3), jan(15)}) << jan(15) << "1" << "MP-";
    QTest::newRow("no flags") << yearFileFixture(2024) << jan(5) << "0" << "---";
}

void TestTodo::scanSetsCounterAndActions()
{
    QFETCH(QString, file);
    QFETCH(QDate, selected);
    QFETCH(QString, counter);
    QFETCH(QString, enabled);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), file));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    chooseDate(window, selected);
    QCOMPARE(counterOf(window), counterPrefix + counter);
    QCOMPARE(enabledActions(window), enabled);
    QCOMPARE(window.state().unDones.prevCount, counter.toInt());

    // A date of another year: no counter and no stepping, but Mark Done
    // still follows that day's flag.
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           yearFileFixture(2023, {QDate(2023, 3, 1), QDate(2023, 6, 1)})));
    chooseDate(window, QDate(2023, 6, 1));
    QCOMPARE(counterOf(window), QString());
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    const UndoneStatus &status = window.state().unDones;
    // Zero in prevDay or nextDay means that there is no such day; a day that is found is given as
    // its dayNumber.
    QCOMPARE(status.prevCount, 0);
    QCOMPARE(status.prevDay, 0);
    QCOMPARE(status.nextDay, 0);
    QVERIFY(status.selectedDayUndoneInDB);
}

void TestTodo::overviewOffReadsNothing()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(10)})));
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(counterOf(window), QString());
    QVERIFY(!markDoneOf(window)->isVisible());
    QCOMPARE(enabledActions(window), QStringLiteral("---"));

    // Reset after the window is built, so that the steps counted are those of getDoneStatus alone.
    // With the overview off there must be none: the year file is not even opened.
    fileio::resetFaults();
    const UndoneStatus status = window.getDoneStatus(jan(5));
    QCOMPARE(fileio::stepsTaken(), 0);
    QCOMPARE(status.prevCount, 0);
    QCOMPARE(status.prevDay, 0);
    QCOMPARE(window.state().unDones.prevDay, 0);
    // Asking about a year without a file must not create one while the overview is off. Further
    // down, with the overview on, the same question does create db2023.txt, a year without flags.
    window.getDoneStatus(QDate(2023, 5, 1));
    QVERIFY(!QFile::exists(diary.path("db2023.txt")));
    QCOMPARE(counterOf(window), QString());

    window.todoOverview(true);
    QCOMPARE(window.getDoneStatus(jan(5)).prevDay, dayNumber(jan(3)));
    QVERIFY(fileio::stepsTaken() > 0);
    window.getDoneStatus(QDate(2023, 5, 1));
    QCOMPARE(readDiaryText(diary.path("db2023.txt")), yearFileFixture(2023));
}

void TestTodo::unreadableYearFileKeepsLastScan()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(10)})));
    // E9 is an accented e in Latin-1. In UTF-8 that byte opens a sequence of three, and the line
    // end after it cannot continue the sequence, so the file does not decode.
    const QByteArray latin1 = "|||| Monday 2025-01-06++++\r\ncaf\xE9\r\n";
    QVERIFY(writeBytes(diary.path("db2025.txt"), latin1));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(enabledActions(window), QStringLiteral("-P-"));

    // In place before the call, as the failed read puts up a message that has to be answered. It
    // also collects the texts, and there has to be exactly one, naming the file.
    ModalAnswerer answerer;
    const UndoneStatus status = window.getDoneStatus(QDate(2025, 1, 6));
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(QStringLiteral("db2025.txt")),
             qPrintable(answerer.texts.first()));
    // The failed scan leaves the last good one standing: the answer still speaks of 10 January
    // 2024 although 2025 was asked about. The unreadable file keeps its bytes, flag included.
    QCOMPARE(status.prevDay, dayNumber(jan(10)));
    QCOMPARE(window.state().unDones.prevCount, 2);
    QCOMPARE(counterOf(window), counterPrefix + "2");
    QCOMPARE(enabledActions(window), QStringLiteral("-P-"));
    QCOMPARE(readBytes(diary.path("db2025.txt")), latin1);
}

void TestTodo::typingFlagsTheDay()
{
    DiaryFixture diary;
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(enabledActions(window), QStringLiteral("---"));
    // Typing makes the day undone in the window at once: Mark Done is enabled before the file has
    // the flag. The flag is written together with the text when the day is left.
    typeInto(window, QStringLiteral("call the bank"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QVERIFY(markDoneOf(window)->isEnabled());

    chooseDate(window, jan(14));
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(15)), flagged(jan(15), "call the bank\r\n"));
    QCOMPARE(enabledActions(window), QStringLiteral("--N"));
    QCOMPARE(counterOf(window), counterPrefix + "0");

    chooseDate(window, jan(15));
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestTodo::markDoneClearsFlagAtNextSave_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("enabledAfter");
    // The three rows all clear the flag on the 10th and differ in the day shown afterwards. The
    // first two end on the 12th and the 10th, with the 3rd still flagged behind them. The last
    // ends on the 3rd, which has its own flag and, with the 10th cleared, no other before or after
    // it.
    QTest::newRow("change of day") << "date" << "-P-";
    QTest::newRow("save entry") << "save" << "-P-";
    QTest::newRow("previous todo") << "previous" << "M--";
}

void TestTodo::markDoneClearsFlagAtNextSave()
{
    QFETCH(QString, how);
    QFETCH(QString, enabledAfter);
    DiaryFixture diary;
    QString file = yearFileFixture(2024, {jan(3), jan(10)});
    // The fixture's flagged days are empty. Giving the 10th a text lets the test see that clearing
    // the flag leaves the words alone.
    file.replace(flagged(jan(10)), flagged(jan(10), "pay rent\r\n"));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), file));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    chooseDate(window, jan(10));
    QCOMPARE(counterOf(window), counterPrefix + "2");
    QCOMPARE(enabledActions(window), QStringLiteral("MP-"));

    // The press writes nothing yet. It sets markDoneButtonHit, which is reset once the next save
    // has cleared the flag, and the unsaved marker shows that a save is due.
    markDoneOf(window)->trigger();
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QVERIFY(!markDoneOf(window)->isEnabled());
    QVERIFY(window.editState().markDoneButtonHit);

    if (how == QLatin1String("date"))
        chooseDate(window, jan(12));
    else if (how == QLatin1String("save"))
        findAction(window, QStringLiteral("&Save"))->trigger();
    else
        prevTodoOf(window)->trigger();
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(10)), unflagged(jan(10), "pay rent\r\n"));
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(3)), flagged(jan(3)));
    QCOMPARE(counterOf(window), counterPrefix + "1");
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(enabledActions(window), enabledAfter);
    QVERIFY(!window.editState().markDoneButtonHit);
}

void TestTodo::typingAfterMarkDoneFlagsAgain()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(10)})));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    chooseDate(window, jan(10));
    markDoneOf(window)->trigger();
    QVERIFY(!markDoneOf(window)->isEnabled());

    // New text makes the day undone again: it withdraws the pending mark, so the save keeps the
    // flag on the 10th and the count stays at 2.
    typeInto(window, QStringLiteral("not yet"));
    QVERIFY(markDoneOf(window)->isEnabled());
    QVERIFY(!window.editState().markDoneButtonHit);
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));

    window.saveFromMenu();
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(10)), flagged(jan(10), "not yet\r\n"));
    QCOMPARE(counterOf(window), counterPrefix + "2");
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestTodo::overviewOffClearsFlagOnSave()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(15)})));
    // The overview is off here. A save then writes the day's marker without a flag, whatever it
    // carried before, so the 15th loses its ++++. The 3rd keeps its flag because it is not among
    // the days edited and saved.
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("done anyway"));
    chooseDate(window, jan(14));
    typeInto(window, QStringLiteral("no flag here"));
    window.saveFromMenu();
    QString expected = yearFileFixture(2024, {jan(3)});
    expected.replace(unflagged(jan(14)), unflagged(jan(14), "no flag here\r\n"));
    expected.replace(unflagged(jan(15)), unflagged(jan(15), "done anyway\r\n"));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), expected);
}

void TestTodo::switchingOverviewRestoresCountAndActions()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(10)})));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(counterOf(window), counterPrefix + "2");
    QCOMPARE(enabledActions(window), QStringLiteral("-P-"));

    triggerOverviewSwitch(window);
    QVERIFY(!window.state().undoneTrackerFlag);
    QCOMPARE(counterOf(window), QString());
    for (QAction *action : {markDoneOf(window), prevTodoOf(window), nextTodoOf(window)}) {
        QVERIFY(!action->isVisible());
        QVERIFY(!action->isEnabled());
    }

    // While hidden the actions stay disabled, whatever is asked of them.
    typeInto(window, QStringLiteral("x"));
    QVERIFY(!markDoneOf(window)->isEnabled());

    triggerOverviewSwitch(window);
    QVERIFY(window.state().undoneTrackerFlag);
    QCOMPARE(counterOf(window), counterPrefix + "2");
    for (QAction *action : {markDoneOf(window), prevTodoOf(window), nextTodoOf(window)})
        QVERIFY(action->isVisible());
    // The M comes from the x typed while the overview was off: today has unsaved text, so it
    // counts as undone once the overview is back. Before the switch the same day showed -P-.
    QCOMPARE(enabledActions(window), QStringLiteral("MP-"));
}

void TestTodo::overviewSwitchScansAtOnce()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(20)})));
    MainWindow window(diary.start, diary.clock);
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    triggerOverviewSwitch(window);
    // Counter and stepping are right before the day changes; the scan only reads.
    QCOMPARE(counterOf(window), counterPrefix + "1");
    QCOMPARE(enabledActions(window), QStringLiteral("-PN"));
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
    QCOMPARE(unsavedMarkerOf(window), QString());

    prevTodoOf(window)->trigger();
    QCOMPARE(window.dateSelector()->date(), jan(3));
    nextTodoOf(window)->trigger();
    QCOMPARE(window.dateSelector()->date(), jan(20));
}

void TestTodo::stepsToFlaggedDays_data()
{
    QTest::addColumn<QList<QDate>>("flags");
    QTest::addColumn<QDate>("missing"); // a day whose marker is not in the file
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QString>("step");
    QTest::addColumn<QDate>("arrival");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("count");
    // The day being left is typed in, so the step gives it a flag too: the 3rd, the 5th and the
    // 10th make a count of 3. Arriving on the 3rd there is the 5th ahead, hence M-N; arriving on
    // the 10th there is the 5th behind, hence MP-.
    const QList<QDate> early = {jan(3), jan(10)};
    QTest::newRow("previous") << early << QDate() << jan(5) << "Previous\nTodo" << jan(3) << "M-N" << "3";
    QTest::newRow("next") << early << QDate() << jan(5) << "Next\nTodo" << jan(10) << "MP-" << "3";
    const QDate feb29(2024, 2, 29);
    // 29 February is day 60 of 2024, but with the 28th's marker gone it is only the 59th marker in
    // the file. A step has to land on the date in the marker, not on its place among the markers.
    // The counter is 0, as these flags lie after today.
    QTest::newRow("next to 29 February after a missing 28th")
            << QList<QDate>{feb29} << QDate(2024, 2, 28) << QDate(2024, 2, 27) << "Next\nTodo"
            << feb29 << "MP-" << "0";
    QTest::newRow("previous to 29 February")
            << QList<QDate>{feb29} << QDate(2024, 2, 28) << QDate(2024, 3, 2) << "Previous\nTodo"
            << feb29 << "M-N" << "0";
}

void TestTodo::stepsToFlaggedDays()
{
    QFETCH(QList<QDate>, flags);
    QFETCH(QDate, missing);
    QFETCH(QDate, from);
    QFETCH(QString, step);
    QFETCH(QDate, arrival);
    QFETCH(QString, enabled);
    QFETCH(QString, count);
    DiaryFixture diary;
    QString file = yearFileFixture(2024, flags);
    // Each flagged day gets its own date as text, so the text box tells which day was really
    // loaded and not just which one the date field names.
    for (QDate day : flags)
        file.replace(flagged(day), flagged(day, day.toString(Qt::ISODate)));
    if (missing.isValid())
        file.remove(unflagged(missing));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), file));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    chooseDate(window, from);
    // An unsaved edit at the moment of the step: it has to be written under the day being left,
    // with a flag, and must not end up in the day that is loaded.
    typeInto(window, QStringLiteral("typed"));

    QAction *action = findAction(window, step);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(window.dateSelector()->date(), arrival);
    QCOMPARE(window.state().prevDate, arrival);
    QCOMPARE(window.textBox()->toPlainText(), arrival.toString(Qt::ISODate) + "\n");
    QCOMPARE(dayInFile(diary.path("db2024.txt"), from), flagged(from, "typed\r\n"));
    QCOMPARE(counterOf(window), counterPrefix + count);
    QCOMPARE(enabledActions(window), enabled);
}

void TestTodo::markDoneInWholeFileViews_data()
{
    QTest::addColumn<bool>("jumble");
    QTest::newRow("raw view") << false;
    QTest::newRow("jumble") << true;
}

// Raw view is saved as it stands, flags included: there Mark Done takes the
// flag off the day's marker line in the text, where it shows and where the
// save finds it, and Mark Undone puts it back. The jumble has no days to mark.
void TestTodo::markDoneInWholeFileViews()
{
    QFETCH(bool, jumble);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(10)})));
    diary.start.undoneTrackerFlag = true;
    // The jumble is shown from the start, as after closing in it: its tool
    // bar stays usable then.
    if (jumble) {
        // These three start the window in the jumble with the 10th as its day, which has a flag.
        // So the disabled actions come from the view and not from a day without one.
        diary.start.prevDate = jan(10);
        diary.start.jumbleViewEnabled = true;
        diary.start.showJumbleFlag = true;
    }
    MainWindow window(diary.start, diary.clock);
    // Reads the marker line of the 10th from the text box, not from the file, as raw view carries
    // the flags in its text. Matching just the start of the line finds it with and without ++++.
    const auto markerLine = [&window] {
        const QStringList shown = window.textBox()->diaryText().split(u'\n');
        for (const QString &line : shown) {
            if (line.startsWith(dateMarker(jan(10))))
                return line;
        }
        return QStringLiteral("<no marker>");
    };
    if (jumble) {
        QCOMPARE(counterOf(window), counterPrefix + "2");
        QCOMPARE(enabledActions(window), QStringLiteral("---"));
        QVERIFY(!markUndoneOf(window)->isEnabled());
        const QString before = window.textBox()->diaryText();
        markDoneOf(window)->trigger();
        markUndoneOf(window)->trigger();
        QCOMPARE(window.textBox()->diaryText(), before);
        QCOMPARE(unsavedMarkerOf(window), QString());
        return;
    }
    chooseDate(window, jan(10));
    QCOMPARE(enabledActions(window), QStringLiteral("MP-"));
    window.toggleRawView();
    QVERIFY(window.state().showRawDBFlag);
    QCOMPARE(counterOf(window), counterPrefix + "2");
    // The counter stays in raw view, but stepping is off although the 3rd is flagged too. Mark
    // Done is enabled by the flag on the 10th's marker line.
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    QVERIFY(!markUndoneOf(window)->isEnabled());
    QCOMPARE(markerLine(), dateMarker(jan(10)) + "++++");

    markDoneOf(window)->trigger();
    QCOMPARE(markerLine(), dateMarker(jan(10)));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QCOMPARE(enabledActions(window), QStringLiteral("---"));
    QVERIFY(markUndoneOf(window)->isEnabled());
    QCOMPARE(dayStateText(window), donePending);

    // Put back, the text is as in the file again.
    markUndoneOf(window)->trigger();
    QCOMPARE(markerLine(), dateMarker(jan(10)) + "++++");
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    QCOMPARE(dayStateText(window), undoneState);

    markDoneOf(window)->trigger();
    // The typing goes to the start of the text, away from the marker of the 10th. In the day view
    // typing flags the day again. Here the marker line in the text decides, and it has no flag, so
    // Mark Done stays disabled and the save leaves the day cleared.
    window.textBox()->moveCursor(QTextCursor::Start);
    typeInto(window, QStringLiteral("note "));
    QCOMPARE(enabledActions(window), QStringLiteral("---"));
    window.saveFromMenu();
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(10)), unflagged(jan(10)));
    QCOMPARE(counterOf(window), counterPrefix + "1");
    QCOMPARE(enabledActions(window), QStringLiteral("---"));
    QCOMPARE(dayStateText(window), doneState);
}

void TestTodo::everyCountedFlagCanBeCleared_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("kept");
    const QString m9 = dateMarker(jan(9));
    const QString m10 = dateMarker(jan(10));
    const QString m11 = dateMarker(jan(11));
    // The line has no readable date but sits between the 9th and the 11th, so its flag counts for
    // the 10th. Clearing it takes ++++ off the line and keeps the rest as words.
    QTest::newRow("unreadable marker where 10 January belongs")
            << lines({m9, "a", "|||| bogus++++", "b", m11, "c"})
            << QStringList{"a", "|||| bogus\r\n", "b", "c"};
    // The same day, written otherwise than dateMarker writes it. The line stays in the file
    // without its flag, and the save adds the proper marker as well.
    QTest::newRow("other spelling of 10 January")
            << lines({m9, "a", "|||| wednesday 2024-1-10++++", "b", m11, "c"})
            << QStringList{"a", "|||| wednesday 2024-1-10\r\n", "b", "c"};
    // Two flags but a count of 1: the 10th has its own marker, and the flag there is the one
    // cleared. The unreadable line stays as text and keeps its ++++.
    QTest::newRow("unreadable flag beside 10 January's own marker")
            << lines({m9, "a", "|||| bogus++++", "b", m10 + "++++", "d", m11, "c"})
            << QStringList{"a", "|||| bogus++++", "b", "d", "c"};
    // The first of the two markers loses its flag. The second stays as it is, with its ++++ and
    // its text, and the count still goes down to 0.
    QTest::newRow("10 January's marker twice")
            << lines({m9, "a", m10 + "++++", "b", m11, "c", m10 + "++++", "d"})
            << QStringList{"a", "b", "c", m10 + "++++\r\nd"};
    // The marker is quoted in the middle of a line, so it is neither a day nor a flag, and the
    // sentence has to come through word for word.
    QTest::newRow("flag inside a quoted marker")
            << lines({m9, "a", m10 + "++++", "b", "see |||| x ++++ y", m11, "c"})
            << QStringList{"a", "b", "see |||| x ++++ y", "c"};
}

// Whatever the file's marker lines look like, a counted flag leads Previous
// Todo to its day, where Mark Done clears it, and no word of the file goes.
void TestTodo::everyCountedFlagCanBeCleared()
{
    QFETCH(QString, file);
    QFETCH(QStringList, kept);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), file));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(counterOf(window), counterPrefix + "1");
    QCOMPARE(enabledActions(window), QStringLiteral("-P-"));

    prevTodoOf(window)->trigger();
    QCOMPARE(window.state().prevDate, jan(10));
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    markDoneOf(window)->trigger();
    chooseDate(window, jan(12));
    QCOMPARE(counterOf(window), counterPrefix + "0");
    QCOMPARE(enabledActions(window), QStringLiteral("---"));
    // Two characters more than the marker take in the line end, which shows that no ++++ stands
    // between them.
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(10)).left(dateMarker(jan(10)).size() + 2),
             dateMarker(jan(10)) + "\r\n");
    const QString after = readDiaryText(diary.path("db2024.txt"));
    for (const QString &words : kept)
        QVERIFY2(after.contains(words), qPrintable(words + " missing from:\n" + after));
}

// Raw view is saved as it stands, flags included. There Mark Done follows
// one rule, however the day came to be shown: it can be pressed while the
// shown day's marker line in the text carries the flag.
void TestTodo::markDoneInRawViewFollowsTheFlag()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(10)})));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    chooseDate(window, jan(10));
    window.toggleRawView();
    QVERIFY(window.state().showRawDBFlag);
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));

    typeInto(window, QStringLiteral("x"));
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    // Taken back, the text is as in the file again.
    window.textBox()->undo();
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));

    QTest::keySequence(window.textBox(), QKeySequence(Qt::ALT | Qt::Key_Left));
    QCOMPARE(window.state().prevDate, jan(9));
    QCOMPARE(enabledActions(window), QStringLiteral("---"));
    // In the day view this typing would flag the 9th. In raw view its marker line has no flag, so
    // Mark Done stays disabled.
    typeInto(window, QStringLiteral("y"));
    QCOMPARE(enabledActions(window), QStringLiteral("---"));

    QTest::keySequence(window.textBox(), QKeySequence(Qt::ALT | Qt::Key_Right));
    QCOMPARE(window.state().prevDate, jan(10));
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));

    typeInto(window, QStringLiteral("z"));
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    window.saveFromMenu();
    QCOMPARE(enabledActions(window), QStringLiteral("M--"));
    QCOMPARE(dayStateText(window), undoneState);
}

// Beside the date: the shown day's flag, kept current when the day changes,
// when it is saved and when Mark Done is pressed.
void TestTodo::dayStateFollowsTheShownDay()
{
    DiaryFixture diary;
    QString file = yearFileFixture(2024, {jan(3), jan(10)});
    file.replace(flagged(jan(10)), flagged(jan(10), "pay rent\r\n"));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), file));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel *state = dayStateOf(window);
    QVERIFY(state);
    QVERIFY(state->isVisible());
    QCOMPARE(dayStateText(window), doneState);

    chooseDate(window, jan(10));
    QCOMPARE(dayStateText(window), undoneState);
    // Beside the date, left of the tool bar.
    QVERIFY(state->mapTo(&window, QPoint(0, 0)).x()
            >= window.dateSelector()->mapTo(&window, QPoint(window.dateSelector()->width(), 0)).x());

    // Three states in turn: pending after the press, done after the save, and undone again once
    // new text has been typed and saved.
    markDoneOf(window)->trigger();
    QCOMPARE(dayStateText(window), donePending);
    findAction(window, QStringLiteral("&Save"))->trigger();
    QCOMPARE(dayStateText(window), doneState);

    window.textBox()->moveCursor(QTextCursor::End);
    typeInto(window, QStringLiteral("again"));
    window.saveFromMenu();
    QCOMPARE(dayStateText(window), undoneState);

    QTest::keySequence(window.textBox(), QKeySequence(Qt::ALT | Qt::Key_Left));
    QCOMPARE(window.state().prevDate, jan(9));
    QCOMPARE(dayStateText(window), doneState);

    // Without the overview there is no flag to show.
    triggerOverviewSwitch(window);
    QVERIFY(!state->isVisible());
    triggerOverviewSwitch(window);
    QVERIFY(state->isVisible());
}

void TestTodo::markUndoneFlagsTheDayAtNextSave_data()
{
    QTest::addColumn<bool>("flaggedBefore");
    QTest::addColumn<bool>("markDoneFirst");
    QTest::addColumn<QString>("how");
    // The first two rows start with an unflagged day. The other two start with a flag, press Mark
    // Done and then take that back, so the flag has to outlast the pair of presses.
    QTest::newRow("done day, change of day") << false << false << "date";
    QTest::newRow("done day, save entry") << false << false << "save";
    QTest::newRow("Mark Done taken back, save entry") << true << true << "save";
    QTest::newRow("Mark Done taken back, close") << true << true << "close";
}

void TestTodo::markUndoneFlagsTheDayAtNextSave()
{
    QFETCH(bool, flaggedBefore);
    QFETCH(bool, markDoneFirst);
    QFETCH(QString, how);
    DiaryFixture diary;
    // The 10th gets its text in either form. The search key has to have the same form as the
    // fixture's empty entry, flagged or not, for the replacement to find it.
    QString file = yearFileFixture(2024, flaggedBefore ? QList<QDate>{jan(3), jan(10)}
                                                       : QList<QDate>{jan(3)});
    file.replace(flaggedBefore ? flagged(jan(10)) : unflagged(jan(10)),
                 (flaggedBefore ? flagged(jan(10), "pay rent\r\n")
                                : unflagged(jan(10), "pay rent\r\n")));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), file));
    diary.start.undoneTrackerFlag = true;
    // Held by pointer so that the row that closes the window can also destroy it before the file
    // is read.
    auto window = std::make_unique<MainWindow>(diary.start, diary.clock);
    window->show();
    chooseDate(*window, jan(10));
    QAction *markUndone = markUndoneOf(*window);
    QVERIFY(markUndone);
    QVERIFY(markUndone->isVisible());
    QCOMPARE(markUndone->isEnabled(), !flaggedBefore);
    if (markDoneFirst) {
        markDoneOf(*window)->trigger();
        QVERIFY(markUndone->isEnabled());
    }

    markUndone->trigger();
    QVERIFY(!markUndone->isEnabled());
    QVERIFY(markDoneOf(*window)->isEnabled());
    QCOMPARE(unsavedMarkerOf(*window), QStringLiteral("*"));
    // Shown as pending even where the file still has the flag, after Mark Done was taken back:
    // unlike in raw view, the pair of presses leaves the day unsaved.
    QCOMPARE(dayStateText(*window), undonePending);

    if (how == QLatin1String("date")) {
        chooseDate(*window, jan(12));
    } else if (how == QLatin1String("save")) {
        findAction(*window, QStringLiteral("&Save"))->trigger();
    } else {
        // Closing with a pending mark asks one question, and Yes saves the mark.
        ModalAnswerer answerer(QMessageBox::Yes);
        QVERIFY(window->close());
        QCOMPARE(answerer.texts.size(), 1);
        // The action markUndone goes with the window and its pointer dangles from here on, which
        // is why the test returns below before using it again.
        window.reset();
    }
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(10)), flagged(jan(10), "pay rent\r\n"));
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(3)), flagged(jan(3)));
    if (!window)
        return;
    QCOMPARE(counterOf(*window), counterPrefix + "2");
    QCOMPARE(unsavedMarkerOf(*window), QString());
    if (how == QLatin1String("save")) {
        QCOMPARE(dayStateText(*window), undoneState);
        QVERIFY(!markUndone->isEnabled());
        QVERIFY(markDoneOf(*window)->isEnabled());
    }
}

// A whole file's view writes its text back as it stands, flags included:
// in raw view Mark Undone puts the flag on the day's marker line in the
// text; the jumble has no day to mark.
void TestTodo::markUndoneWhereADayIsShown()
{
    DiaryFixture diary;
    diary.start.undoneTrackerFlag = true;
    diary.start.jumbleViewEnabled = true;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(markUndoneOf(window)->isEnabled());
    window.toggleRawView();
    QVERIFY(window.state().showRawDBFlag);
    QVERIFY(markUndoneOf(window)->isEnabled());
    markUndoneOf(window)->trigger();
    QVERIFY(window.textBox()->diaryText().contains(dateMarker(jan(15)) + "++++\n"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QVERIFY(!markUndoneOf(window)->isEnabled());
    QVERIFY(markDoneOf(window)->isEnabled());
    QCOMPARE(dayStateText(window), undonePending);
    // Leaving raw view writes its text: the flag put on in the text is in the file afterwards,
    // under a day that has no words.
    window.toggleRawView();
    QCOMPARE(dayInFile(diary.path("db2024.txt"), jan(15)), flagged(jan(15)));
    QVERIFY(!markUndoneOf(window)->isEnabled());

    window.jumbleSwitch();
    QVERIFY(window.state().showJumbleFlag);
    QVERIFY(!markUndoneOf(window)->isEnabled());
    QVERIFY(!markDoneOf(window)->isEnabled());
}

QTEST_MAIN(TestTodo)
// The tool bar's buttons are in a menu too, with their keys, for those who
// look for them there.
void TestTodo::todoMenuDoesWhatTheButtonsDo()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024, {jan(3), jan(10)})));
    diary.start.undoneTrackerFlag = true;
    diary.start.jumbleViewEnabled = true;
    MainWindow window(diary.start, diary.clock);
    chooseDate(window, jan(5));
    const auto todoMenu = [&window]() -> QMenu * {
        for (QAction *entry : window.menuBar()->actions()) {
            if (entry->text() == QLatin1String("&Todo"))
                return entry->menu();
        }
        return nullptr;
    };
    QMenu *menu = todoMenu();
    QVERIFY(menu);
    QStringList texts;
    for (const QAction *entry : menu->actions())
        texts << entry->text();
    const auto keys = [](const char *sequence) {
        return QKeySequence(QString::fromLatin1(sequence)).toString(QKeySequence::NativeText);
    };
    // The part after the tab is only text for the menu's key column. The shortcut itself stays
    // with the tool bar's action; in Qt the same key on two active actions is ambiguous and
    // triggers neither.
    QCOMPARE(texts, (QStringList{"&Mark Done\t" + keys("Ctrl+M"), "Mark &Undone\t" + keys("Ctrl+Shift+M"),
                                 "&Previous Todo\t" + keys("Ctrl+P"), "&Next Todo\t" + keys("Ctrl+N")}));
    const QList<QAction *> entries = menu->actions();
    // No entry takes a key from its button.
    for (const QAction *entry : entries)
        QVERIFY(entry->shortcuts().isEmpty());
    // Enabled as the buttons are: from the 5th there is a flag before and after.
    QCOMPARE(entries.at(0)->isEnabled(), markDoneOf(window)->isEnabled());
    QVERIFY(entries.at(2)->isEnabled());
    entries.at(2)->trigger();
    QCOMPARE(window.dateSelector()->date(), jan(3));
    QVERIFY(entries.at(0)->isEnabled());
    // Pressed on the 3rd, the entry leaves the mark pending just as the button does. The step to
    // the 10th then goes ahead from a day with an unsaved mark.
    entries.at(0)->trigger();
    QCOMPARE(dayStateText(window), donePending);
    entries.at(3)->trigger();
    QCOMPARE(window.dateSelector()->date(), jan(10));

    // In the jumble the tool bar is off, and so are its entries.
    findAction(window, QStringLiteral("Switch &jumble"))->trigger();
    QVERIFY(window.state().showJumbleFlag);
    // An opening menu emits this signal; sent by hand, it lets the entries be brought up to date
    // without a popup on screen.
    emit menu->aboutToShow();
    for (const QAction *entry : entries)
        QVERIFY2(!entry->isEnabled(), qPrintable(entry->text()));
    findAction(window, QStringLiteral("Switch &jumble"))->trigger();

    // Without the overview there is no menu.
    triggerOverviewSwitch(window);
    QVERIFY(!window.state().undoneTrackerFlag);
    QVERIFY(todoMenu());
    // The menu itself stays in place; what is hidden is its action in the menu bar.
    QVERIFY(!todoMenu()->menuAction()->isVisible());
}

#include "tst_todo.moc"
