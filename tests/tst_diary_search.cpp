// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_search.h"
#include "diary_store.h"
#include "file_io.h"
#include "markers.h"
#include "test_files.h"
#include "text_fold.h"
#include "year_text_cache.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

// Search is compared on folded text and reported in the text as written;
// every result is written out as one line, so a failure shows what differs.

namespace {

// A DB folder read without a cache of its own: the searcher keeps texts.
DiaryFolder folderAt(const QString &path)
{
    return DiaryFolder(path, nullptr);
}

// The text form that the tests compare. An error result gives only the name of its file, because
// the temporary folder differs from run to run. Other results give the day or "jumble", the flag,
// the match count for the whole day, the line, and the matched pieces in brackets.
QString describe(const DayMatch &match)
{
    if (!match.error.isEmpty())
        return QStringLiteral("error ") + QFileInfo(match.path).fileName();
    QStringList ranges;
    // Each range is cut out of the line as written, so a range that is off by one shows up as
    // wrong text, for example "øren " instead of "Søren".
    for (const MatchRange &range : match.lineMatches)
        ranges << match.line.mid(range.start, range.length);
    // The line and its pieces go in together through one arg() call. In two calls, a "%5" inside
    // the diary line would be taken for a placeholder.
    return QStringLiteral("%1%2 x%3 \"%4\" [%5]")
            .arg(match.jumble ? QStringLiteral("jumble") : match.date.toString(Qt::ISODate),
                 match.flagged ? QStringLiteral(" ++++") : QString())
            .arg(match.matchCount)
            .arg(match.line, ranges.join(QLatin1Char('|')));
}

// Keeps the order of the results, so comparing the lists also checks the order in which days are
// reported.
QStringList describeAll(const std::vector<DayMatch> &matches)
{
    QStringList out;
    for (const DayMatch &match : matches)
        out << describe(match);
    return out;
}

// Runs a query over the text of one year file held in memory. The rows of matchesDays() therefore
// test the matching alone, without a folder, a read or a kept text.
QStringList yearFileResults(const QString &file, const QString &query, bool exactCase = false,
                            bool flaggedOnly = false)
{
    const PreparedText prepared = prepareText(file, false);
    return describeAll(
            matchPreparedText(prepared, parseSearchQuery(query, exactCase, flaggedOnly)));
}

const QString M13 = QStringLiteral("|||| Saturday 2024-01-13");

} // namespace

class TestDiarySearch : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    // Qt Test calls a slot ending in _data before the slot it is named after, then runs that slot
    // once for each row. The names of such a pair have to change together.
    void foldsLikeAReader_data();
    void foldsLikeAReader();
    void foldedPositionsLeadBack();
    void foldedMatchesLeadBack_data();
    void foldedMatchesLeadBack();
    void parsesQueries_data();
    void parsesQueries();
    void matchesDays_data();
    void matchesDays();
    void findsATermAtEveryPlace();
    void shownDayTextIsSearched();
    void findsFirstMatchInShownText_data();
    void findsFirstMatchInShownText();

    void searchesYearFilesAndJumbleOnly();
    void unreadableFileIsListedOnce_data();
    void unreadableFileIsListedOnce();
    void searchOnlyReads();
    void shownWholeFileIsSearched();
    void keepsTextsWhileFilesAreUnchanged();
    void keptTextsStayWithinTheBound();
    void keepsTextsInTheCacheItIsHanded();
    void bigFilesAreSearchedWhole();
    void reportsEachFileWhenDone();
};

void TestDiarySearch::foldsLikeAReader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");

    QTest::newRow("ascii case") << "Hello WORLD" << "hello world";
    QTest::newRow("slashed o") << "Søren ØST" << "soren ost";
    QTest::newRow("precomposed accent") << "Café" << "cafe";
    QTest::newRow("combining accent") << "Cafe\u0301" << "cafe";
    // U+01D6 is a u with a diaeresis and a macron in one character. Taking away one mark would
    // still leave "ü", so both have to go.
    QTest::newRow("two marks stacked") << "\u01D6" << "u";
    // Six characters fold to seven. Rows that grow like this are the ones for which foldInto()
    // must report in foldsLikeAReader() that the room is too small.
    QTest::newRow("sharp s") << "Straße" << "strasse";
    QTest::newRow("ligatures") << "Æble Œuvre" << "aeble oeuvre";
    QTest::newRow("stroke letters") << "Đurđa Łódź" << "durda lodz";
    QTest::newRow("thorn and eth") << "Þór Ðe" << "thor de";
    // The capital sigma ends the word here and still has to become "σ", not the final form "ς", so
    // that a word folds alike wherever the letter stands.
    QTest::newRow("greek") << "ΆΣ" << "ασ";
    // The full Unicode lowercase of this letter is an "i" followed by a combining dot, and the dot
    // must not be left in the folded text.
    QTest::newRow("dotted capital i") << "İ" << "i";
    QTest::newRow("typographic apostrophe") << "don’t" << "don't";
    QTest::newRow("line breaks and bars stay") << "|||| A\r\nB\rC\n" << "|||| a\r\nb\rc\n";
    QTest::newRow("cjk and emoji stay") << "日本 😀" << "日本 😀";
    // "@" and "[" are the neighbours of A to Z, and "`" and "{" those of a to z. A range check
    // that is one too wide would change them. They stand at both ends of 61 characters, so the
    // start and the tail of a long text are both covered.
    QTest::newRow("long ascii, letters at the ends of A to Z")
            << "@AZ[`az{ The Quick Brown Fox Jumps Over The Lazy Dog @AZ[`az{"
            << "@az[`az{ the quick brown fox jumps over the lazy dog @az[`az{";
    // Runs of plain letters alternate with others, so folding has to go back and forth between the
    // two. "ß" and "Æ" add one character each, which makes the result two longer than the text.
    QTest::newRow("long ascii broken by other letters now and then")
            << "ABCDEFGHIJKLMNOP Straße QRSTUVWXYZ ÆBLE abcdefgh ΆΣ IJKLMNOPQRSTUVWXYZ É"
            << "abcdefghijklmnop strasse qrstuvwxyz aeble abcdefgh ασ ijklmnopqrstuvwxyz e";
}

void TestDiarySearch::foldsLikeAReader()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(foldedText(text), folded);
    // Both ways of folding have to give the same text, or positions found in one would not fit the
    // other.
    QCOMPARE(foldWithOrigin(text).folded, folded);
    // The diary folds into the room after a text it read: with as much room
    // as the text is long, a text that folds longer does not fit.
    std::vector<char16_t> room(size_t(text.size()));
    const qsizetype written = foldInto(text, room.data(), text.size());
    // A negative count means that the text did not fit and is compared as an empty string.
    // "Straße" has room for 6 characters and needs 7, so its row expects that; "Café" needs
    // exactly the 4 it has.
    QCOMPARE(written >= 0 ? QString::fromUtf16(room.data(), written) : QString(),
             folded.size() <= text.size() ? folded : QString());
}

void TestDiarySearch::foldedPositionsLeadBack()
{
    // "ß" gives two characters, the combining accent none.
    const FoldedWithOrigin folded = foldWithOrigin(u"aße\u0301x");
    QCOMPARE(folded.folded, QStringLiteral("assex"));
    // One entry for each folded character, and a last one holding the length of the text, so the
    // end of a match can be looked up too. The folded "e" runs from 3 to 4, which leads back to 2
    // and 4: the letter together with its accent.
    QCOMPARE(folded.origin, (std::vector<qsizetype>{0, 1, 1, 2, 4, 5}));
}

void TestDiarySearch::foldedMatchesLeadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found"); // the text of each match, in order

    QTest::newRow("slashed o") << "Søren and SOREN" << "soren" << QStringList{"Søren", "SOREN"};
    QTest::newRow("a plain letter finds its accented forms")
            << "e é è ê" << "e" << QStringList{"e", "é", "è", "ê"};
    // The query is folded as well, so an accent typed in it does not narrow the search.
    QTest::newRow("accented query") << "cafe café" << "café" << QStringList{"cafe", "café"};
    QTest::newRow("combining accent stays with its letter")
            << "Cafe\u0301 bar" << "cafe" << QStringList{"Cafe\u0301"};
    // The second match starts at 8 in the folded text but at 7 in the text as written, because "ß"
    // became two characters before it.
    QTest::newRow("sharp s, positions after it move")
            << "Straße strasse" << "strasse" << QStringList{"Straße", "strasse"};
    // "as" ends between the two characters that "ß" folds to. Half a letter can't be shown, so the
    // match is widened to take in all of it.
    QTest::newRow("half of a sharp s is the whole letter")
            << "aßb" << "as" << QStringList{"aß"};
    // "ßs" folds to "sss". After the match at 0 the search goes on at 2, where a single "s" is
    // left; the overlapping match at 1 is not reported.
    QTest::newRow("matches do not overlap") << "ßs" << "ss" << QStringList{"ß"};
    QTest::newRow("none") << "Søren" << "sara" << QStringList();
    // An empty query gives no match at all, not an empty match at every position.
    QTest::newRow("empty query") << "Søren" << "" << QStringList();
}

void TestDiarySearch::foldedMatchesLeadBack()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QStringList actual;
    // The spans count in the text as written, so they can cut it directly without another look at
    // the origins.
    for (const TextSpan &match : foldedMatches(text, query))
        actual.append(text.mid(match.start, match.length));
    QCOMPARE(actual, found);
}

void TestDiarySearch::parsesQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("exactCase");
    QTest::addColumn<QStringList>("terms");

    // The lengths are 5, 4 and 2, so "at" moves behind "cafe" although it was typed first. The
    // double blank gives no empty term.
    QTest::newRow("words, longest first") << "Søren  at Café" << false
                                          << QStringList{"soren", "cafe", "at"};
    // Blanks inside a phrase are kept as typed, both of them, so the phrase only fits text spaced
    // the same way. Case is still folded.
    QTest::newRow("phrase as written") << "walk \"New  York\"" << false
                                       << QStringList{"new  york", "walk"};
    QTest::newRow("unclosed phrase runs to the end") << "\"red ap" << false
                                                     << QStringList{"red ap"};
    // No blank is needed before a quote: it closes the word "a" and opens the phrase in one step.
    QTest::newRow("quote ends a word") << "a\"b c\"" << false << QStringList{"b c", "a"};
    // Without folding these are two different terms. Being equally long, they stay in the order
    // typed.
    QTest::newRow("exact case keeps the text") << "Søren søren" << true
                                               << QStringList{"Søren", "søren"};
    // "X" folds to the "x" already there, so repeats are judged after folding. A phrase of blanks
    // and an empty phrase give no term.
    QTest::newRow("repeats and blanks dropped") << "x X \"  \" \"\"" << false
                                                << QStringList{"x"};
    QTest::newRow("empty") << "   " << false << QStringList();
}

void TestDiarySearch::parsesQueries()
{
    QFETCH(QString, query);
    QFETCH(bool, exactCase);
    QFETCH(QStringList, terms);
    QCOMPARE(parseSearchQuery(query, exactCase, false).terms, terms);
}

void TestDiarySearch::matchesDays_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("exactCase");
    QTest::addColumn<bool>("flaggedOnly");
    QTest::addColumn<QStringList>("expected");

    // Three days for most of the rows: the 13th has "Søren" twice in different case, the 14th is
    // flagged by the "++++" after its marker, and the 15th has none of the words looked for.
    const QString diary = lines({M13, "Met Søren at the café.", "Later: søren again", M14 + "++++",
                                 "Tea with Anna", "soren called", M15, "nothing much"});
    // The count covers the whole day, but only the first line with a match is shown: x2 for the
    // 13th, with a single range from its first line.
    QTest::newRow("one word, every day that has it")
            << diary << "soren" << false << false
            << QStringList{"2024-01-13 x2 \"Met Søren at the café.\" [Søren]",
                           "2024-01-14 ++++ x1 \"soren called\" [soren]"};
    // Three is two times "soren" plus one "cafe". The 14th has "soren" too, but drops out because
    // it lacks the other word.
    QTest::newRow("all words in the day")
            << diary << "soren cafe" << false << false
            << QStringList{"2024-01-13 x3 \"Met Søren at the café.\" [Søren|café]"};
    // Words need to share a day, not a line. The line shown is the first that has either of them,
    // so "called" adds to the count without appearing in the brackets.
    QTest::newRow("words on different lines of one day")
            << diary << "anna CALLED" << false << false
            << QStringList{"2024-01-14 ++++ x2 \"Tea with Anna\" [Anna]"};
    QTest::newRow("a word missing, no day") << diary << "soren zebra" << false << false
                                            << QStringList();
    QTest::newRow("phrase as written")
            << diary << "\"at the cafe\"" << false << false
            << QStringList{"2024-01-13 x1 \"Met Søren at the café.\" [at the café]"};
    QTest::newRow("phrase in another order") << diary << "\"the at cafe\"" << false << false
                                             << QStringList();
    QTest::newRow("exact case")
            << diary << "Søren" << true << false
            << QStringList{"2024-01-13 x1 \"Met Søren at the café.\" [Søren]"};
    QTest::newRow("exact case keeps accents") << diary << "cafe" << true << false
                                              << QStringList();
    QTest::newRow("flagged only")
            << diary << "soren" << false << true
            << QStringList{"2024-01-14 ++++ x1 \"soren called\" [soren]"};
    // With no words to look for, the flag alone selects the day. The count is 0 and the first line
    // of the day is shown, without ranges.
    QTest::newRow("flagged only, no words: every flagged day")
            << diary << "" << false << true
            << QStringList{"2024-01-14 ++++ x0 \"Tea with Anna\" []"};
    // An empty query without the flag filter finds nothing, where it could as well have listed
    // every day.
    QTest::newRow("no words, nothing") << diary << "" << false << false << QStringList();
    QTest::newRow("marker lines are not matched")
            << diary << "Monday" << false << false << QStringList();
    QTest::newRow("marker dates are not matched")
            << diary << "2024-01-15" << false << false << QStringList();
    QTest::newRow("text before the first marker is no day")
            << lines({"soren preface", M15, "x"}) << "soren" << false << false << QStringList();
    // Bars in the middle of a line close the day of the 15th, so "alpha" and "beta" do not share a
    // day. The next row checks that "beta" is not counted to another day either.
    QTest::newRow("a marker inside a line ends the day")
            << lines({M15, "alpha", "note |||| aside", "beta"}) << "alpha beta" << false << false
            << QStringList();
    QTest::newRow("the lines after a marker inside a line belong to no day")
            << lines({M15, "alpha", "note |||| aside", "beta"}) << "beta" << false << false
            << QStringList();
    // Bars at the start of a line do open a day even when no date can be read from them. It is
    // taken as the day after the one before: the 15th, then the 16th.
    QTest::newRow("an unreadable marker opens the next day")
            << lines({M15, "alpha", "|||| scribble", "beta"}) << "beta" << false << false
            << QStringList{"2024-01-16 x1 \"beta\" [beta]"};
    // When a date appears twice, the first copy stands for the day, and text found only in the
    // second copy gives no result.
    QTest::newRow("second copy of a day is not the shown day")
            << lines({M15, "one", M15, "two"}) << "two" << false << false << QStringList();
    QTest::newRow("sharp s shown whole")
            << lines({M15, "Die Straße"}) << "strasse" << false << false
            << QStringList{"2024-01-15 x1 \"Die Straße\" [Straße]"};
    QTest::newRow("combining accents shown with their letter")
            << lines({M15, "un cafe\u0301 noir"}) << "café" << false << false
            << QStringList{"2024-01-15 x1 \"un cafe\u0301 noir\" [cafe\u0301]"};
    // "aa" fits twice in "aaaa" and once in "aa", which makes 3; "a" fits 4 and 2 times, which
    // makes 6; together 9. The ranges on the first line overlap or touch and come out as one.
    QTest::newRow("every match counted, overlaps joined")
            << lines({M15, "aaaa", "aa"}) << "aa a" << false << false
            << QStringList{"2024-01-15 x9 \"aaaa\" [aaaa]"};
    // "thxrsday" has the length, the first and the last letter of the term. Comparing only the
    // ends would stop there and show the wrong line.
    QTest::newRow("first and last letters fit, the middle does not")
            << lines({M15, "the thxrsday list", "then thursday"}) << "thursday" << false << false
            << QStringList{"2024-01-15 x1 \"then thursday\" [thursday]"};
    // The match starts at 46 in its line, after "long ", 40 times "x" and a blank. The range has
    // to count from the start of that line, not from the start of the day or the file.
    QTest::newRow("a match far into a later line")
            << lines({M14, "Thursday", M15, "first line", "long " + QString(40, u'x') + " THURSDAY!"})
            << "thursday" << false << false
            << QStringList{"2024-01-14 x1 \"Thursday\" [Thursday]",
                           "2024-01-15 x1 \"long " + QString(40, u'x') + " THURSDAY!\" [THURSDAY]"};
    // "Straße" makes the folded text one character longer, so everything below it lies one further
    // on than in the text as written. The line and the range both have to allow for that.
    QTest::newRow("sharp s on a line above the match")
            << lines({M15, "Die Straße", "über die Brücke", "Brücke"}) << "brucke" << false << false
            << QStringList{"2024-01-15 x2 \"über die Brücke\" [Brücke]"};
    // The pieces come in the order of the line, not of the query, which names "brucke" first. The
    // count of 3 is one "cafe" and two "brucke".
    QTest::newRow("sharp s and combining accent before the match in its line")
            << lines({M15, "Große cafés, Brücke und Brücke"}) << "brucke cafe" << false << false
            << QStringList{"2024-01-15 x3 \"Große cafés, Brücke und Brücke\" [café|Brücke|Brücke]"};
    // An exact search compares the text as written, so the "ß" above must not shift anything here:
    // the match starts at 30, right after the dashes.
    QTest::newRow("exact case, a match far into a later line")
            << lines({M15, "Straße", QString(30, u'-') + "Brücke"}) << "Brücke" << true << false
            << QStringList{"2024-01-15 x1 \"" + QString(30, u'-') + "Brücke\" [Brücke]"};
    // A term that starts with "#" has to end where the tag ends. "#travelling" begins with the
    // same letters but is neither counted nor marked.
    QTest::newRow("whole tags only, far into a line")
            << lines({M15, QString(20, u'.') + " #travelling #travel"}) << "#travel" << false << false
            << QStringList{"2024-01-15 x1 \"" + QString(20, u'.') + " #travelling #travel\" [#travel]"};
}

void TestDiarySearch::matchesDays()
{
    QFETCH(QString, file);
    QFETCH(QString, query);
    QFETCH(bool, exactCase);
    QFETCH(bool, flaggedOnly);
    QFETCH(QStringList, expected);
    QCOMPARE(yearFileResults(file, query, exactCase, flaggedOnly), expected);
}

// Terms are looked for several places at a time; a term at any place of a
// day, up to its very end, is found once, and its range is its place.
void TestDiarySearch::findsATermAtEveryPlace()
{
    QStringList expected;
    QStringList found;
    for (const QString &term : {QStringLiteral("ab"), QStringLiteral("abc"),
                               QStringLiteral("abcdefghijk")}) {
        // Lengths from the term itself up to 40 with every possible place give 780, 741 and 465
        // cases for the three terms, 1986 in all.
        for (int length = int(term.size()); length <= 40; ++length) {
            for (int place = 0; place + term.size() <= length; ++place) {
                QString text(length, u'a');
                // The term replaces as many characters as it has, so the text keeps its length.
                // The filler is the first letter of each term, so a start seems to fit nearly
                // everywhere, yet the one "b" allows a single match.
                text.replace(place, term.size(), term);
                // The label goes into both lists, so the first pair that differs names the term,
                // the place and the length that failed.
                const QString label = QStringLiteral("%1 at %2 of %3: ").arg(term).arg(place).arg(length);
                expected << label + QStringLiteral("x1 %1+%2").arg(place).arg(term.size());
                const std::vector<DayMatch> matches = matchPreparedText(
                        prepareText(lines({M15, text}), false), parseSearchQuery(term, false, false));
                QString result = label;
                for (const DayMatch &match : matches) {
                    result += QStringLiteral("x%1").arg(match.matchCount);
                    for (const MatchRange &range : match.lineMatches)
                        result += QStringLiteral(" %1+%2").arg(range.start).arg(range.length);
                }
                found << result;
            }
        }
    }
    QCOMPARE(found, expected);
}

void TestDiarySearch::shownDayTextIsSearched()
{
    const PreparedText prepared = prepareText(lines({M14, "old words", M15, "old words"}), false);
    // Stands in for the text the file has for the 15th. The other days still come from the
    // prepared text.
    const DayOverride shown{QDate(2024, 1, 15), QStringLiteral("new words\nand Æble")};
    const SearchQuery words = parseSearchQuery(u"words", false, false);
    QCOMPARE(describeAll(matchPreparedText(prepared, words, &shown)),
             (QStringList{"2024-01-14 x1 \"old words\" [words]",
                          "2024-01-15 x1 \"new words\" [words]"}));
    QCOMPARE(describeAll(matchPreparedText(prepared, parseSearchQuery(u"aeble", false, false),
                                           &shown)),
             QStringList{"2024-01-15 x1 \"and Æble\" [Æble]"});
    // The 15th has "old words" in the file too, but the shown text replaces that text and is not
    // searched in addition to it. Only the 14th is left.
    QCOMPARE(describeAll(matchPreparedText(prepared, parseSearchQuery(u"old", false, false),
                                           &shown)),
             QStringList{"2024-01-14 x1 \"old words\" [old]"});
}

void TestDiarySearch::findsFirstMatchInShownText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    // The start counts from the beginning of the whole text, line break included: "x", the break
    // and "Met " make 6. Unlike the ranges of a DayMatch, it does not count from the line.
    QTest::newRow("folded") << "x\nMet Søren" << "soren" << 0 << 6 << 5;
    // One term is enough here, and the one that comes first in the text wins, whatever its place
    // in the query.
    QTest::newRow("earliest of the words") << "b a b" << "b a" << 0 << 0 << 1;
    // The match at 0 begins before the place to start from, so the one at 3 is returned.
    QTest::newRow("after from") << "ab ab" << "ab" << 1 << 3 << 2;
    // A start of -1 with length 0 means that nothing was found.
    QTest::newRow("none") << "abc" << "x" << 0 << -1 << 0;
}

void TestDiarySearch::findsFirstMatchInShownText()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(int, from);
    QFETCH(int, start);
    QFETCH(int, length);
    const MatchRange found = firstMatchIn(text, parseSearchQuery(query, false, false), from);
    QCOMPARE(found.start, qsizetype(start));
    QCOMPARE(found.length, qsizetype(length));
}

void TestDiarySearch::searchesYearFilesAndJumbleOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeDiaryText(dir.filePath("db2023.txt"),
                           lines({"|||| Sunday 2023-12-31", "kiwi at new year"})));
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), lines({M13, "kiwi", M14, "kiwi", M15})));
    QVERIFY(writeDiaryText(dir.filePath("jumble.txt"), lines({"kiwi list"})));
    // Names close to those of the year files and the jumble, each holding the word looked for, so
    // a name check that is too loose would add a result.
    for (const char *other : {"db2024.txt.bak", "notes.txt", "db2024.txt.conflict-20240115093000",
                              "dateFixTmp.db", "Jumble.txt"})
        QVERIFY(writeDiaryText(dir.filePath(other), lines({M15, "kiwi elsewhere"})));
    QVERIFY(QDir(dir.path()).mkdir("Backup"));
    // The name is that of a proper year file, but the search stays in the folder itself and does
    // not enter folders below it.
    QVERIFY(writeDiaryText(dir.filePath("Backup/db2024.txt"), lines({M15, "kiwi backup"})));

    DiarySearcher searcher;
    const std::vector<DayMatch> found =
            searcher.search({folderAt(dir.path()), parseSearchQuery(u"KIWI", false, false), {}});
    // The jumble comes first, then the days from newest to oldest, within a file as well as from
    // one file to the next.
    QCOMPARE(describeAll(found), (QStringList{"jumble x1 \"kiwi list\" [kiwi]",
                                              "2024-01-14 x1 \"kiwi\" [kiwi]",
                                              "2024-01-13 x1 \"kiwi\" [kiwi]",
                                              "2023-12-31 x1 \"kiwi at new year\" [kiwi]"}));
    QCOMPARE(QFileInfo(found.at(1).path).fileName(), QStringLiteral("db2024.txt"));
}

void TestDiarySearch::unreadableFileIsListedOnce_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // The length is given because the bytes contain a zero, at which a plain C string would end.
    // After the UTF-16 byte order mark come "k" in two bytes and then a single byte that is half
    // of the next character.
    QTest::newRow("half a character") << QByteArray("\xFF\xFEk\0i", 5)
                                      << "the file ends in the middle of a character";
    // There is no byte order mark, and in UTF-8 the byte E9 has to be followed by two continuation
    // bytes, which "t" is not.
    QTest::newRow("neither UTF-16 nor UTF-8") << QByteArray("kiwi \xE9t\xE9")
                                              << "neither UTF-16 nor UTF-8 text";
}

void TestDiarySearch::unreadableFileIsListedOnce()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(writeBytes(dir.filePath("db2023.txt"), bytes));
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), lines({M15, "kiwi"})));
    DiarySearcher searcher;
    const std::vector<DayMatch> found =
            searcher.search({folderAt(dir.path()), parseSearchQuery(u"kiwi", false, false), {}});
    // The broken file gives one entry, placed before the days, and does not keep the other file
    // from being searched.
    QCOMPARE(describeAll(found),
             (QStringList{"error db2023.txt", "2024-01-15 x1 \"kiwi\" [kiwi]"}));
    QVERIFY2(found.front().error.contains(reason), qPrintable(found.front().error));
    QVERIFY2(found.front().error.contains(QDir::toNativeSeparators(dir.filePath("db2023.txt"))),
             qPrintable(found.front().error));
}

void TestDiarySearch::searchOnlyReads()
{
    QTemporaryDir dir;
    // Days out of order and a missing day: the date fix would rewrite this.
    const QByteArray before = utf16WithBom(lines({M15, "kiwi", M13, "kiwi"}));
    QVERIFY(writeBytes(dir.filePath("db2024.txt"), before));
    const QFileInfo info(dir.filePath("db2024.txt"));
    const QDateTime modified = info.lastModified();
    DiarySearcher searcher;
    // The shown day, the 20th, has no marker in the file. Its text contains the word but gives no
    // result, so the two found are the 15th and the 13th.
    const std::vector<DayMatch> found = searcher.search(
            {folderAt(dir.path()), parseSearchQuery(u"kiwi", false, false),
             {ShownText::Kind::Day, QDate(2024, 1, 20), {}, QStringLiteral("kiwi")}});
    QCOMPARE(found.size(), size_t(2));
    // Hidden entries and folders are listed too, so a temporary or lock file left behind by the
    // search would show.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"db2024.txt"});
    QCOMPARE(readBytes(dir.filePath("db2024.txt")), before);
    // Writing the same bytes again would pass the comparison above but change the time. A new
    // QFileInfo is used because an existing one may answer from what it has stored.
    QCOMPARE(QFileInfo(dir.filePath("db2024.txt")).lastModified(), modified);
}

void TestDiarySearch::shownWholeFileIsSearched()
{
    QTemporaryDir dir;
    QVERIFY(writeDiaryText(dir.filePath("jumble.txt"), lines({"saved words"})));
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), lines({M15, "saved words"})));
    DiarySearcher searcher;
    for (const char *name : {"jumble.txt", "db2024.txt"}) {
        const ShownText shown{ShownText::Kind::WholeFile, {}, dir.filePath(name),
                              lines({M15, "typed words"})};
        const std::vector<DayMatch> found =
                searcher.search({folderAt(dir.path()), parseSearchQuery(u"words", false, false), shown});
        // One result comes from the shown text and one from the other file as saved. The saved
        // text of the shown file must not turn up as well.
        QCOMPARE(found.size(), size_t(2));
        // The jumble is listed before the days, so the typed text is the first result when the
        // jumble is shown and the second when the year file is.
        const DayMatch &typed = std::string(name) == "jumble.txt" ? found[0] : found[1];
        QCOMPARE(typed.line, QStringLiteral("typed words"));
        QCOMPARE(typed.jumble, std::string(name) == "jumble.txt");
    }
}

void TestDiarySearch::keepsTextsWhileFilesAreUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("db2024.txt");
    QVERIFY(writeDiaryText(path, lines({M15, "first kiwi"})));
    fileio::resetFaults();
    DiarySearcher searcher;
    const SearchRequest kiwi{folderAt(dir.path()), parseSearchQuery(u"kiwi", false, false), {}};
    QCOMPARE(describeAll(searcher.search(kiwi)), QStringList{"2024-01-15 x1 \"first kiwi\" [kiwi]"});
    QVERIFY(searcher.keptBytes() > 0);

    // Kept: a failing read would show, a look at the file's identity does not.
    const int steps = fileio::stepsTaken();
    // The fault is set a little past the steps taken so far, which leaves room for the look at the
    // file. From there on it persists, so reading the text again would turn the result into an
    // error.
    fileio::injectFault(steps + 2, EIO, fileio::FaultMode::Persistent);
    QCOMPARE(describeAll(searcher.search(kiwi)), QStringList{"2024-01-15 x1 \"first kiwi\" [kiwi]"});
    // The fault has to be gone before the last part, where the search must really read the file
    // from disk.
    fileio::resetFaults();

    // Same size, new words: the identity tells.
    QVERIFY(writeDiaryText(path, lines({M15, "other kiwi"})));
    // "first" and "other" both have 5 letters, so a check of the file size alone would bring back
    // the old text.
    QCOMPARE(describeAll(searcher.search(kiwi)), QStringList{"2024-01-15 x1 \"other kiwi\" [kiwi]"});
}

void TestDiarySearch::keptTextsStayWithinTheBound()
{
    QTemporaryDir dir;
    QString day = QStringLiteral("kiwi ");
    day = day.repeated(2000);
    for (int year = 2020; year <= 2024; ++year)
        QVERIFY(writeDiaryText(dir.filePath(QStringLiteral("db%1.txt").arg(year)),
                               lines({QStringLiteral("|||| Monday %1-06-01").arg(year), day})));
    const qint64 oneFile = prepareText(lines({M15, day}), false).bytes();
    // The bound is two and a half times one file, so the texts of all five years can't be kept
    // together and the searcher has to do without some of them.
    DiarySearcher searcher(oneFile * 5 / 2);
    const SearchRequest kiwi{folderAt(dir.path()), parseSearchQuery(u"kiwi", false, false), {}};
    // The second round starts with only part of the texts kept. It must still find all five days
    // and stay within the bound.
    for (int round = 0; round < 2; ++round) {
        QCOMPARE(searcher.search(kiwi).size(), size_t(5));
        QVERIFY2(searcher.keptBytes() <= searcher.memoryBound(),
                 qPrintable(QString::number(searcher.keptBytes())));
        // Keeping nothing at all would satisfy the bound as well, so at least the size of one text
        // has to be there.
        QVERIFY(searcher.keptBytes() >= oneFile);
    }
}

// The window hands the search its cache of year texts: one bound for both,
// and a save through it makes the search read the file anew.
void TestDiarySearch::keepsTextsInTheCacheItIsHanded()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("db2024.txt");
    QVERIFY(writeDiaryText(path, lines({M15, "first kiwi"})));
    // The test and the searcher share this cache, which lets the test see what a search leaves in
    // it.
    const auto texts = std::make_shared<YearTextCache>();
    DiarySearcher searcher(texts);
    const SearchRequest kiwi{folderAt(dir.path()), parseSearchQuery(u"kiwi", false, false), {}};
    QCOMPARE(describeAll(searcher.search(kiwi)),
             QStringList{"2024-01-15 x1 \"first kiwi\" [kiwi]"});
    QVERIFY(texts->preparedOf(path));
    QVERIFY(texts->keptBytes() > 0);
    // The searcher gives the numbers of the shared cache as its own; there is no second store
    // beside it with a bound of its own.
    QCOMPARE(searcher.keptBytes(), texts->keptBytes());
    QCOMPARE(searcher.memoryBound(), texts->byteBound());

    QString error;
    QVERIFY2(saveDay(texts.get(), dir.path(), QDate(2024, 1, 15), QString(),
                     QStringLiteral("other kiwi"), &error),
             qPrintable(error));
    // The save itself drops the prepared text, before any search has looked at the file again. The
    // search below then has to read the new words.
    QVERIFY(!texts->preparedOf(path));
    QCOMPARE(describeAll(searcher.search(kiwi)),
             QStringList{"2024-01-15 x1 \"other kiwi\" [kiwi]"});
}

void TestDiarySearch::bigFilesAreSearchedWhole()
{
    // Big files are read into memory of their own with room for the folded
    // text; a text that folds longer than that room still ends up whole.
    QTemporaryDir dir;
    QStringList days;
    // 2024 has 366 days of 1700 characters each, about 622,000 in all, and two bytes for each
    // bring the file over the million bytes checked below.
    for (QDate date(2024, 1, 1); date.year() == 2024; date = date.addDays(1))
        days << dateMarker(date) << QStringLiteral("An ordinary day. ").repeated(100);
    // Added after the last day, so it belongs to 31 December. It is found only if the file is
    // searched to its very end.
    days << QStringLiteral("Søren at the end");
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), lines(days)));
    // 400,000 times "ß" folds to 800,000 characters, so the folded text is about twice as long as
    // the text read. The line after it shows whether the end is still there.
    QVERIFY(writeDiaryText(dir.filePath("db2023.txt"),
                           lines({"|||| Monday 2023-06-05", QString(400000, u'ß'), "kiwi soren"})));
    QVERIFY(QFileInfo(dir.filePath("db2024.txt")).size() > 1000000);
    DiarySearcher searcher;
    QCOMPARE(describeAll(searcher.search({folderAt(dir.path()), parseSearchQuery(u"SOREN", false, false), {}})),
             (QStringList{"2024-12-31 x1 \"Søren at the end\" [Søren]",
                          "2023-06-05 x1 \"kiwi soren\" [soren]"}));
    const std::vector<DayMatch> sharp =
            searcher.search({folderAt(dir.path()), parseSearchQuery(u"ssss kiwi", false, false), {}});
    QCOMPARE(sharp.size(), size_t(1));
    // The 800,000 folded "s" hold "ssss" 200,000 times without overlap, and "kiwi" adds one. A
    // text cut short would give a smaller count.
    QCOMPARE(sharp.front().matchCount, 200000 + 1);
}

void TestDiarySearch::reportsEachFileWhenDone()
{
    QTemporaryDir dir;
    for (int year = 2020; year <= 2024; ++year)
        QVERIFY(writeDiaryText(dir.filePath(QStringLiteral("db%1.txt").arg(year)),
                               lines({QStringLiteral("|||| Monday %1-06-01").arg(year), "kiwi"})));
    QVERIFY(writeDiaryText(dir.filePath("db2019.txt"), lines({"|||| Saturday 2019-06-01", "no"})));
    DiarySearcher searcher;
    QStringList reported;
    // The callback receives the results of a file once that file is done, while the return value
    // holds all of them together. Both lists are sorted before they are compared, so the order of
    // the reports does not matter here.
    const std::vector<DayMatch> all = searcher.search(
            {folderAt(dir.path()), parseSearchQuery(u"kiwi", false, false), {}}, nullptr,
            [&](std::vector<DayMatch> results) { reported += describeAll(results); });
    reported.sort();
    QStringList listed = describeAll(all);
    listed.sort();
    QCOMPARE(reported, listed);
    // Two empty lists would be equal too, so the number is checked as well: five years with the
    // word, and none from 2019.
    QCOMPARE(all.size(), size_t(5));

    const std::atomic<bool> cancelled{true};
    // The flag is set before the search begins, so nothing may be returned or reported. QFAIL only
    // leaves the lambda, but the failure is recorded for the test all the same.
    QVERIFY(searcher.search({folderAt(dir.path()), parseSearchQuery(u"kiwi", false, false), {}}, &cancelled,
                            [&](std::vector<DayMatch>) { QFAIL("reported after cancel"); })
                    .empty());
}

// Runs the slots with a core application and no GUI. The .moc file has to be included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDiarySearch)
#include "tst_diary_search.moc"
