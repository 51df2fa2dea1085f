// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_folder.h"
#include "diary_statistics.h"
#include "file_io.h"
#include "markers.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

// Checks how words are counted in diary text and how the counts become yearly figures. The tests
// climb in steps: the word rule on plain strings, one day's words without its template lines, the
// days of one year file, streaks over made-up days, and whole folders counted through
// StatisticsCounter. Those that need files share the diary that writeFixture() puts into a fresh
// temporary directory, so its totals, 14 words in 2023 and 13 in 2024, come back in many
// expectations. The last four use one counter more than once, because what it keeps between counts
// is what they check.
class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    void wordRule_data();
    void wordRule();
    void templateLinesAreNoWords_data();
    void templateLinesAreNoWords();
    void daysOfAYearFile();
    void figuresOfAYear_data();
    void figuresOfAYear();
    void streaks_data();
    void streaks();
    void unreadableYearIsNamedAndPassedOver();
    void unchangedFilesAreNotReadAgain();
    void changesAreCountedAgain();
    void filesWithCoarseTimesAreAlwaysRead();
};

namespace {

// The second line carries spaces while the fixture holds a bare "Today I", so the two match only
// when both are trimmed before they are compared.
const QStringList fixtureTemplate{QStringLiteral("Mood:"), QStringLiteral("  Today I ")};

// Two years of a diary, the words of each day counted by hand beside it.
// 2023: 1 Jun 5, 2 Jun flagged without words, 3 Jun 4, 30 Dec 4, 31 Dec 1
// (flagged). 2024: 1 Jan 7, 2 Jan 2, 4 Jan flagged without words, 15 Mar 4.
bool writeFixture(const QTemporaryDir &dir)
{
    const QString year2023 = lines({
            QStringLiteral("words before any day"),
            dateMarker(QDate(2023, 6, 1)), QStringLiteral("Ein schöner Tag, nicht wahr?"),
            dateMarker(QDate(2023, 6, 2)) + notDoneMarker, QStringLiteral("Mood:"),
            dateMarker(QDate(2023, 6, 3)), QStringLiteral("I'm well-known... 3.14"),
            // A marker inside a line ends the day; the diary shows no more of it.
            QStringLiteral("said |||| Monday 2023-06-05 there"), QStringLiteral("after words"),
            dateMarker(QDate(2023, 12, 30)), QStringLiteral("  Mood:  "),
            QStringLiteral("Rain, rain \u2014 go away!"),
            dateMarker(QDate(2023, 12, 31)) + notDoneMarker, QStringLiteral("Snow."),
            // The same date again: the diary shows the first.
            dateMarker(QDate(2023, 12, 30)), QStringLiteral("hidden words here"),
    });
    // 1 January has seven words, four ideographs and three Latin words. 3 January holds only white
    // space, so it is no written day and ends the run that began on 30 December.
    const QString year2024 = lines({
            dateMarker(QDate(2024, 1, 1)), QStringLiteral("新年快乐！Happy new year"),
            dateMarker(QDate(2024, 1, 2)), QStringLiteral("Привет, мир"),
            dateMarker(QDate(2024, 1, 3)), QStringLiteral("  \t"),
            dateMarker(QDate(2024, 1, 4)) + notDoneMarker, QString(),
            dateMarker(QDate(2024, 3, 15)), QStringLiteral("Today I"),
            QStringLiteral("Today I walked far"),
            // A day of another year, and a marker spelled as loading does
            // not find it: the diary shows neither as that day.
            dateMarker(QDate(2023, 12, 31)), QStringLiteral("misplaced words"),
            QStringLiteral("|||| saturday 2024-3-16"), QStringLiteral("loosely marked"),
    });
    // jumble.txt has no year in its name and must stay out of the figures. Its date fills the gap
    // on 3 January 2024, so counting it would raise the total from 27 words to 29 and the longest
    // streak from 4 to 5.
    return writeDiaryText(dir.filePath(QStringLiteral("db2023.txt")), year2023)
            && writeDiaryText(dir.filePath(QStringLiteral("db2024.txt")), year2024)
            && writeDiaryText(dir.filePath(QStringLiteral("jumble.txt")),
                              lines({dateMarker(QDate(2024, 1, 3)), QStringLiteral("jumbled words")}));
}

// Gives rows such as "2023-06-02 0 undone" in the order the days come in, so the order is compared
// as well.
QStringList described(const std::vector<DayCount> &days)
{
    QStringList rows;
    for (const DayCount &day : days)
        rows << QStringLiteral("%1 %2%3").arg(day.date.toString(Qt::ISODate)).arg(day.words)
                        .arg(day.flagged ? QStringLiteral(" undone") : QString());
    return rows;
}

// Packs the days that have words or a flag into one flat list of pairs. A flagged day is stored as
// -words - 1: one word gives -2 and no words give -1, which a plain minus sign would turn into 0.
QList<int> nonZeroDays(const DiaryStatistics &statistics)
{
    QList<int> days; // day of the year, then words, flagged as negative words
    for (size_t i = 0; i < statistics.wordsPerDay.size(); ++i) {
        if (statistics.wordsPerDay[i] > 0 || statistics.flaggedDays[i])
            days << int(i + 1) << (statistics.flaggedDays[i] ? -statistics.wordsPerDay[i] - 1
                                                              : statistics.wordsPerDay[i]);
    }
    return days;
}

} // namespace

void TestStatistics::wordRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");

    QTest::newRow("nothing") << "" << 0;
    QTest::newRow("white space") << " \t\r\n\u3000" << 0;
    QTest::newRow("plain words") << "Hello world" << 2;
    QTest::newRow("punctuation is no word")
            << "Hello, world! ... -- (yes) \u201Cquoted\u201D \u2026 \u2014 ?!" << 4;
    QTest::newRow("apostrophes and hyphens inside") << "don't well-known rock\u2019n\u2019roll e\u2010mail" << 4;
    QTest::newRow("apostrophes and hyphens at the edges") << "'tis -dash- end' - '" << 3;
    // A joiner needs a letter directly on each side, so "a--b" gives two words, as does "c'-d".
    QTest::newRow("two joiners in a row part words") << "a--b c'-d" << 4;
    QTest::newRow("digits") << "3.14 2024 42nd" << 4;
    QTest::newRow("Cyrillic and Greek") << "Привет, мир! Καλημέρα κόσμε" << 4;
    QTest::newRow("combining marks stay in their word")
            << QStringLiteral("हिन्दी भाषा e\u0301te\u0301") << 3;
    QTest::newRow("Chinese: each ideograph") << "我爱北京。" << 4;
    QTest::newRow("Japanese: each kana and ideograph") << "ひらがなカタカナ漢字" << 10;
    // Eight code points but seven words: the combining U+3099 goes with the か before it, while
    // each ー and the 々 count like a kana or ideograph.
    QTest::newRow("Japanese marks belong to their kana") << "コーヒー か\u3099 人々" << 7;
    QTest::newRow("ideographs among Latin words") << "今日はQtで" << 5;
    QTest::newRow("Korean is written with spaces") << "안녕하세요 세계" << 2;
    // These characters take two UTF-16 units each, so the text must be read by code point: the two
    // ideographs count one each, and the two mathematical letters form one word.
    QTest::newRow("outside the basic plane") << "\U00020000\U00020001 \U0001D400\U0001D401" << 3;
    QTest::newRow("emoji and symbols") << "\U0001F642 \u2192 \u2605 100%" << 1;
    QTest::newRow("tags and addresses") << "#travel see https://example.org/a-b" << 6;
}

void TestStatistics::wordRule()
{
    QFETCH(QString, text);
    QFETCH(int, words);
    QCOMPARE(wordsIn(text), words);
}

void TestStatistics::templateLinesAreNoWords_data()
{
    QTest::addColumn<QStringList>("templateLines");
    QTest::addColumn<int>("words");

    QTest::newRow("no template") << QStringList() << 1 + 2 + 1 + 3 + 2;
    QTest::newRow("lines equal after trimming")
            << QStringList{"Mood:", "  Weather: ", "", "Today I"} << 2 + 3 + 2;
    QTest::newRow("a longer line is the user's") << QStringList{"Mood: good"} << 1 + 1 + 3 + 2;
    QTest::newRow("case counts") << QStringList{"mood:"} << 1 + 2 + 1 + 3 + 2;
}

void TestStatistics::templateLinesAreNoWords()
{
    QFETCH(QStringList, templateLines);
    QFETCH(int, words);
    const QString day = QStringLiteral("Mood:\r\nMood: good\r\n  Weather:\t\r\nToday I walked\rend words\n");
    QCOMPARE(dayWords(day, templateLines), words);
}

void TestStatistics::daysOfAYearFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir));
    QCOMPARE(described(countDays(readDiaryText(dir.filePath("db2023.txt")), 2023, fixtureTemplate)),
             QStringList({"2023-06-01 5", "2023-06-02 0 undone", "2023-06-03 4", "2023-12-30 4",
                          "2023-12-31 1 undone"}));
    QCOMPARE(described(countDays(readDiaryText(dir.filePath("db2024.txt")), 2024, fixtureTemplate)),
             QStringList({"2024-01-01 7", "2024-01-02 2", "2024-01-04 0 undone", "2024-03-15 4"}));
    // Without the template its lines are words like any other.
    QCOMPARE(described(countDays(readDiaryText(dir.filePath("db2023.txt")), 2023, {})),
             QStringList({"2023-06-01 5", "2023-06-02 1 undone", "2023-06-03 4", "2023-12-30 5",
                          "2023-12-31 1 undone"}));
}

void TestStatistics::figuresOfAYear_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QList<int>>("days");   // day of the year and words (flagged: -words - 1)
    QTest::addColumn<QList<int>>("months"); // words of each month
    QTest::addColumn<int>("wordsInYear");
    QTest::addColumn<int>("daysInYear");

    // 15 March is day 75 of the leap year. 4 January is flagged without words, so it shows as -1
    // but is not among the three days written.
    QTest::newRow("2024") << 2024 << QList<int>{1, 7, 2, 2, 4, -1, 31 + 29 + 15, 4}
                          << QList<int>{9, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 13 << 3;
    // A flag does not keep words out of the sums: 31 December, stored as -2, adds its one word to
    // December's five and is one of the four written days.
    QTest::newRow("2023") << 2023 << QList<int>{152, 5, 153, -1, 154, 4, 364, 4, 365, -2}
                          << QList<int>{0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 5} << 14 << 4;
    QTest::newRow("a year without a file") << 2020 << QList<int>{}
                                           << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << 0 << 0;
}

void TestStatistics::figuresOfAYear()
{
    QFETCH(int, year);
    QFETCH(QList<int>, days);
    QFETCH(QList<int>, months);
    QFETCH(int, wordsInYear);
    QFETCH(int, daysInYear);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir));

    StatisticsCounter counter;
    // The year asked for picks only the yearly figures; what spans all years is compared with the
    // same fixed numbers in each row.
    const DiaryStatistics found =
            counter.count(DiaryFolder(dir.path(), nullptr), year, QDate(2024, 1, 3), fixtureTemplate);
    QVERIFY2(found.errors.isEmpty(), qPrintable(found.errors.join('\n')));
    QCOMPARE(found.year, year);
    QCOMPARE(int(found.wordsPerDay.size()), QDate(year, 1, 1).daysInYear());
    QCOMPARE(nonZeroDays(found), days);
    QCOMPARE(QList<int>(found.wordsPerMonth.begin(), found.wordsPerMonth.end()), months);
    QCOMPARE(found.wordsInYear, qint64(wordsInYear));
    QCOMPARE(found.daysInYear, daysInYear);
    // The jumble's words and days count nowhere.
    QCOMPARE(found.wordsInAllYears, qint64(27));
    QCOMPARE(found.daysInAllYears, 7);
    QCOMPARE(found.averageWordsPerDayWritten(), 27.0 / 7);
    QCOMPARE(found.averageWordsPerDayWrittenInYear(),
             daysInYear == 0 ? 0.0 : double(wordsInYear) / daysInYear);
    // The last days of 2023 and the first of 2024 are one run.
    QCOMPARE(found.longestStreak, 4);
}

void TestStatistics::streaks_data()
{
    QTest::addColumn<QList<QDate>>("written");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("longest");

    const QList<QDate> turnOfTheYear{QDate(2023, 12, 30), QDate(2023, 12, 31), QDate(2024, 1, 1),
                                     QDate(2024, 1, 2), QDate(2024, 3, 1)};
    // A day not written yet does not break the run: on 3 January the four days up to 2 January
    // still count.
    QTest::newRow("ends yesterday") << turnOfTheYear << QDate(2024, 1, 3) << 4 << 4;
    QTest::newRow("ends today") << turnOfTheYear << QDate(2024, 1, 2) << 4 << 4;
    QTest::newRow("broken two days ago") << turnOfTheYear << QDate(2024, 1, 4) << 0 << 4;
    // On 31 December only the 30th and 31st are current, but the longest streak takes in the days
    // after today as well.
    QTest::newRow("days after today do not count") << turnOfTheYear << QDate(2023, 12, 31) << 2 << 4;
    QTest::newRow("a single day") << turnOfTheYear << QDate(2024, 3, 2) << 1 << 4;
    QTest::newRow("leap day") << QList<QDate>{QDate(2024, 2, 28), QDate(2024, 2, 29), QDate(2024, 3, 1)}
                              << QDate(2024, 3, 1) << 3 << 3;
    QTest::newRow("nothing written") << QList<QDate>{} << QDate(2024, 3, 1) << 0 << 0;
}

void TestStatistics::streaks()
{
    QFETCH(QList<QDate>, written);
    QFETCH(QDate, today);
    QFETCH(int, current);
    QFETCH(int, longest);
    std::vector<DayCount> days;
    // The flagged 29 December is added last, out of date order, and lies right before the run over
    // the new year: were it counted as written, the longest streak there would be 5, not 4.
    for (const QDate &date : written)
        days.push_back({date, 3, false});
    // A flagged day without words breaks a run.
    days.push_back({QDate(2023, 12, 29), 0, true});
    const DiaryStatistics found = statisticsOf(days, 2024, today);
    QCOMPARE(found.currentStreak, current);
    QCOMPARE(found.longestStreak, longest);
}

void TestStatistics::unreadableYearIsNamedAndPassedOver()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir));
    // A link to nowhere cannot be read, by root either.
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("db2022.txt")));
    StatisticsCounter counter;
    // The second pass uses a counter that has been through the folder once. The error must come
    // back then too, and the other years still add up to 27.
    for (int pass = 0; pass < 2; ++pass) {
        const DiaryStatistics found =
                counter.count(DiaryFolder(dir.path(), nullptr), 2024, QDate(2024, 1, 3), fixtureTemplate);
        QCOMPARE(found.errors.size(), 1);
        QVERIFY2(found.errors.first().contains(QDir::toNativeSeparators(dir.filePath("db2022.txt"))),
                 qPrintable(found.errors.first()));
        QCOMPARE(found.wordsInAllYears, qint64(27));
    }
}

// Relies on a file system with times finer than a second, since counts of files with whole-second
// times are not kept, as filesWithCoarseTimesAreAlwaysRead() shows.
void TestStatistics::unchangedFilesAreNotReadAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir));
    const DiaryFolder folder(dir.path(), nullptr); // no text cache: every read goes to the disk
    StatisticsCounter counter;
    const DiaryStatistics first = counter.count(folder, 2024, QDate(2024, 1, 3), fixtureTemplate);
    // Made only after the first count, so that the steps it reports belong to the second count
    // alone.
    fileio::FaultPlan steps;
    const DiaryStatistics again = counter.count(folder, 2023, QDate(2024, 1, 3), fixtureTemplate);
    // One look at each year file's identity, no read.
    QCOMPARE(steps.stepsTaken(), 2);
    QCOMPARE(again.wordsInAllYears, first.wordsInAllYears);
    QCOMPARE(again.wordsInYear, qint64(14));

    // Other template lines count the days anew.
    steps.reset();
    // Kept counts hold only for the template they were made with. Without one, the two "Mood:"
    // lines of 2023 count as well, 14 + 2 = 16.
    const DiaryStatistics otherTemplate = counter.count(folder, 2023, QDate(2024, 1, 3), {});
    QVERIFY(steps.stepsTaken() > 2);
    QCOMPARE(otherTemplate.wordsInYear, qint64(16));
}

void TestStatistics::changesAreCountedAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir));
    const DiaryFolder folder(dir.path(), nullptr);
    StatisticsCounter counter;
    QCOMPARE(counter.count(folder, 2024, QDate(2024, 1, 3), fixtureTemplate).wordsInYear, qint64(13));

    // The same size, other words: the file's times tell the change.
    const QString path = dir.filePath("db2024.txt");
    QString text = readDiaryText(path);
    text.replace(QStringLiteral("Привет, мир"), QStringLiteral("Привет; мир"));
    // The hyphen in place of the space joins two words into one, so the year falls from 13 words
    // to 12. The semicolon put in before changes no count.
    QVERIFY(writeDiaryText(path, text.replace(QStringLiteral("walked far"), QStringLiteral("walked-far"))));
    QCOMPARE(counter.count(folder, 2024, QDate(2024, 1, 3), fixtureTemplate).wordsInYear, qint64(12));

    // A year file that goes takes its days with it; a new one brings its own.
    QVERIFY(QFile::remove(path));
    QVERIFY(writeDiaryText(dir.filePath("db2025.txt"), lines({dateMarker(QDate(2025, 1, 1)), "one two"})));
    // 2023 keeps its 14 words and the 13 of 2024 are gone. The day before today has no words, so
    // the streak is 1.
    const DiaryStatistics found = counter.count(folder, 2025, QDate(2025, 1, 1), fixtureTemplate);
    QCOMPARE(found.wordsInYear, qint64(2));
    QCOMPARE(found.wordsInAllYears, qint64(14 + 2));
    QCOMPARE(found.currentStreak, 1);
}

void TestStatistics::filesWithCoarseTimesAreAlwaysRead()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFixture(dir));
    // A file system that keeps whole seconds (FAT) could hide a change made
    // within the same second: such a file's counts are not kept.
    QFile file(dir.filePath("db2024.txt"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The milliseconds are zero, which is how a time from a whole-second file system looks.
    QVERIFY(file.setFileTime(QDateTime(QDate(2024, 1, 2), QTime(10, 0)), QFileDevice::FileModificationTime));
    file.close();
    const DiaryFolder folder(dir.path(), nullptr);
    StatisticsCounter counter;
    counter.count(folder, 2024, QDate(2024, 1, 3), fixtureTemplate);
    fileio::FaultPlan steps;
    QCOMPARE(counter.count(folder, 2024, QDate(2024, 1, 3), fixtureTemplate).wordsInYear, qint64(13));
    // Two steps would be one look at each year file, as in unchangedFilesAreNotReadAgain(); more
    // means that a file was read again.
    QVERIFY2(steps.stepsTaken() > 2, qPrintable(QString::number(steps.stepsTaken())));
}

// No widgets are used, so a QCoreApplication is enough. The moc file is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
