// SPDX-License-Identifier: GPL-3.0-or-later
#include "markers.h"

#include <QLocale>
#include <QTest>

#include <clocale>

// Checks the functions that write and read a day's marker line, number the days and set the flag
// on a marker line. Qt Test runs each slot whose name ends in _data first, to fill a table, and
// then calls the slot of the same name without that ending once per row. The rows are therefore
// the specification, and the test bodies only fetch and compare. The locale test has no table, as
// it changes settings of the whole process and must put them back itself.
class TestMarkers : public QObject
{
    Q_OBJECT

private slots:
    void buildsEnglishMarker_data();
    void buildsEnglishMarker();
    void staysEnglishUnderAnotherLocale();
    void readsMarkerDate_data();
    void readsMarkerDate();
    void dayNumbers_data();
    void dayNumbers();
    void setsAndClearsTheFlag_data();
    void setsAndClearsTheFlag();
};

void TestMarkers::buildsEnglishMarker_data()
{
    // QFETCH finds a column by this name and type, so both must match the fetch in
    // buildsEnglishMarker().
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("marker");
    QTest::newRow("monday") << QDate(2024, 1, 15) << "|||| Monday 2024-01-15";
    QTest::newRow("leap day") << QDate(2024, 2, 29) << "|||| Thursday 2024-02-29";
    QTest::newRow("new year") << QDate(2025, 1, 1) << "|||| Wednesday 2025-01-01";
    QTest::newRow("sunday") << QDate(2023, 12, 31) << "|||| Sunday 2023-12-31";
    QTest::newRow("zeros inside the date") << QDate(2000, 10, 5) << "|||| Thursday 2000-10-05";
    // The year is padded to four digits: year 1 is written 0001, and 999 below becomes 0999.
    QTest::newRow("first day of year 1") << QDate(1, 1, 1) << "|||| Monday 0001-01-01";
    QTest::newRow("a year of three digits") << QDate(999, 12, 31) << "|||| Tuesday 0999-12-31";
    QTest::newRow("last day of year 9999") << QDate(9999, 12, 31) << "|||| Friday 9999-12-31";
}

void TestMarkers::buildsEnglishMarker()
{
    QFETCH(QDate, date);
    QFETCH(QString, marker);
    QCOMPARE(dateMarker(date), marker);
}

void TestMarkers::staysEnglishUnderAnotherLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QString marker = dateMarker(QDate(2024, 1, 15));
    // Both locales are set back before the comparison, because a failing QCOMPARE returns at once
    // and would leave German in force for the tests that follow.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
    QCOMPARE(marker, QStringLiteral("|||| Monday 2024-01-15"));
}

void TestMarkers::readsMarkerDate_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QDate>("date");
    const QDate jan15(2024, 1, 15);
    QTest::newRow("exact marker") << "|||| Monday 2024-01-15" << jan15;
    QTest::newRow("with line end") << "|||| Monday 2024-01-15\r\n" << jan15;
    QTest::newRow("flag, lower case, short month") << "|||| monday 2024-1-15++++" << jan15;
    // The weekday has to be a full name but need not fit the date: 2024-01-15 was a Monday, yet
    // Sunday is accepted, while "Mon" and "Mondy" below are not.
    QTest::newRow("wrong weekday") << "|||| Sunday 2024-01-15" << jan15;
    QTest::newRow("several blanks") << "|||| Monday \t 2024-01-15" << jan15;
    QTest::newRow("blank before one-digit day") << "|||| Friday 2024-03- 1" << QDate(2024, 3, 1);
    QTest::newRow("upper case weekday") << "|||| MONDAY 2024-01-15" << jan15;
    // A line end or a flag may follow the date, but a lone blank makes the result a null date.
    QTest::newRow("trailing blank") << "|||| Monday 2024-01-15 " << QDate();
    QTest::newRow("abbreviated weekday") << "|||| Mon 2024-01-15" << QDate();
    QTest::newRow("misspelt weekday") << "|||| Mondy 2024-01-15" << QDate();
    QTest::newRow("30 February") << "|||| Friday 2024-02-30" << QDate();
    QTest::newRow("month 13") << "|||| Friday 2024-13-01" << QDate();
    QTest::newRow("two-digit year") << "|||| Monday 24-01-15" << QDate();
    QTest::newRow("three-digit day") << "|||| Monday 2024-01-150" << QDate();
    QTest::newRow("no gap") << "|||| Monday2024-01-15" << QDate();
    QTest::newRow("text before marker") << "note |||| Monday 2024-01-15" << QDate();
    QTest::newRow("empty after opening") << "|||| " << QDate();
    QTest::newRow("plain text") << "Monday 2024-01-15" << QDate(2024, 1, 15);
}

void TestMarkers::readsMarkerDate()
{
    QFETCH(QString, line);
    QFETCH(QDate, date);
    QCOMPARE(readMarkerDate(line), date);
}

void TestMarkers::dayNumbers_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("day");
    // The cast is needed, as a row's value must have exactly the column's type and a plain 1 is an
    // int.
    QTest::newRow("first day") << QDate(1, 1, 1) << qint64(1);
    QTest::newRow("second day") << QDate(1, 1, 2) << qint64(2);
    QTest::newRow("2024-01-15") << QDate(2024, 1, 15) << qint64(738900);
    // Counting starts at 1, which leaves 0 free to mean no date.
    QTest::newRow("no date") << QDate() << qint64(0);
}

void TestMarkers::dayNumbers()
{
    QFETCH(QDate, date);
    QFETCH(qint64, day);
    QCOMPARE(dayNumber(date), day);
    // The way back is tried only for real days, so the null date's 0 is never passed to
    // dateOfDayNumber().
    if (day > 0)
        QCOMPARE(dateOfDayNumber(day), date);
}

void TestMarkers::setsAndClearsTheFlag_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("undone");
    QTest::addColumn<QString>("marked");
    const QString day = QStringLiteral("|||| Monday 2024-01-15");
    QTest::newRow("done: flag goes") << day + "++++" << false << day;
    // Only the flags go: the blank that stood between the two stays, hence the " " at the end of
    // the expected line.
    QTest::newRow("done: every flag goes") << day + "++++ ++++" << false << day + " ";
    QTest::newRow("done: no flag, no change") << day << false << day;
    QTest::newRow("undone: flag after the marker") << day << true << day + "++++";
    // The flag goes right after the last character that is not blank, and the blank and tab move
    // behind it.
    QTest::newRow("undone: before trailing blanks") << day + " \t" << true << day + "++++ \t";
    QTest::newRow("undone: after words on the line") << day + " trip" << true << day + " trip++++";
    QTest::newRow("undone: flagged already") << day + "++++" << true << day + "++++";
}

void TestMarkers::setsAndClearsTheFlag()
{
    QFETCH(QString, line);
    QFETCH(bool, undone);
    QFETCH(QString, marked);
    QCOMPARE(markerLineWithFlag(line, undone), marked);
}

QTEST_GUILESS_MAIN(TestMarkers)
#include "tst_markers.moc"
