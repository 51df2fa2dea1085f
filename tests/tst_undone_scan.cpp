// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"
#include "markers.h"
#include "test_files.h"
#include "undone_scan.h"

#include <QTest>

namespace {

// Feeds scanUndoneDays() the text of a year file, a selected day and a fixed today, and checks
// which flagged days it finds before and after the selected one, how many it counts, and whether
// the selected day itself is flagged. A day is flagged when "++++" follows its marker. The small
// helpers build markers and dates so that each row of the table can spell out its file in memory,
// and one test function runs over all the rows. An invalid QDate in a row means that no such day
// is expected.
QString marker(int year, int month, int day, bool flagged = false)
{
    return dateMarker(QDate(year, month, day)) + (flagged ? QStringLiteral("++++") : QString());
}

QString jan(int day, bool flagged = false)
{
    return marker(2024, 1, day, flagged);
}

// Month comes first and the year last, so that the many dates in 2024 can leave the year out.
QDate d(int month, int day, int year = 2024)
{
    return QDate(year, month, day);
}
} // namespace

class TestUndoneScan : public QObject
{
    Q_OBJECT

private slots:
    void scansYearFile_data();
    void scansYearFile();
};

void TestUndoneScan::scansYearFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QDate>("selected");
    QTest::addColumn<QDate>("prevDay");
    QTest::addColumn<QDate>("nextDay");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("selectedUndone");
    QTest::addColumn<bool>("fullTracking");

    // Today is Monday 15 January 2024 in every row.
    const QString twoFlags = yearFileFixture(2024, {d(1, 3), d(1, 10)});
    // From 5 January the nearest flags are the 3rd and the 10th. Both lie before today, the 15th,
    // so the count is 2.
    QTest::newRow("selected between two flags")
            << twoFlags << d(1, 5) << d(1, 3) << d(1, 10) << 2 << false << true;
    // The 25th can still be stepped to as the next undone day, but it and the 28th are not before
    // today, which leaves the 3rd and the 10th to count.
    QTest::newRow("days from today on are not counted")
            << yearFileFixture(2024, {d(1, 3), d(1, 10), d(1, 25), d(1, 28)}) << d(1, 20)
            << d(1, 10) << d(1, 25) << 2 << false << true;
    QTest::newRow("flag on today is not counted")
            << yearFileFixture(2024, {d(1, 3), d(1, 15)}) << d(1, 15) << d(1, 3) << QDate() << 1
            << true << true;
    // The selected 10th is neither its own previous nor its own next day, yet it counts along with
    // the 3rd.
    QTest::newRow("flagged selected day before today is counted")
            << twoFlags << d(1, 10) << d(1, 3) << QDate() << 2 << true << true;
    QTest::newRow("no flags") << yearFileFixture(2024) << d(1, 5) << QDate() << QDate() << 0
                              << false << true;
    QTest::newRow("empty file") << QString() << d(1, 5) << QDate() << QDate() << 0 << false
                                << true;
    // March and September are flagged too, but in a year other than today's the neighbours stay
    // empty and the count stays 0.
    QTest::newRow("another year: only the selected day's flag")
            << yearFileFixture(2023, {d(3, 1, 2023), d(6, 1, 2023), d(9, 1, 2023)})
            << d(6, 1, 2023) << QDate() << QDate() << 0 << true << false;
    QTest::newRow("another year, selected day not flagged")
            << yearFileFixture(2025, {d(3, 1, 2025)}) << d(6, 1, 2025) << QDate() << QDate()
            << 0 << false << false;
    // The misspelt weekday makes the marker unreadable, so its place after 9 January gives it the
    // date of the 10th.
    QTest::newRow("unreadable marker after 9 January counts as 10 January")
            << lines({jan(8), "a", jan(9), "b", "|||| Wensday 2024-01-10++++", "c", jan(11), ""})
            << d(1, 5) << QDate() << d(1, 10) << 1 << false << true;
    // The marker lacks its weekday and has a blank before the flag. It is taken for the 10th, is
    // selected, and counts together with the 11th.
    QTest::newRow("unreadable marker can be the selected day")
            << lines({jan(9), "b", "|||| 2024-01-10 ++++", "c", jan(11, true), ""}) << d(1, 10)
            << QDate() << d(1, 11) << 2 << true << true;
    // With 28 February missing, the marker of the 29th must still be read as
    // the 29th, not taken for the day after the 27th.
    const QString leapDayAfterGap = lines({marker(2024, 2, 27), "a", marker(2024, 2, 29, true),
                                           "leap", marker(2024, 3, 1), ""});
    // The count is 0 because 29 February lies after today, 15 January.
    QTest::newRow("29 February flagged, 27 February selected")
            << leapDayAfterGap << d(2, 27) << QDate() << d(2, 29) << 0 << false << true;
    QTest::newRow("29 February flagged, missing 28 February selected")
            << leapDayAfterGap << d(2, 28) << QDate() << d(2, 29) << 0 << false << true;
    QTest::newRow("29 February flagged and selected")
            << leapDayAfterGap << d(2, 29) << QDate() << QDate() << 0 << true << true;
    QTest::newRow("flag in a day's text is no flag")
            << lines({jan(9), "++++ buy milk", jan(10), ""}) << d(1, 9) << QDate() << QDate() << 0
            << false << true;
    // Of the earlier days 3 and 1, the 1st stands later in the file and becomes the previous one,
    // though the 3rd is nearer by date. The 20th is the next one although its line stands above
    // the selected day's. The count is 2, from the 3rd and the 1st.
    QTest::newRow("file order decides, not the nearest date")
            << lines({jan(20, true), jan(25, true), jan(3, true), jan(1, true), jan(5)}) << d(1, 5)
            << d(1, 1) << d(1, 20) << 2 << false << true;
    // A day's flag is the one on the line loading finds and Mark Done
    // clears: the first that begins with its marker.
    QTest::newRow("marker standing twice counts once")
            << lines({jan(3, true), "a", jan(3, true), "b", jan(5), ""}) << d(1, 5) << d(1, 3)
            << QDate() << 1 << false << true;
    QTest::newRow("first line of the selected day decides")
            << lines({jan(5, true), "a", jan(5), "b"}) << d(1, 5) << QDate() << QDate() << 1
            << true << true;
    QTest::newRow("flag on a later copy of a day's marker is no flag")
            << lines({jan(5), "a", jan(6), jan(5, true), "b"}) << d(1, 6) << QDate() << QDate()
            << 0 << false << true;
    // Its place after the 9th would make the unreadable marker the 10th, but that day has a
    // readable marker of its own, which is not flagged.
    QTest::newRow("unreadable flag beside the day's own marker is no flag")
            << lines({jan(9), "b", "|||| bogus++++", "c", jan(10), "", jan(11)}) << d(1, 10)
            << QDate() << QDate() << 0 << false << true;
    QTest::newRow("flag in a quoted marker is no flag")
            << lines({jan(9), "see |||| Wednesday 2024-01-10++++", jan(11)}) << d(1, 11)
            << QDate() << QDate() << 0 << false << true;
    // Counting on from the 9th, x is the 10th and y the 11th, so the 11th is the previous day and
    // the count is 2.
    QTest::newRow("unreadable markers in a row are days in a row")
            << lines({jan(9), "|||| x++++", "|||| y++++", jan(12)}) << d(1, 12) << d(1, 11)
            << QDate() << 2 << false << true;
    QTest::newRow("flag after odd letter case and short date")
            << lines({"|||| monday 2024-1-8++++", jan(9)}) << d(1, 9) << d(1, 8) << QDate() << 1
            << false << true;
}

void TestUndoneScan::scansYearFile()
{
    QFETCH(QString, file);
    QFETCH(QDate, selected);
    QFETCH(QDate, prevDay);
    QFETCH(QDate, nextDay);
    QFETCH(int, count);
    QFETCH(bool, selectedUndone);
    QFETCH(bool, fullTracking);

    // Today is passed in, so the expected counts do not depend on the day the test runs.
    const UndoneScan scan = scanUndoneDays(file, selected, QDate(2024, 1, 15));
    QCOMPARE(scan.fullTracking, fullTracking);
    // Comparing as dates makes a failure readable. Comparing the numbers as well pins down the
    // exact number that stands for no day.
    QCOMPARE(dateOfDayNumber(scan.status.prevDay), prevDay);
    QCOMPARE(scan.status.prevDay, dayNumber(prevDay));
    QCOMPARE(dateOfDayNumber(scan.status.nextDay), nextDay);
    QCOMPARE(scan.status.nextDay, dayNumber(nextDay));
    QCOMPARE(scan.status.prevCount, count);
    QCOMPARE(scan.status.selectedDayUndoneInDB, selectedUndone);
}

QTEST_GUILESS_MAIN(TestUndoneScan)
#include "tst_undone_scan.moc"
#include "test_files.h"
