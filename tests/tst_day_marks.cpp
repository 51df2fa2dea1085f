// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_marks.h"
#include "test_files.h"

#include <QTest>

namespace {

// A QSet has no dependable order, so both sets are put in date order before they are compared with
// the lists of the rows.
QList<QDate> sorted(const QSet<QDate> &set)
{
    QList<QDate> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

const QDate jan(int day)
{
    return QDate(2024, 1, day);
}
} // namespace

class TestDayMarks : public QObject
{
    Q_OBJECT

private slots:
    void marksDays_data();
    void marksDays();
};

void TestDayMarks::marksDays_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QDate>>("withText");
    QTest::addColumn<QList<QDate>>("flagged");
    const QString m14 = "|||| Sunday 2024-01-14";
    const QString m15 = "|||| Monday 2024-01-15";
    const QString m16 = "|||| Tuesday 2024-01-16";
    QTest::newRow("empty file") << QString() << QList<QDate>() << QList<QDate>();
    // A line of only a space and a tab is no text.
    QTest::newRow("blank days") << lines({m14, "", m15, " \t", m16}) << QList<QDate>() << QList<QDate>();
    // The two sets are independent: the 14th has text alone, the 15th a flag alone, the 16th both.
    QTest::newRow("text and flags") << lines({m14, "words", m15 + "++++", "", m16 + "++++", "more"})
                                    << QList<QDate>{jan(14), jan(16)} << QList<QDate>{jan(15), jan(16)};
    QTest::newRow("flag in text is no flag") << lines({m14, "a ++++ b"}) << QList<QDate>{jan(14)}
                                             << QList<QDate>();
    // The first copy of the 15th is blank, so "later" under the second copy does not give the day
    // text.
    QTest::newRow("first copy of a day counts") << lines({m15, "", m16, "x", m15, "later"})
                                                << QList<QDate>{jan(16)} << QList<QDate>();
    // The flag Mark Done clears: on the line loading finds for the day.
    QTest::newRow("first line for a day decides its flag") << lines({m15 + "++++", m15})
                                                           << QList<QDate>() << QList<QDate>{jan(15)};
    // Here the flag sits on the second line for the 15th, and the first line, without a flag,
    // decides.
    QTest::newRow("later copy's flag is no flag") << lines({m15, m15 + "++++"})
                                                  << QList<QDate>() << QList<QDate>();
    // The date can be read, so the flag counts for the 15th, but the words do not, as the marker
    // is not spelled exactly as the diary writes it.
    QTest::newRow("odd spelling is not the day, but flags count")
            << lines({"|||| monday 2024-1-15++++", "words"}) << QList<QDate>() << QList<QDate>{jan(15)};
    // The junk line follows the 14th and so counts as the 15th; its flag is taken, its words are
    // not.
    QTest::newRow("unreadable marker flag is the next day")
            << lines({m14, "", "|||| junk++++", "words"}) << QList<QDate>() << QList<QDate>{jan(15)};
    // The junk line would count as the 15th again, but the 15th has its own marker further down,
    // and that one has no flag.
    QTest::newRow("unreadable flag beside the day's own marker is no flag")
            << lines({m14, "", "|||| junk++++", "words", m15}) << QList<QDate>() << QList<QDate>();
    // Loading finds a day only where a line begins with its marker.
    QTest::newRow("marker quoted inside a line is no day")
            << lines({"note " + m15 + " more", "words"}) << QList<QDate>() << QList<QDate>();
    QTest::newRow("flag of a quoted marker is no flag")
            << lines({m14, "x", "note " + m15 + "++++", "words"}) << QList<QDate>{jan(14)}
            << QList<QDate>();
}

void TestDayMarks::marksDays()
{
    QFETCH(QString, file);
    QFETCH(QList<QDate>, withText);
    QFETCH(QList<QDate>, flagged);
    const DayMarks marks = markDays(file);
    QCOMPARE(sorted(marks.withText), withText);
    QCOMPARE(sorted(marks.flagged), flagged);
}

QTEST_GUILESS_MAIN(TestDayMarks)
#include "tst_day_marks.moc"
#include "test_files.h"
