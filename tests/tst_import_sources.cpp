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
    // The first arg() fills both %1 with the number; the second takes the four strings in one
    // pass, so a "%" in the text is not filled again. Nothing is escaped: a quote or backslash in
    // the text would break the JSON.
    return QStringLiteral(R"({"id": "%1-x", "date_journal": %1, "timezone": "%2", )"
                          R"("type": "%3", "text": "%4", "tags": %5, "favourite": false})")
            .arg(written)
            .arg(zone, type, text, tags)
            .toUtf8();
}

// 2024-01-15 23:30 UTC.
constexpr qint64 lateOn15th = 1705361400000;

} // namespace

class TestImportSources : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readsRedNotebook_data();
    void readsRedNotebook();
    void readsJourney_data();
    void readsJourney();
    void makesHtmlPlain_data();
    void makesHtmlPlain();

private:
    // Owns the folder of the row being run; replacing it deletes the former folder and its files.
    std::unique_ptr<QTemporaryDir> dir;
};

// Qt Test runs this before every data row, not once per test. The tests use fixed names in the
// folder ("rednotebook", "journey.zip"), so without a new one a row could find files of the row
// before.
void TestImportSources::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestImportSources::readsRedNotebook_data()
{
    QTest::addColumn<SourceFiles>("files");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("problem"); // in the problems, or none
    // Months are expected in order of date though the files are given the other way round, but the
    // days within a month as the file has them: the 15th before the 3rd.
    QTest::newRow("several days and months")
            << SourceFiles{{"data/2024-01.txt", "15: {text: First}\n3: {text: Earlier}\n"},
                           {"data/2023-12.txt", "31: {text: 'Old year'}\n"}}
            << QStringList{"2023-12-31 Old year", "2024-01-15 First", "2024-01-03 Earlier"}
            << QString();
    // A "|" in the expected entries stands for a line break. The literal block keeps its last line
    // end, hence "Line two|"; in single quotes '' is one quote and an empty line folds to one
    // break, giving "a 'quoted'|word".
    QTest::newRow("multi-line text: quoted, literal block, folded lines")
            << SourceFiles{{"data/2024-02.txt",
                            "1: {text: \"One\\nTwo\"}\n"
                            "2:\n  text: |\n    Line one\n    Line two\n"
                            "29:\n  text: 'a ''quoted''\n\n    word'\n"}}
            << QStringList{"2024-02-01 One|Two", "2024-02-02 Line one|Line two|",
                           "2024-02-29 a 'quoted'|word"}
            << QString();
    // The 4th comes in without its tags; the 5th, which has nothing but tags, gives neither an
    // entry nor a problem.
    QTest::newRow("other keys than text, a day without text")
            << SourceFiles{{"data/2024-03.txt",
                            "4: {text: Walk, Tags: {park: null}}\n5: {Tags: {x: null}}\n"}}
            << QStringList{"2024-03-04 Walk"} << QString();
    QTest::newRow("a day the month does not have, reported; the rest read")
            << SourceFiles{{"data/2024-04.txt", "30: {text: Last}\n31: {text: Never}\n"}}
            << QStringList{"2024-04-30 Last"}
            << "data/2024-04.txt\": \"31\" is not a day of 2024-04; left out";
    QTest::newRow("bad YAML, reported with the file; the other month read")
            << SourceFiles{{"data/2024-05.txt", "1: {text: [unclosed\n"},
                           {"data/2024-06.txt", "1: {text: June}\n"}}
            << QStringList{"2024-06-01 June"} << "data/2024-05.txt\": not valid YAML (line";
    QTest::newRow("YAML of another shape")
            << SourceFiles{{"data/2024-07.txt", "- a list\n"}, {"data/2024-08.txt", "1: {text: Aug}"}}
            << QStringList{"2024-08-01 Aug"} << "not a mapping of days";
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
    QCOMPARE(guessImportFormat(path, &reason), std::optional(ImportFormat::RedNotebook));
    const ImportSource source = readImportSource(path, ImportFormat::RedNotebook);
    QCOMPARE(summaryOf(source), entries);
    // With no problem named, the list must be empty, so an unexpected complaint fails the row;
    // otherwise the named fragment is enough.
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
    // One instant, 23:30 UTC: Berlin is an hour ahead in January, so 00:30 on the 16th; New York
    // is five behind, so 18:30 on the 15th; the zone that does not exist falls back to UTC with no
    // problem reported. As the instants are equal, the order is the archive's, not that of the
    // local times.
    QTest::newRow("the local day and time of the entry's zone")
            << SourceFiles{{"a.json", journeyEntry(lateOn15th, "Europe/Berlin", "markdown", "Late")},
                           {"b.json", journeyEntry(lateOn15th, "America/New_York", "markdown", "Evening")},
                           {"c.json", journeyEntry(lateOn15th, "Mars/Olympus", "markdown", "Far")}}
            << QStringList{"2024-01-16 00:30 Late", "2024-01-15 18:30 Evening",
                           "2024-01-15 23:30 Far"}
            << QString();
    QTest::newRow("in the order written, whatever the archive's order")
            << SourceFiles{{"1.json", journeyEntry(lateOn15th + 60000, "UTC", "", "second")},
                           {"2.json", journeyEntry(lateOn15th, "UTC", "", "first")}}
            << QStringList{"2024-01-15 23:30 first", "2024-01-15 23:31 second"} << QString();
    // The tags follow after an empty line, their spaces turned to hyphens so that "by the sea"
    // stays one word. The photo must be passed over without a problem, though its bytes are no
    // JSON.
    QTest::newRow("HTML made plain, tags as words, photos left behind")
            << SourceFiles{{"e.json", journeyEntry(lateOn15th, "UTC", "html",
                                                   "<p>Fish &amp; chips</p><p>a<br>b</p>",
                                                   R"(["food", "by the sea"])")},
                           {"photo.jpg", "\xFF\xD8 not read"}}
            << QStringList{"2024-01-15 23:30 Fish & chips|a|b||#food #by-the-sea"} << QString();
    QTest::newRow("an entry of another shape, reported; the rest read")
            << SourceFiles{{"a.json", journeyEntry(lateOn15th, "UTC", "", "kept")},
                           {"b.json", R"({"date_journal": "yesterday"})"}}
            << QStringList{"2024-01-15 23:30 kept"} << "b.json\": JSON of an unknown shape";
    // The closing brace is missing, so parsing itself fails; the row above is valid JSON with a
    // string for its date, and gets another message.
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
    QTest::newRow("paragraphs and breaks end lines")
            << "<p>One</p><p>Two<br/>Three</p>" << "One\nTwo\nThree";
    QTest::newRow("white space of the source is one space")
            << "<p>\n  a\n  b  </p>\n<p>c</p>" << "a b\nc";
    // The ">" inside the quoted attribute must not end the tag, or the rest of the attribute would
    // show up before "link".
    QTest::newRow("inline tags dropped, attributes too")
            << "<p><b>bold</b> and <a href=\"x>y\">link</a></p>" << "bold and link";
    // Named, decimal and hexadecimal references are decoded; the no-break space stays U+00A0 and
    // is not made a plain space. An unknown name and a bare "&" are left as written.
    QTest::newRow("named and numbered references")
            << "&lt;tag&gt; &quot;q&quot; &apos;&#39;&#x263A;&nbsp;x &unknown; a&b"
            << QStringLiteral("<tag> \"q\" ''\u263A\u00A0x &unknown; a&b");
    // References must be decoded after the tags are dropped, and only once; decoded first, "<p>"
    // would be taken for a tag and vanish.
    QTest::newRow("escaped markup stays text") << "&lt;p&gt;not a tag&lt;/p&gt;" << "<p>not a tag</p>";
    QTest::newRow("lists and headings on lines of their own")
            << "<h1>Title</h1><ul><li>one</li><li>two</li></ul>" << "Title\n- one\n- two";
    // The "<" in "x<y" could pass for the start of a tag, so the content must be skipped up to the
    // closing tag.
    QTest::newRow("script and style left out")
            << "<style>p{}</style><p>seen</p><script>x<y</script>" << "seen";
    // The break and the end of its paragraph count as one line end here, so one empty line stands
    // between "a" and "b", not two.
    QTest::newRow("an empty paragraph keeps an empty line")
            << "<p>a</p><p><br></p><p>b</p>" << "a\n\nb";
}

void TestImportSources::makesHtmlPlain()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(importing::plainTextOfHtml(html), text);
}

QTEST_GUILESS_MAIN(TestImportSources)
#include "tst_import_sources.moc"
