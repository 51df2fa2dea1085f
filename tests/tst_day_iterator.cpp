// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_iterator.h"
#include "test_files.h"

#include <QTest>

// What the iterator yields for one day, written out for comparison.
static QString describe(QStringView file, const DaySpan &day)
{
    // Gives "date #number", then " ++++" when flagged, " inside" when the marker is not at a line
    // start, and the text in brackets. Only CR LF becomes "|", so a lone CR or LF stays visible in
    // a failed comparison.
    return QStringLiteral("%1 #%2%3%4 [%5]")
            .arg(day.date.isValid() ? day.date.toString(Qt::ISODate) : QStringLiteral("?"))
            .arg(day.dayNumber % 1000)
            .arg(day.flagged ? QStringLiteral(" ++++") : QString())
            .arg(day.atLineStart ? QString() : QStringLiteral(" inside"))
            .arg(day.text(file).toString().replace(QLatin1String("\r\n"), QLatin1String("|")));
}

class TestDayIterator : public QObject
{
    Q_OBJECT

private slots:
    void walksMarkerLines_data();
    void walksMarkerLines();
    void spansCoverTheFile();
};

void TestDayIterator::walksMarkerLines_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    // Day numbers are shown modulo 1000: 2024-01-14 is day 738899.
    QTest::newRow("empty file") << QString() << QStringList();
    QTest::newRow("no marker") << lines({"just words"}) << QStringList();
    // Each day's text runs up to the next marker line and keeps its line ends: "a" and an empty
    // line read as [a||].
    QTest::newRow("two days")
            << lines({M14, "a", "", M15 + "++++", "b"})
            << QStringList{"2024-01-14 #899 [a||]", "2024-01-15 #900 ++++ [b|]"};
    QTest::newRow("text before the first marker belongs to no day")
            << lines({"preface", M15, "x"}) << QStringList{"2024-01-15 #900 [x|]"};
    // Without a readable date the number is still counted on: 899 + 1 gives 900, while the date
    // stays invalid and shows as "?".
    QTest::newRow("unreadable marker is the day after the one before")
            << lines({M14, "", "|||| bogus++++", "y"})
            << QStringList{"2024-01-14 #899 [|]", "? #900 ++++ [y|]"};
    // The 14th ends where the line with the inner marker starts, so "see " is in neither text. The
    // new span keeps number 899.
    QTest::newRow("a marker inside a line ends the day before it")
            << lines({M14, "see " + M16 + " for the plan", "z"})
            << QStringList{"2024-01-14 #899 []", "? #899 inside [z|]"};
    // The inside span does not advance the count, so the bogus marker after it is 899 + 1 = 900,
    // not 901.
    QTest::newRow("a marker inside a line names no day and carries no flag")
            << lines({M14, "x|||| Tuesday 2024-01-16++++", "|||| bogus"})
            << QStringList{"2024-01-14 #899 []", "? #899 inside []", "? #900 []"};
    QTest::newRow("last line without a line end")
            << (M15 + "\r\nend") << QStringList{"2024-01-15 #900 [end]"};
    QTest::newRow("lone CR and LF end lines too")
            << (M14 + "\ra\n" + M15 + "\n") << QStringList{"2024-01-14 #899 [a\n]", "2024-01-15 #900 []"};
}

void TestDayIterator::walksMarkerLines()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QStringList got;
    DayIterator days(file);
    for (DaySpan day; days.next(&day);)
        got << describe(file, day);
    QCOMPARE(got, expected);
}

// Marker line and text of each day, one after the other, are the file from
// its first marker line on: nothing is skipped or counted twice.
void TestDayIterator::spansCoverTheFile()
{
    const QString file = lines({"head", M14, "a", "b " + M15, M16 + "++++", "", "c"});
    QString joined;
    // -1 stands for no day seen yet, as 0 is a valid start.
    qsizetype firstStart = -1;
    DayIterator days(file);
    for (DaySpan day; days.next(&day);) {
        if (firstStart < 0)
            firstStart = day.lineStart;
        joined += day.markerLine(file);
        joined += day.text(file);
    }
    // "head" takes four characters and its CR LF two, so the first marker line starts at 6.
    QCOMPARE(firstStart, qsizetype(6));
    QCOMPARE(joined, file.mid(6));
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDayIterator)
#include "tst_day_iterator.moc"
