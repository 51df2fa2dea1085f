// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "file_io.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QTest>
#include <QTextCharFormat>

// The date dialog's calendar shows which days hold text and which have
// undone issues, reading the year file once per year shown.

namespace {

// What the calendar shows for one day, copied out of its text format so that the tests can check
// each mark on its own.
struct Marks
{
    bool bold = false;
    bool coloured = false;
    QString tip;
};

// Reads the format set for that date. Colour is judged by whether a background was set at all, so
// the tests do not depend on the shade.
Marks marksOf(const QCalendarWidget *calendar, QDate date)
{
    const QTextCharFormat format = calendar->dateTextFormat(date);
    return {format.fontWeight() == QFont::Bold, format.hasProperty(QTextFormat::BackgroundBrush),
            format.toolTip()};
}

// Opens the date dialog, lets check() look at its calendar and closes it.
void inDateDialog(MainWindow &window, const std::function<void(QCalendarWidget *)> &check)
{
    // Set before check() runs, so a further call of the handler does nothing, and read at the end
    // to prove that the dialog did open. Without that, a dialog that never came up would pass
    // unnoticed.
    bool ran = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (ran)
            return;
        ran = true;
        check(modal->findChild<QCalendarWidget *>());
        // A failed QVERIFY inside check() returns from that lambda only, so this line is still
        // reached and the dialog closes, letting selectDate() return.
        static_cast<QDialog *>(modal)->reject();
    };
    window.selectDate();
    QVERIFY(ran);
}
} // namespace

class TestCalendarMarks : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();
    void marksFollowTheFile_data();
    void marksFollowTheFile();
    void pagingReadsOncePerYear();
};

void TestCalendarMarks::initTestCase()
{
    // Runs once, before the first MainWindow of this test is built.
    isolateSettings();
}

void TestCalendarMarks::marksFollowTheFile_data()
{
    QTest::addColumn<bool>("overview");
    QTest::newRow("todo overview on") << true;
    QTest::newRow("todo overview off") << false;
}

void TestCalendarMarks::marksFollowTheFile()
{
    QFETCH(bool, overview);
    DiaryFixture diary;
    // The days cover the cases in turn: the 10th has text only, the 11th a flag only, the 12th
    // both, the 13th nothing but blanks, and the 15th a marker without text. The 14th has no
    // marker at all.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({"|||| Wednesday 2024-01-10", "words", "|||| Thursday 2024-01-11++++",
                                  "", "|||| Friday 2024-01-12++++", "both", "|||| Saturday 2024-01-13",
                                  "  ", "|||| Monday 2024-01-15"})));
    // Has to be set before the window is built, since the window is given the start state in its
    // constructor.
    diary.start.undoneTrackerFlag = overview;
    MainWindow window(diary.start, diary.clock);
    inDateDialog(window, [&](QCalendarWidget *calendar) {
        QVERIFY(calendar);
        const Marks text = marksOf(calendar, QDate(2024, 1, 10));
        QVERIFY(text.bold);
        QVERIFY(!text.coloured);
        QCOMPARE(text.tip, QStringLiteral("This day holds text"));

        // With the overview off, the "++++" in the file must leave no trace: no colour and no tip.
        const Marks flag = marksOf(calendar, QDate(2024, 1, 11));
        QVERIFY(!flag.bold);
        QCOMPARE(flag.coloured, overview);
        QCOMPARE(flag.tip, overview ? QStringLiteral("This day has undone issues") : QString());

        const Marks both = marksOf(calendar, QDate(2024, 1, 12));
        QVERIFY(both.bold);
        QCOMPARE(both.coloured, overview);
        // The tip has one line per mark, so the 12th shows two lines with the overview on and only
        // the one about text with it off.
        QCOMPARE(both.tip.split('\n').size(), overview ? 2 : 1);

        // Blanks do not count as text, and a day missing from the file is treated like an empty
        // one.
        for (int day : {13, 14, 15}) {
            const Marks none = marksOf(calendar, QDate(2024, 1, day));
            QVERIFY(!none.bold && !none.coloured && none.tip.isEmpty());
        }
    });
}

void TestCalendarMarks::pagingReadsOncePerYear()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({"|||| Monday 2024-01-15", "now"})));
    QVERIFY(writeDiaryText(diary.path("db2023.txt"), lines({"|||| Sunday 2023-12-31", "then"})));
    // Kept for the comparison at the end: looking at a year must not rewrite its file.
    const QByteArray before2023 = readBytes(diary.path("db2023.txt"));
    MainWindow window(diary.start, diary.clock);
    inDateDialog(window, [&](QCalendarWidget *calendar) {
        // Opening the dialog has already read 2024. The step count starts again from zero here, so
        // what follows counts paging alone.
        fileio::resetFaults();
        calendar->setCurrentPage(2024, 3);
        QCOMPARE(fileio::stepsTaken(), 0);
        QVERIFY(marksOf(calendar, QDate(2024, 1, 15)).bold);

        calendar->setCurrentPage(2023, 12);
        const int steps = fileio::stepsTaken();
        QVERIFY(steps > 0);
        QVERIFY(marksOf(calendar, QDate(2023, 12, 31)).bold);
        // Marks of the year left behind are taken off, not added to.
        QVERIFY(!marksOf(calendar, QDate(2024, 1, 15)).bold);
        calendar->setCurrentPage(2023, 11);
        // The count is unchanged from December, so November came from what was already read.
        QCOMPARE(fileio::stepsTaken(), steps);

        // A year without a file shows no marks and creates no file.
        calendar->setCurrentPage(2022, 6);
        QVERIFY(!QFile::exists(diary.path("db2022.txt")));
    });
    QCOMPARE(readBytes(diary.path("db2023.txt")), before2023);
}

// The calendar and window are widgets and need a full QApplication.
QTEST_MAIN(TestCalendarMarks)
#include "tst_calendar_marks.moc"
