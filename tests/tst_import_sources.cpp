// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_import.h"
#include "import_fixture.h"
#include "import_sources.h"

#include <QTemporaryDir>
#include <QTest>

// The RedNotebook and Journey readers, from fixtures written here from the
// formats' descriptions, and Journey's HTML made plain.

Q_DECLARE_METATYPE(SourceFiles)

namespace {

// A Journey entry: milliseconds since 1970, its zone, type, text and tags
// (a JSON list, as written).
QByteArray journeyEntry(qint64 written, const QString &zone, const QString &type,
                        const QString &text, const QString &tags = QStringLiteral("[]"))
{
    // The first arg() fills both places marked %1, so the id and the time come from the same
    // number. The second fills the other four in one pass, so a percent sign in the text isn't
    // taken for a marker. Nothing is escaped: the text must already be valid inside a JSON string,
    // and the tags go in unquoted because they are a list.
    return QStringLiteral(R"({"id": "%1-x", "date_journal": %1, "timezone": "%2", )"
                          R"("type": "%3", "text": "%4", "tags": %5, "favourite": false})")
            .arg(written)
            .arg(zone, type, text, tags)
            .toUtf8();
}

// 2024-01-15 23:30 UTC.
constexpr qint64 lateOn15th = 1705361400000;

// A Day One export of one entry.
QByteArray dayOneEntry(const QString &created, const QString &zone, const QString &text)
{
    // The time is given in UTC, with the zone beside it as a separate field. As above, the text
    // goes in unescaped and must be valid inside a JSON string.
    return QStringLiteral(R"({"metadata": {"version": "1.0"}, "entries": [{"uuid": "X", )"
                          R"("creationDate": "%1", "timeZone": "%2", "text": "%3"}]})")
            .arg(created, zone, text)
            .toUtf8();
}

// A year file of this program's, holding 15 January 2024's text.
QByteArray yearFile(const QString &text)
{
    // The date is fixed, so a test that needs another day writes out its own bytes. The line ends
    // are CR LF and the bytes are UTF-8.
    return QStringLiteral("|||| Monday 2024-01-15\r\n%1\r\n").arg(text).toUtf8();
}

} // namespace

// The readers' tests share one pattern: write a source from the row, read it with
// readImportSource(), then compare two texts. summaryOf() gives a line for each entry, with the
// date, the time if there is one, and the text with "|" for its line breaks. problemsOf() gives
// what was reported, and is empty when nothing was.
class TestImportSources : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and, where a test has rows, before each row.
    void init();

    void readsRedNotebook_data();
    void readsRedNotebook();
    void readsRedNotebookBackup_data();
    void readsRedNotebookBackup();
    void readsJourney_data();
    void readsJourney();
    void makesHtmlPlain_data();
    void makesHtmlPlain();
    void tagsComeInOnce_data();
    void tagsComeInOnce();
    void refusesWhatWouldGrowWithoutBound_data();
    void refusesWhatWouldGrowWithoutBound();
    void datesOutsideTheYearsAreNamed_data();
    void datesOutsideTheYearsAreNamed();
    void linksOutOfTheSourceAreLeftOut_data();
    void linksOutOfTheSourceAreLeftOut();

private:
    // The folder of the current row. Nothing in it is carried over to the next one.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestImportSources::init()
{
    // Assigning the new folder destroys the old one, which removes its files. Rows can therefore
    // reuse names such as "rednotebook" without finding leftovers.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestImportSources::readsRedNotebook_data()
{
    QTest::addColumn<SourceFiles>("files");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("problem"); // in the problems, or none
    // Months come out in order of date although December is written second here, while the days of
    // a month keep the order of the file, the 15th before the 3rd.
    QTest::newRow("several days and months")
            << SourceFiles{{"data/2024-01.txt", "15: {text: First}\n3: {text: Earlier}\n"},
                           {"data/2023-12.txt", "31: {text: 'Old year'}\n"}}
            << QStringList{"2023-12-31 Old year", "2024-01-15 First", "2024-01-03 Earlier"}
            << QString();
    // A doubled backslash in the C++ text reaches YAML as an escaped line break. The literal block
    // keeps its last line break, so that entry ends in "|". In single quotes, two quotes stand for
    // one and an empty line folds to a single break. 29 February is valid because 2024 is a leap
    // year.
    QTest::newRow("multi-line text: quoted, literal block, folded lines")
            << SourceFiles{{"data/2024-02.txt",
                            "1: {text: \"One\\nTwo\"}\n"
                            "2:\n  text: |\n    Line one\n    Line two\n"
                            "29:\n  text: 'a ''quoted''\n\n    word'\n"}}
            << QStringList{"2024-02-01 One|Two", "2024-02-02 Line one|Line two|",
                           "2024-02-29 a 'quoted'|word"}
            << QString();
    // A key with null is a tag of the day, and so are the names under Tags. Any other key becomes
    // a line with its values joined by commas, whether they come as a map, a list or a single
    // word. Spaces in a tag turn into hyphens, as in #long-weekend. With an empty text, no empty
    // line is put in front.
    QTest::newRow("categories as lines of the day, tags as #tags")
            << SourceFiles{{"data/2024-03.txt",
                            "4: {text: Walk, Tags: {park: null}}\n"
                            "5: {sick: null, text: ''}\n"
                            "6: {Mood: {tired: null}, text: ''}\n"
                            "7:\n"
                            "  Books:\n    Der Zauberberg: null\n    Война и мир: null\n"
                            "  Party:\n    Bleigießen: null\n"
                            "  Work:\n    Code review: null\n    'Meeting with Ann': null\n"
                            "  text: Busy day\n"
                            "  long weekend: null\n"
                            "  vacation: null\n"
                            "8: {Done: [a, b], Seen: film}\n"}}
            << QStringList{"2024-03-04 Walk||#park", "2024-03-05 #sick", "2024-03-06 Mood: tired",
                           "2024-03-07 Busy day||Books: Der Zauberberg, Война и мир|"
                           "Party: Bleigießen|Work: Code review, Meeting with Ann||"
                           "#long-weekend #vacation",
                           "2024-03-08 Done: a, b|Seen: film"}
            << QString();
    // Headings, italics and numbered lists are rewritten, while bold is the same in both. The
    // double slash inside the address must not be read as italics, and nothing inside the fenced
    // block is changed. A picture becomes an image, another file a link. Underlining and striking
    // out stay as written.
    QTest::newRow("txt2tags markup as Markdown")
            << SourceFiles{{"data/2024-10.txt",
                            "1:\n  text: |-\n    = Trip =\n    == Day one ==\n"
                            "    **bold**, //italic// and https://example.org//x\n"
                            "    - a list\n    + first\n    [\"\"/home/me/photo\"\".jpg]\n"
                            "    [\"\"/home/me/ticket\"\".pdf]\n    [Example https://example.org]\n"
                            "    __underlined__ --struck--\n    ```\n    //kept//\n    ```\n"}}
            << QStringList{"2024-10-01 # Trip|## Day one|**bold**, *italic* and "
                           "https://example.org//x|- a list|1. first|![](/home/me/photo.jpg)|"
                           "[/home/me/ticket.pdf](/home/me/ticket.pdf)|"
                           "[Example](https://example.org)|__underlined__ --struck--|```|"
                           "//kept//|```"}
            << QString();
    // April has 30 days, so only the 31st is lost and the 30th of the same file is kept.
    QTest::newRow("a day the month does not have, reported; the rest read")
            << SourceFiles{{"data/2024-04.txt", "30: {text: Last}\n31: {text: Never}\n"}}
            << QStringList{"2024-04-30 Last"}
            << "data/2024-04.txt\": \"31\" is not a day of 2024-04; left out";
    // A syntax error costs the whole file, but not the month after it. The expected text stops at
    // "(line" and so leaves the position open.
    QTest::newRow("bad YAML, reported with the file; the other month read")
            << SourceFiles{{"data/2024-05.txt", "1: {text: [unclosed\n"},
                           {"data/2024-06.txt", "1: {text: June}\n"}}
            << QStringList{"2024-06-01 June"} << "data/2024-05.txt\": not valid YAML (line";
    QTest::newRow("YAML of another shape")
            << SourceFiles{{"data/2024-07.txt", "- a list\n"}, {"data/2024-08.txt", "1: {text: Aug}"}}
            << QStringList{"2024-08-01 Aug"} << "not a mapping of days";
    // The name has the form of a month file, so it is reported and not silently passed over.
    QTest::newRow("a file named for no month")
            << SourceFiles{{"data/2024-13.txt", "1: {text: x}\n"}, {"data/2024-09.txt", "1: {text: Sep}"}}
            << QStringList{"2024-09-01 Sep"} << "2024-13 is not a month";
}

void TestImportSources::readsRedNotebook()
{
    QFETCH(SourceFiles, files);
    QFETCH(QStringList, entries);
    QFETCH(QString, problem);
    const QString path = dir->filePath(QStringLiteral("rednotebook"));
    QVERIFY(writeSourceFiles(path, files));
    QString reason;
    // Also holds for the rows with a broken month: the layout alone must be enough to recognise
    // the format. An empty optional fails this comparison just as a wrong format does.
    QCOMPARE(guessImportFormat(path, &reason), std::optional(ImportFormat::RedNotebook));
    const ImportSource source = readImportSource(path, ImportFormat::RedNotebook);
    QCOMPARE(summaryOf(source), entries);
    // An empty problem means that nothing at all may be reported. Otherwise a part of the message
    // is enough, because the full one can hold the path of the temporary folder, which differs
    // from run to run.
    if (problem.isEmpty())
        QCOMPARE(problemsOf(source), QString());
    else
        QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source)));
}

void TestImportSources::readsRedNotebookBackup_data()
{
    QTest::addColumn<SourceFiles>("members");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("problem"); // in the problems, or none
    // data/other.txt is not named like a month, so it is skipped without a report; this row
    // expects no problem.
    QTest::newRow("month files in data/")
            << SourceFiles{{"data/2024-01.txt", "15: {text: First, Tags: {zip: null}}\n"},
                           {"data/2023-12.txt", "31: {text: Old}\n"},
                           {"data/other.txt", "not a month"}}
            << QStringList{"2023-12-31 Old", "2024-01-15 First||#zip"} << QString();
    // The data folder need not be at the top of the archive.
    QTest::newRow("under the folder the backup was made in")
            << SourceFiles{{"RedNotebook-Backup/data/2024-02.txt", "2: {text: Feb}\n"}}
            << QStringList{"2024-02-02 Feb"} << QString();
    // The member has a proper month name and valid content, so its entry would appear in the list
    // if the path were not checked.
    QTest::newRow("a member outside the archive's folder is left out")
            << SourceFiles{{"../data/2024-03.txt", "3: {text: Never}\n"},
                           {"data/2024-04.txt", "4: {text: Apr}\n"}}
            << QStringList{"2024-04-04 Apr"} << "lies outside the archive's folder";
    QTest::newRow("a member at an absolute path is left out")
            << SourceFiles{{"/data/2024-03.txt", "3: {text: Never}\n"},
                           {"data/2024-04.txt", "4: {text: Apr}\n"}}
            << QStringList{"2024-04-04 Apr"} << "lies outside the archive's folder";
    QTest::newRow("a month named for no month")
            << SourceFiles{{"data/2024-13.txt", "3: {text: Never}\n"},
                           {"data/2024-04.txt", "4: {text: Apr}\n"}}
            << QStringList{"2024-04-04 Apr"} << "data/2024-13.txt\": 2024-13 is not a month";
    // The text alone has 300 bytes, above the limit of 256 that the test sets. The month beside it
    // is small and is still read.
    QTest::newRow("a month over the size limit")
            << SourceFiles{{"data/2024-05.txt", "5: {text: " + QByteArray(300, 'x') + "}\n"},
                           {"data/2024-04.txt", "4: {text: Apr}\n"}}
            << QStringList{"2024-04-04 Apr"} << "larger than 256 bytes";
}

void TestImportSources::readsRedNotebookBackup()
{
    QFETCH(SourceFiles, members);
    QFETCH(QStringList, entries);
    QFETCH(QString, problem);
    const QString path = dir->filePath(QStringLiteral("backup.zip"));
    QVERIFY(writeZip(path, members));
    QString reason;
    QCOMPARE(guessImportFormat(path, &reason), std::optional(ImportFormat::RedNotebook));
    ImportLimits limits;
    // Lowered so that a short fixture can pass the limit. The members of the other rows stay well
    // below 256 bytes.
    limits.largestFile = 256;
    const ImportSource source = readImportSource(path, ImportFormat::RedNotebook, limits);
    QCOMPARE(summaryOf(source), entries);
    if (problem.isEmpty())
        QCOMPARE(problemsOf(source), QString());
    else
        QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source)));
}

void TestImportSources::readsJourney_data()
{
    QTest::addColumn<SourceFiles>("members");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("problem");
    // One instant, 23:30 UTC, in three zones: Berlin is an hour ahead in winter and lands on the
    // 16th at 00:30, New York is five hours behind at 18:30, and a zone that doesn't exist falls
    // back to UTC. As the instants are equal, the entries follow the order of the files and not
    // their local times.
    QTest::newRow("the local day and time of the entry's zone")
            << SourceFiles{{"a.json", journeyEntry(lateOn15th, "Europe/Berlin", "markdown", "Late")},
                           {"b.json", journeyEntry(lateOn15th, "America/New_York", "markdown", "Evening")},
                           {"c.json", journeyEntry(lateOn15th, "Mars/Olympus", "markdown", "Far")}}
            << QStringList{"2024-01-16 00:30 Late", "2024-01-15 18:30 Evening",
                           "2024-01-15 23:30 Far"}
            << QString();
    // 60000 milliseconds are one minute, so the entry stored first in the archive is the later one
    // and must come second.
    QTest::newRow("in the order written, whatever the archive's order")
            << SourceFiles{{"1.json", journeyEntry(lateOn15th + 60000, "UTC", "", "second")},
                           {"2.json", journeyEntry(lateOn15th, "UTC", "", "first")}}
            << QStringList{"2024-01-15 23:30 first", "2024-01-15 23:31 second"} << QString();
    // The type "html" has the text converted. The photo's bytes are no JSON, yet they cause no
    // report, since the file is not taken for an entry.
    QTest::newRow("HTML made plain, tags as words, photos left behind")
            << SourceFiles{{"e.json", journeyEntry(lateOn15th, "UTC", "html",
                                                   "<p>Fish &amp; chips</p><p>a<br>b</p>",
                                                   R"(["food", "by the sea"])")},
                           {"photo.jpg", "\xFF\xD8 not read"}}
            << QStringList{"2024-01-15 23:30 Fish & chips|a|b||#food #by-the-sea"} << QString();
    // The JSON is valid, but the time is a word where a number is needed. This is reported
    // differently from the next row, where the closing brace is missing.
    QTest::newRow("an entry of another shape, reported; the rest read")
            << SourceFiles{{"a.json", journeyEntry(lateOn15th, "UTC", "", "kept")},
                           {"b.json", R"({"date_journal": "yesterday"})"}}
            << QStringList{"2024-01-15 23:30 kept"} << "b.json\": JSON of an unknown shape";
    QTest::newRow("JSON cut short")
            << SourceFiles{{"a.json", journeyEntry(lateOn15th, "UTC", "", "kept")},
                           {"b.json", R"({"date_journal": 1)"}}
            << QStringList{"2024-01-15 23:30 kept"} << "b.json\": not valid JSON";
}

void TestImportSources::readsJourney()
{
    QFETCH(SourceFiles, members);
    QFETCH(QStringList, entries);
    QFETCH(QString, problem);
    const QString path = dir->filePath(QStringLiteral("journey.zip"));
    QVERIFY(writeZip(path, members));
    QString reason;
    // The archive must be recognised as Journey's even where one of its two entries can't be read.
    QCOMPARE(guessImportFormat(path, &reason), std::optional(ImportFormat::Journey));
    const ImportSource source = readImportSource(path, ImportFormat::Journey);
    QCOMPARE(summaryOf(source), entries);
    if (problem.isEmpty())
        QCOMPARE(problemsOf(source), QString());
    else
        QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source)));
}

void TestImportSources::makesHtmlPlain_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // A line break goes between blocks and not after the last one, so the text has no empty line
    // at its end.
    QTest::newRow("paragraphs and breaks end lines")
            << "<p>One</p><p>Two<br/>Three</p>" << "One\nTwo\nThree";
    // Space at the edges of a paragraph goes away entirely, and the line break between the two
    // paragraphs adds nothing to the one they already make.
    QTest::newRow("white space of the source is one space")
            << "<p>\n  a\n  b  </p>\n<p>c</p>" << "a b\nc";
    // The ">" inside the quoted attribute must not end the tag, or the rest of the attribute would
    // show up in the text.
    QTest::newRow("inline tags dropped, attributes too")
            << "<p><b>bold</b> and <a href=\"x>y\">link</a></p>" << "bold and link";
    // Decimal and hexadecimal numbers are both read. &nbsp; gives the no-break space U+00A0 and
    // not an ordinary one. A name that isn't known and a bare ampersand stay as written.
    QTest::newRow("named and numbered references")
            << "&lt;tag&gt; &quot;q&quot; &apos;&#39;&#x263A;&nbsp;x &unknown; a&b"
            << QStringLiteral("<tag> \"q\" ''\u263A\u00A0x &unknown; a&b");
    // References are turned into characters once, and the result is not read again as markup.
    QTest::newRow("escaped markup stays text") << "&lt;p&gt;not a tag&lt;/p&gt;" << "<p>not a tag</p>";
    QTest::newRow("lists and headings on lines of their own")
            << "<h1>Title</h1><ul><li>one</li><li>two</li></ul>" << "Title\n- one\n- two";
    // The script holds a "<" that starts no tag, so its content has to be skipped as a whole up to
    // the closing tag.
    QTest::newRow("script and style left out")
            << "<style>p{}</style><p>seen</p><script>x<y</script>" << "seen";
    // The break and the end of its paragraph together make one empty line and not two.
    QTest::newRow("an empty paragraph keeps an empty line")
            << "<p>a</p><p><br></p><p>b</p>" << "a\n\nb";
    // Looking for a semicolon from each of the 100000 ampersands to the end would take time that
    // grows with the square of the length. After them, &lt; is still replaced, while "&#59x;"
    // stays because the x makes it no number.
    QTest::newRow("ampersands without semicolons, and a reference after them")
            << QString(100000, QLatin1Char('&')) + "&lt;&#59x;"
            << QString(100000, QLatin1Char('&')) + "<&#59x;";
}

void TestImportSources::makesHtmlPlain()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    // Calls the converter directly, so these rows write no files.
    QCOMPARE(importing::plainTextOfHtml(html), text);
}

void TestImportSources::tagsComeInOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("withTags");
    // "walk" and "WALK" match the #Walk in the text whatever their case. "#rain" and "Rain" are
    // one tag, added once in the spelling that came first; the plain word Rain in the text doesn't
    // count as a tag.
    QTest::newRow("a tag the text holds, in any case, and twice in the list")
            << "Rain #Walk" << QStringList{"walk", "WALK", "#rain", "Rain"} << "Rain #Walk\n\n#rain";
    // The full stop after @home ends the word, so both tags are found and the text stays as it is.
    QTest::newRow("jrnl's @tag standing in the text as a word")
            << "Meeting @work, then @home." << QStringList{"@work", "@home"}
            << "Meeting @work, then @home.";
    // "@work" only begins @workshop, and "@b" stands in the middle of an address. Neither counts
    // as present, and both are added with # as their mark.
    QTest::newRow("an @tag that is only part of a longer word is added")
            << "At the @workshop, mail a@b" << QStringList{"@work", "@b"}
            << "At the @workshop, mail a@b\n\n#work #b";
    // All leading marks are removed and a single # is put in front. A tag made of marks alone has
    // no name left and is dropped. As the text is empty, no empty line comes before the tag.
    QTest::newRow("marks before a tag's name")
            << "" << QStringList{"##@@deep", QString(2000, QLatin1Char('#'))} << "#deep";
    QStringList many;
    QStringList words;
    // Makes 40000 tags of which 20000 are kept, since "TAG7" repeats "tag7". Searching a list of
    // earlier tags for each one would make this row very slow.
    for (int i = 0; i < 20000; ++i) {
        many << QStringLiteral("tag%1").arg(i) << QStringLiteral("TAG%1").arg(i);
        words << QStringLiteral("#tag%1").arg(i);
    }
    QTest::newRow("twenty thousand tags, each in two cases") << "x" << many
                                                             << "x\n\n" + words.join(' ');
}

void TestImportSources::tagsComeInOnce()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tags);
    QFETCH(QString, withTags);
    QCOMPARE(importing::withTags(text, tags, false), withTags);
}

// A small file never becomes a large import: YAML aliases that repeat a long
// text or a map of many keys are refused with the file's name, and a key
// that is no day is named shortened.
void TestImportSources::refusesWhatWouldGrowWithoutBound_data()
{
    QTest::addColumn<QByteArray>("month");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("problem");
    // Used as a long value, and in the last row as a long key.
    const QByteArray text(20000, 'x');
    QByteArray aliasesOfText = "1: {text: &a \"" + text + "\"}\n";
    // A file of about 21 KB would unfold to two million characters. The expected count is 0: the
    // month is refused as a whole, not only the repeated days.
    for (int i = 0; i < 100; ++i)
        aliasesOfText += "1: {text: *a}\n";
    QTest::newRow("aliases of one long text") << aliasesOfText << 0
                                              << "data/2024-01.txt\": its YAML aliases";
    QByteArray manyKeys = "1: &m {text: words";
    for (int i = 0; i < 4000; ++i)
        manyKeys += ", k" + QByteArray::number(i) + ": 1";
    manyKeys += "}\n";
    // Here the values are short and the number of keys is what grows: 200 aliases of a map with
    // 4001 keys would make some 800000 keys.
    for (int i = 0; i < 200; ++i)
        manyKeys += "2: *m\n";
    QTest::newRow("aliases of a map of many keys") << manyKeys << 0
                                                   << "data/2024-01.txt\": its YAML aliases";
    // Each level holds ten copies of the one above it: a has 10 values, b has 100, and j would
    // have ten thousand million, from less than a kilobyte of YAML.
    QTest::newRow("aliases of a billion laughs")
            << QByteArray("a: &a [x, x, x, x, x, x, x, x, x, x]\n"
                          "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
                          "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
                          "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
                          "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\n"
                          "f: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
                          "g: &g [*f, *f, *f, *f, *f, *f, *f, *f, *f, *f]\n"
                          "h: &h [*g, *g, *g, *g, *g, *g, *g, *g, *g, *g]\n"
                          "i: &i [*h, *h, *h, *h, *h, *h, *h, *h, *h, *h]\n"
                          "j: &j [*i, *i, *i, *i, *i, *i, *i, *i, *i, *i]\n")
            << 0 << "data/2024-01.txt\": its YAML aliases";
    // The list has 100001 values and no alias, so it gets past the rule on aliases and meets the
    // limit on the number of values.
    QByteArray manyValues = "1: {text: words, list: [a";
    for (int i = 0; i < 100000; ++i)
        manyValues += ",a";
    manyValues += "]}\n";
    QTest::newRow("more values than a month of days has") << manyValues << 0
            << "data/2024-01.txt\": it holds more than 100000 YAML values";
    // The counterpart to the refusals: aliases are not forbidden as such. Three days sharing 20000
    // characters make 60000, which is accepted without a report.
    QTest::newRow("a few aliases, as a writer may share a day's content")
            << QByteArray("1: &d {text: \"" + text + "\"}\n2: *d\n3: *d\n") << 3 << QString();
    // The "? " is needed because YAML limits a key written in the short form to 1024 characters.
    // The message shows 39 characters and an ellipsis instead of all 20000, and the first day is
    // still read.
    QTest::newRow("a long key that is no day")
            << QByteArray("1: {text: kept}\n? " + text + "\n: {text: x}\n") << 1
            << QStringLiteral("\"%1\u2026\" is not a day of 2024-01").arg(QString(39, 'x'));
}

void TestImportSources::refusesWhatWouldGrowWithoutBound()
{
    QFETCH(QByteArray, month);
    QFETCH(int, entries);
    QFETCH(QString, problem);
    const QString path = dir->filePath(QStringLiteral("rednotebook"));
    QVERIFY(writeSourceFiles(path, {{"data/2024-01.txt", month}}));
    const ImportSource source = readImportSource(path, ImportFormat::RedNotebook);
    QCOMPARE(int(source.entries.size()), entries);
    if (problem.isEmpty()) {
        QCOMPARE(problemsOf(source), QString());
        return;
    }
    QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source).left(300)));
    // The reported text itself has to be short, so no row may get its long input into a message.
    // The failure output is cut to 300 characters for the same reason.
    QVERIFY2(problemsOf(source).size() < 300, qPrintable(problemsOf(source).left(300)));
}

// An entry whose time lies outside the years a diary holds is left out with
// its file and its time named; no number beyond the range of a 64-bit count
// is converted to one.
void TestImportSources::datesOutsideTheYearsAreNamed_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("problem");
    // Puts the digits in as written, so a number such as 1e300 reaches the reader in the form a
    // file could hold.
    const auto journeyAt = [](const char *milliseconds) {
        return QByteArray(R"({"date_journal": )") + milliseconds + R"(, "text": "far"})";
    };
    QTest::newRow("Journey: beyond a 64-bit count") << "journey" << journeyAt("1e300")
            << "bad.json\": \"date_journal\" 1e+300 is no time in the years 1 to 9999; left out";
    // The lowest 64-bit integer is about -9.22e18, so this value lies just below it.
    QTest::newRow("Journey: before a 64-bit count") << "journey" << journeyAt("-9.3e18")
            << "bad.json\": \"date_journal\" -9.3e+18 is no time in the years 1 to 9999";
    // The first millisecond of the year 10000 in UTC. The next row is the last millisecond before
    // the year 1, so the two mark the range from just outside.
    QTest::newRow("Journey: after the year 9999") << "journey" << journeyAt("253402300800000")
            << "bad.json\": \"date_journal\" 253402300800000 is no time in the years 1 to 9999";
    QTest::newRow("Journey: before the year 1") << "journey" << journeyAt("-62135596800001")
            << "bad.json\": \"date_journal\" -62135596800001 is no time in the years 1 to 9999";
    // In UTC this time is inside the range, but New York's clock is hours behind and still shows
    // the year before. The check has to use the entry's local time; in the next row Berlin's clock
    // is already in the year 10000.
    QTest::newRow("Day One: before the year 1 on the entry's clock")
            << "dayone" << dayOneEntry("0001-01-01T01:00:00Z", "America/New_York", "far")
            << "bad.json\": entry 1: creationDate \"0001-01-01T01:00:00Z\" lies outside the years "
               "1 to 9999; left out";
    QTest::newRow("Day One: after the year 9999 on the entry's clock")
            << "dayone" << dayOneEntry("9999-12-31T23:30:00Z", "Europe/Berlin", "far")
            << "bad.json\": entry 1: creationDate \"9999-12-31T23:30:00Z\" lies outside";
    // The leading minus would make the year negative. The date is refused for its form, and the
    // second entry of the same file is still read.
    QTest::newRow("jrnl: a year before Christ")
            << "jrnl-json"
            << QByteArray(R"({"entries": [{"date": "-2024-01-15", "body": "far"}, )"
                          R"({"date": "2024-01-15", "time": "23:30", "body": "kept"}]})")
            << "bad.json\": entry 1: \"-2024-01-15\" is not a date of the form YYYY-MM-DD";
}

void TestImportSources::datesOutsideTheYearsAreNamed()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, bad);
    QFETCH(QString, problem);
    QString path = dir->filePath(QStringLiteral("export"));
    // For this format the path names the file itself, while the other formats are given the
    // folder.
    if (format == QLatin1String("jrnl-json")) {
        // One file holds both.
        path += QStringLiteral("/bad.json");
        QVERIFY(writeSourceFiles(dir->filePath(QStringLiteral("export")), {{"bad.json", bad}}));
    }
    // A good entry beside the bad one, at the same 23:30 UTC in both formats, so one expected
    // summary serves all the rows.
    const QByteArray good = format == QLatin1String("journey")
            ? journeyEntry(lateOn15th, "UTC", "", "kept")
            : dayOneEntry("2024-01-15T23:30:00Z", "UTC", "kept");
    if (format != QLatin1String("jrnl-json"))
        QVERIFY(writeSourceFiles(path, {{"bad.json", bad}, {"good.json", good}}));
    // The format in a row must be a name importFormatNamed() knows, as its result is dereferenced
    // here.
    const ImportSource source = readImportSource(path, *importFormatNamed(format));
    QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source)));
    // Exactly one problem: the bad entry is reported once and the good one not at all.
    QCOMPARE(source.problems.size(), 1);
    QVERIFY(!source.problems.front().file.isEmpty());
    QCOMPARE(summaryOf(source), QStringList{"2024-01-15 23:30 kept"});
}

// A link in the source that leads out of it (planted by another user, to
// their files or the system's) is left out and named; one that stays inside
// is read.
void TestImportSources::linksOutOfTheSourceAreLeftOut_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<SourceFiles>("files");
    QTest::addColumn<QString>("link");     // in the source
    QTest::addColumn<QString>("target");   // relative to the source; "../" leads out
    QTest::addColumn<QByteArray>("linked"); // the target's bytes
    QTest::addColumn<QStringList>("entries");
    const QByteArray secret = "secret";
    // A sibling of the source folder. The name has no ending, so only the link's name makes it
    // look like a file of the format.
    const QString outside = QStringLiteral("../outside/file");
    // The target is a valid entry, so following the link would add it to the list. An unreadable
    // target could be missing from the list for another reason.
    QTest::newRow("Day One: a file outside")
            << "dayone" << SourceFiles{{"Journal.json", dayOneEntry("2024-01-15T10:00:00Z", "UTC", "mine")}}
            << "Other.json" << outside << dayOneEntry("2024-01-16T10:00:00Z", "UTC", "secret")
            << QStringList{"2024-01-15 10:00 mine"};
    QTest::newRow("Journey: a file outside")
            << "journey" << SourceFiles{{"a.json", journeyEntry(lateOn15th, "UTC", "", "mine")}}
            << "b.json" << outside << journeyEntry(lateOn15th, "UTC", "", "secret")
            << QStringList{"2024-01-15 23:30 mine"};
    // The file kept/b has no .json ending and gives no entry by itself; it is read once, through
    // the link. The target is already among the source's files, so the linked bytes stay empty.
    QTest::newRow("Journey: a file inside")
            << "journey" << SourceFiles{{"a.json", journeyEntry(lateOn15th, "UTC", "", "mine")},
                                        {"kept/b", journeyEntry(lateOn15th + 60000, "UTC", "", "linked")}}
            << "b.json" << "kept/b" << QByteArray()
            << QStringList{"2024-01-15 23:30 mine", "2024-01-15 23:31 linked"};
    QTest::newRow("RedNotebook: a month file outside")
            << "rednotebook" << SourceFiles{{"data/2024-01.txt", "15: {text: mine}\n"}}
            << "data/2024-02.txt" << outside << QByteArray("1: {text: secret}\n")
            << QStringList{"2024-01-15 mine"};
    // Here the link is the folder and not a file. The folder it leads to holds a valid month,
    // 2024-03.txt, which must not appear, while the month at the top of the source is still read.
    QTest::newRow("RedNotebook: its data folder outside")
            << "rednotebook" << SourceFiles{{"2024-01.txt", "15: {text: mine}\n"}}
            << "data" << "../outside" << QByteArray()
            << QStringList{"2024-01-15 mine"};
    QTest::newRow("Quillory: a year file outside")
            << "quillory" << SourceFiles{{"db2024.txt", yearFile("mine")}}
            << "db2023.txt" << outside
            << QByteArray("|||| Sunday 2023-01-15\r\nsecret\r\n")
            << QStringList{"2024-01-15 mine"};
}

void TestImportSources::linksOutOfTheSourceAreLeftOut()
{
    QFETCH(QString, format);
    QFETCH(SourceFiles, files);
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QByteArray, linked);
    QFETCH(QStringList, entries);
    const QString path = dir->filePath(QStringLiteral("source"));
    QVERIFY(writeSourceFiles(path, files));
    // Outside the source: a file of "secret" words, and a folder holding a
    // month file of them.
    QVERIFY(writeSourceFiles(dir->filePath(QStringLiteral("outside")),
                             {{"file", linked}, {"2024-03.txt", "1: {text: secret}\n"}}));
    // The link is made after the files, because the folder it goes into, such as data/, must exist
    // by then. The target is resolved against the source folder, so "../outside/file" lands beside
    // it.
    QVERIFY(QFile::link(QDir(path).absoluteFilePath(target), path + QLatin1Char('/') + link));
    const ImportSource source = readImportSource(path, *importFormatNamed(format));
    QCOMPARE(summaryOf(source), entries);
    if (target.startsWith(QLatin1String("../"))) {
        QVERIFY2(problemsOf(source).contains(QStringLiteral("a link to a file outside the folder, "
                                                            "left out")),
                 qPrintable(problemsOf(source)));
        // The message names the link as it stands in the source and not the file it points to, so
        // the user can find it.
        QVERIFY2(problemsOf(source).contains(QDir::toNativeSeparators(QDir(path).filePath(link))),
                 qPrintable(problemsOf(source)));
    } else {
        // A link that stays inside is ordinary content and must not cause a report.
        QCOMPARE(problemsOf(source), QString());
    }
}

// Needs only a QCoreApplication, so this test runs without a display.
QTEST_GUILESS_MAIN(TestImportSources)
#include "tst_import_sources.moc"
