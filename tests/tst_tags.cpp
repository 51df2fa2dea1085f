// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_matcher.h"
#include "diary_folder.h"
#include "markers.h"
#include "tag_counts.h"
#include "tags.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

// Pins down what counts as a tag and how tags are counted and searched. tagsIn() is tried on plain
// strings first; then tagsOf() runs over year files in a temporary directory and gives the number
// of days for each tag, with errors for files it cannot read. The search test runs each query over
// a text of five days, through the day matcher and through firstMatchIn(), which must agree on
// whether there is a match.
class TestTags : public QObject
{
    Q_OBJECT

private slots:
    void tagRule_data();
    void tagRule();
    void countsDaysPerTag();
    void unreadableYearIsNamed();
    void searchMatchesWholeTags_data();
    void searchMatchesWholeTags();
};

void TestTags::tagRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tags");

    QTest::newRow("words") << "went #travel and #food" << QStringList{"#travel", "#food"};
    QTest::newRow("line start") << "#travel\r\nnext" << QStringList{"#travel"};
    QTest::newRow("punctuation after") << "#travel, #food. (#walk) \"#rain\"!"
                                       << QStringList{"#travel", "#food", "#walk", "#rain"};
    // A dash or underscore belongs to a tag only between its other characters, so "#end-" gives
    // #end and "#x_" gives #x.
    QTest::newRow("dash and underscore inside") << "#new-york #a_b #end- #x_"
                                                << QStringList{"#new-york", "#a_b", "#end", "#x"};
    QTest::newRow("heading") << "# Heading\r\n## Sub" << QStringList{};
    QTest::newRow("URL anchor") << "see https://example.org/page#travel" << QStringList{};
    QTest::newRow("inside a word") << "C# and page#anchor" << QStringList{};
    // Digits alone make no tag, but a tag may begin with them.
    QTest::newRow("digits only") << "issue #42 and #2024trip" << QStringList{"#2024trip"};
    QTest::newRow("several scripts") << "#путешествие #旅行 #Øl #हिन्दी"
                                     << QStringList{"#путешествие", "#旅行", "#Øl", "#हिन्दी"};
    QTest::newRow("outside the basic plane") << "#𠀀𠀁 x" << QStringList{"#𠀀𠀁"};
    // Tags that differ only in case are one, kept here in the spelling met first.
    QTest::newRow("once, by folded case") << "#Travel #travel #TRAVEL" << QStringList{"#Travel"};
    QTest::newRow("dash right after #") << "#-x #_y" << QStringList{};
    QTest::newRow("hash alone") << "# #" << QStringList{};
}

void TestTags::tagRule()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tags);
    QCOMPARE(tagsIn(text), tags);
}

void TestTags::countsDaysPerTag()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeDiaryText(dir.filePath("db2023.txt"),
                           lines({dateMarker(QDate(2023, 3, 1)), "#travel #Food #travel",
                                  dateMarker(QDate(2023, 3, 2)) + notDoneMarker, "#food",
                                  dateMarker(QDate(2023, 3, 3)), "nothing",
                                  // The same date again: the diary shows the first.
                                  dateMarker(QDate(2023, 3, 1)), "#hidden",
                                  // A marker naming no date, then the day after it.
                                  "|||| Someday", "#someday", dateMarker(QDate(2023, 3, 4)),
                                  "#food"})));
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"),
                           lines({"#before-any-day", dateMarker(QDate(2024, 1, 1)),
                                  "#Travel to #Åre"})));
    // By its name this is no year file, so #jumbled must not turn up.
    QVERIFY(writeDiaryText(dir.filePath("jumble.txt"), lines({"#jumbled"})));

    const DiaryTags found = tagsOf(DiaryFolder(dir.path(), nullptr));
    QVERIFY2(found.errors.isEmpty(), qPrintable(found.errors.join('\n')));
    QStringList described;
    for (const TagCount &tag : found.tags)
        described << QStringLiteral("%1 %2").arg(tag.tag).arg(tag.days);
    // #Food has 1, 2 and 4 March; the flagged day counts like the others. #travel stands twice on
    // 1 March but counts once, and 1 January 2024 makes it 2. Text after a marker without a date
    // still counts, hence #someday. The order ignores case, which puts #someday between #Food and
    // #Travel.
    QCOMPARE(described, QStringList({"#Food 3", "#someday 1", "#Travel 2", "#Åre 1"}));
}

void TestTags::unreadableYearIsNamed()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeDiaryText(dir.filePath("db2023.txt"), lines({dateMarker(QDate(2023, 3, 1)), "#kept"})));
    // The link's target does not exist, so opening it fails whatever rights the test runs with.
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("db2024.txt")));
    const DiaryTags found = tagsOf(DiaryFolder(dir.path(), nullptr));
    QCOMPARE(found.errors.size(), 1);
    QVERIFY2(found.errors.first().contains("db2024.txt"), qPrintable(found.errors.first()));
    QCOMPARE(found.tags.size(), size_t(1));
}

void TestTags::searchMatchesWholeTags_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("days"); // the days found, by their text's first line

    // "#trav" begins both #travel and #travelogue but equals neither, so no day is found.
    QTest::newRow("a tag finds the whole tag only") << "#trav" << QStringList{};
    QTest::newRow("the whole tag") << "#travel" << QStringList{"#travel by train", "#TRAVEL, at last"};
    // The fourth day has #top right after a slash, as part of an address, and is passed over.
    QTest::newRow("not an anchor") << "#top" << QStringList{"#top of the hill"};
    // Without the # the query may match any part of a word, so #travelogue is found too.
    QTest::newRow("a word without # still finds inside tags") << "trav"
            << QStringList{"#travel by train", "a #travelogue", "#TRAVEL, at last"};
}

void TestTags::searchMatchesWholeTags()
{
    QFETCH(QString, query);
    QFETCH(QStringList, days);
    const QString file = lines({dateMarker(QDate(2024, 1, 1)), "#travel by train",
                                dateMarker(QDate(2024, 1, 2)), "a #travelogue",
                                dateMarker(QDate(2024, 1, 3)), "#TRAVEL, at last",
                                dateMarker(QDate(2024, 1, 4)), "see x.org/#top",
                                dateMarker(QDate(2024, 1, 5)), "#top of the hill"});
    const SearchQuery parsed = parseSearchQuery(query, false, false);
    QStringList found;
    for (const DayMatch &match : matchPreparedText(prepareText(file, false), parsed))
        found << match.line;
    QCOMPARE(found, days);
    // The find bar and the results' highlight follow the same rule.
    const MatchRange first = firstMatchIn(file, parsed);
    // A negative start means that nothing was found, so "#trav" has to come up empty here as well
    // as in the matcher.
    QCOMPARE(first.start >= 0, !days.isEmpty());
    if (first.start >= 0)
        QVERIFY(days.first().contains(QStringView(file).mid(first.start, first.length),
                                      Qt::CaseInsensitive));
}

QTEST_GUILESS_MAIN(TestTags)
#include "tst_tags.moc"
