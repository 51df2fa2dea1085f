// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_folder.h"
#include "markers.h"
#include "on_this_day.h"
#include "test_files.h"
#include "year_text_cache.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Checks how entries from the same day of earlier years are gathered, from the choice of dates,
// through reading year files in a temporary folder, to the one line shown for each day. The first
// table works on plain lists of years and needs no files. The folder tests write whole year files
// and then ask for the earlier days, which come back together with a list of errors. The last
// table covers the trimming and cutting of the shown line by itself.
Q_DECLARE_METATYPE(QList<QDate>)

class TestOnThisDay : public QObject
{
    Q_OBJECT

private slots:
    void earlierDatesOf_data();
    void earlierDatesOf();
    void daysWithWordsNewestFirst();
    void unreadableYearIsNamedAndPassedOver();
    void firstLine_data();
    void firstLine();
};

void TestOnThisDay::earlierDatesOf_data()
{
    QTest::addColumn<QDate>("shown");
    QTest::addColumn<QList<int>>("years");
    QTest::addColumn<QList<QDate>>("expected");

    // The years are given unsorted on purpose: 2025 and 2024 drop out because they are not before
    // the shown year, and the other two must come back in descending order.
    QTest::newRow("same day, newest first, later and same years left out")
            << QDate(2024, 5, 3) << QList<int>{2019, 2025, 2024, 2022}
            << QList<QDate>{QDate(2022, 5, 3), QDate(2019, 5, 3)};
    QTest::newRow("missing years are no rows") << QDate(2024, 5, 3) << QList<int>{2010}
                                               << QList<QDate>{QDate(2010, 5, 3)};
    QTest::newRow("no earlier year") << QDate(2024, 5, 3) << QList<int>{2024, 2030}
                                     << QList<QDate>{};
    // 2025 has no 29 February, so that day would never turn up in such a year; it is shown with
    // the 28th instead. 2024 and 2020 therefore give two dates each, the 29th first as the newer
    // one, and 2023 gives one.
    QTest::newRow("28 February of a year without a leap day brings 29 February too")
            << QDate(2025, 2, 28) << QList<int>{2023, 2024, 2020}
            << QList<QDate>{QDate(2024, 2, 29), QDate(2024, 2, 28), QDate(2023, 2, 28),
                            QDate(2020, 2, 29), QDate(2020, 2, 28)};
    // 2028 has a 29 February of its own, so 2024 brings only its 28th here.
    QTest::newRow("28 February of a leap year: its own 29 February follows")
            << QDate(2028, 2, 28) << QList<int>{2024, 2025}
            << QList<QDate>{QDate(2025, 2, 28), QDate(2024, 2, 28)};
    // 2027 and 2025 are skipped without falling back to 28 February or 1 March.
    QTest::newRow("29 February: only years that have one")
            << QDate(2028, 2, 29) << QList<int>{2027, 2024, 2025, 2020}
            << QList<QDate>{QDate(2024, 2, 29), QDate(2020, 2, 29)};
    QTest::newRow("1 March stays 1 March") << QDate(2025, 3, 1) << QList<int>{2024}
                                           << QList<QDate>{QDate(2024, 3, 1)};
    QTest::newRow("31 December") << QDate(2024, 12, 31) << QList<int>{1999}
                                 << QList<QDate>{QDate(1999, 12, 31)};
}

void TestOnThisDay::earlierDatesOf()
{
    QFETCH(QDate, shown);
    QFETCH(QList<int>, years);
    QFETCH(QList<QDate>, expected);
    // The function returns a std::vector, while the table holds QList, so the dates are copied
    // over to compare like with like.
    const std::vector<QDate> dates = earlierDates(shown, years);
    QCOMPARE(QList<QDate>(dates.begin(), dates.end()), expected);
}

namespace {

// A year file with the given days' texts (each day's lines after its marker).
QString yearWith(const QList<QPair<QDate, QStringList>> &days)
{
    // Markers and text lines go into one flat list, so a day's text ends where the next day's
    // marker begins.
    QStringList all;
    for (const auto &day : days) {
        all << dateMarker(day.first);
        all << day.second;
    }
    return lines(all);
}

} // namespace

void TestOnThisDay::daysWithWordsNewestFirst()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDate may3(2021, 5, 3);
    // The neighbouring days show that the text is taken from between the right two markers. In the
    // day itself the empty line has to be skipped and the blanks around the first words removed.
    QVERIFY(writeDiaryText(dir.filePath("db2021.txt"),
                           yearWith({{may3.addDays(-1), {"the day before"}},
                                     {may3, {"", "  Kiwi picking in the rain  ", "second line"}},
                                     {may3.addDays(1), {"the day after"}}})));
    // Only white space, and an undone day with words.
    QVERIFY(writeDiaryText(dir.filePath("db2022.txt"),
                           yearWith({{QDate(2022, 5, 3), {" \t", "\u3000"}}})));
    // The flag stands on the marker line right after the date and must not keep the day from being
    // found. The marker of 4 May closes the day's text.
    QVERIFY(writeDiaryText(dir.filePath("db2023.txt"),
                           lines({dateMarker(QDate(2023, 5, 3)) + notDoneMarker,
                                  "Ремонт велосипеда", dateMarker(QDate(2023, 5, 4))})));
    // The shown year and later years are not listed.
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), yearWith({{QDate(2024, 5, 3), {"now"}}})));
    QVERIFY(writeDiaryText(dir.filePath("db2025.txt"), yearWith({{QDate(2025, 5, 3), {"later"}}})));
    // A year file without the day's marker.
    QVERIFY(writeDiaryText(dir.filePath("db2020.txt"), yearWith({{QDate(2020, 5, 4), {"x"}}})));

    // This test reads through a cache, the next one passes a null cache; the result must not
    // depend on having one.
    const DiaryFolder folder(dir.path(), std::make_shared<YearTextCache>());
    const EarlierDays found = earlierDaysOf(folder, QDate(2024, 5, 3));
    QVERIFY2(found.errors.isEmpty(), qPrintable(found.errors.join('\n')));
    // The size is checked before any element is used: a failing QCOMPARE returns here, so the
    // indexes below stay in range.
    QCOMPARE(found.days.size(), size_t(2));
    QCOMPARE(found.days[0].date, QDate(2023, 5, 3));
    QCOMPARE(found.days[0].firstLine, QStringLiteral("Ремонт велосипеда"));
    QCOMPARE(found.days[1].date, may3);
    QCOMPARE(found.days[1].firstLine, QStringLiteral("Kiwi picking in the rain"));
    // Nothing was written.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 6);
}

void TestOnThisDay::unreadableYearIsNamedAndPassedOver()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The readable year is older than the refused one, so it is listed only if the search goes on
    // after the error.
    QVERIFY(writeDiaryText(dir.filePath("db2022.txt"), yearWith({{QDate(2022, 7, 1), {"kept"}}})));
    // UTF-32 is refused as a year file.
    QVERIFY(writeBytes(dir.filePath("db2023.txt"), QByteArray("\xFF\xFE\0\0x\0\0\0", 8)));
    const EarlierDays found =
            earlierDaysOf(DiaryFolder(dir.path(), nullptr), QDate(2024, 7, 1));
    QCOMPARE(found.errors.size(), 1);
    // The message has to name the file, as the reader of the diary must be able to tell which year
    // is left out.
    QVERIFY2(found.errors.first().contains("db2023.txt"), qPrintable(found.errors.first()));
    QCOMPARE(found.days.size(), size_t(1));
    QCOMPARE(found.days[0].firstLine, QStringLiteral("kept"));
}

void TestOnThisDay::firstLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty lines first") << "\r\n\r\n words \r\nmore\r\n" << "words";
    QTest::newRow("nothing but white space") << " \r\n\t\r\n" << "";
    // The limit of 120 characters includes the ellipsis: of 130 letters 119 stay, and the ellipsis
    // is the 120th.
    QTest::newRow("long line cut with an ellipsis")
            << QString(130, 'a') + "\r\n" << QString(119, 'a') + QChar(0x2026);
    // A line of exactly 120 characters is still whole, so the cut starts at 121.
    QTest::newRow("exactly the limit") << QString(120, 'b') << QString(120, 'b');
}

void TestOnThisDay::firstLine()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(firstLineOf(text), expected);
}

QTEST_GUILESS_MAIN(TestOnThisDay)
#include "tst_on_this_day.moc"
