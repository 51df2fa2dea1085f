// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_export.h"
#include "export_fixture.h"
#include "export_formats.h"
#include "file_io.h"

#include <QTemporaryDir>
#include <QStringDecoder>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

// Tests exporting a diary folder by date range to Markdown, HTML and plain text, from the escaping
// of single characters to what is left on disk when a write fails. Before a test runs, init()
// makes a new temporary folder and fills it with the export fixture; tests that need other days
// overwrite or add a year file there. Checks of content build a request with requestFor() and
// compare what exported() formats in memory, while checks of files call exportTextFormat() with a
// target path. Planned file faults and the step count live in fileio, outside the test object, so
// init() and cleanup() both reset them.
ExportRequest requestFor(const QString &folder, QDate from, QDate to,
                         ExportFormat format = ExportFormat::Markdown)
{
    ExportRequest request;
    request.folder = DiaryFolder(folder, nullptr);
    request.from = from;
    request.to = to;
    request.format = format;
    return request;
}

// Reads and formats in memory, without a target file. A read that does not end in Done comes back
// as text starting with "<failed: ", so a comparison fails with the reason on show. An HTML export
// starts with "<!DOCTYPE", so the prefix can be told from real output in that format too.
QByteArray exported(const ExportRequest &request)
{
    DiaryExtract extract;
    QString error;
    if (readForExport(request, &extract, &error) != ExportOutcome::Done)
        return "<failed: " + error.toUtf8() + ">";
    return textFormatExport(extract, request.format);
}

// With dec31 this spans the whole of 2024; tests that must reach the fixture's 1 January 2025 pass
// a later end of their own.
const QDate jan1(2024, 1, 1);
const QDate dec31(2024, 12, 31);

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot it
// is named after. init() and cleanup() run around every row of such a table, not just around the
// test, so rows do not see each other's files.
class TestDiaryExport : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void init();
    void cleanup();

    void markdownOfTheFixture();
    void markdownLines_data();
    void markdownLines();
    void htmlEscapesLongLines();
    void htmlStructure();
    void htmlAnchorsStayUniqueForRepeatedDays();
    void plainTextKeepsTheFileLayout_data();
    void plainTextKeepsTheFileLayout();
    void daysInRange_data();
    void daysInRange();
    void leavesTheDiaryAsItIs();
    void proposedNames_data();
    void proposedNames();
    void newFilesFollowTheUmask();
    void failedWriteLeavesNothing();
    void cancelLeavesNoFile();
    void writesOnlyOverARegularFile_data();
    void writesOnlyOverARegularFile();
    void unpairedSurrogatesStayApart_data();
    void unpairedSurrogatesStayApart();

private:
    // Replaced by init(). Destroying the old QTemporaryDir deletes its folder, so no test can
    // count on files left by an earlier one.
    std::unique_ptr<QTemporaryDir> dir;
};

void TestDiaryExport::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // When a check in init() fails, Qt Test does not run the test's body, so the tests can take
    // the folder and the fixture as given.
    QVERIFY(writeExportFixture(dir->path()));
    // Done last, so the step count starts from zero whatever the set-up did before it.
    fileio::resetFaults();
}

void TestDiaryExport::cleanup()
{
    // A failed check returns from the middle of a test and can leave a fault planned; clearing it
    // here keeps it from hitting the next test.
    fileio::resetFaults();
}

void TestDiaryExport::markdownOfTheFixture()
{
    // The end lies in 2025 so that the export runs over two year files and has to start a new
    // month heading at the change of year.
    ExportRequest request = requestFor(dir->path(), jan1, QDate(2025, 12, 31));
    request.includeJumble = true;
    // Lines of one paragraph are joined by a backslash before the line end, Markdown's hard break;
    // the last line before an empty one has none. A ">" inside a line stays bare because it only
    // makes a quote at the start, while the two leading spaces become two "&nbsp;" that Markdown
    // cannot drop.
    const QByteArray expected = "# January 2024\n\n"
                                "## Monday 2024-01-15\n\n"
                                "- [ ] undone\n\n"
                                "Dear diary, 1 \\< 2 \\& 3 > 2\\\n"
                                "\\# not a heading\\\n"
                                "\\- not a list\n"
                                "\n"
                                "\\*stars\\* and \\_under\\_ \\[link\\](x) \\`code\\`\\\n"
                                "\\|\\|\\|\\| not a date\\\n"
                                "&nbsp;&nbsp;indented\n"
                                "\n"
                                "## Tuesday 2024-01-16\n\n"
                                "Second day\n\n"
                                "# February 2024\n\n"
                                "## Thursday 2024-02-01\n\n"
                                "February\n\n"
                                "# January 2025\n\n"
                                "## Wednesday 2025-01-01\n\n"
                                "New year\n\n"
                                "# Jumble\n\n"
                                "loose note\\\n"
                                "\\<b>bold\\</b> \\& more\n\n";
    QCOMPARE(exported(request), expected);
}

void TestDiaryExport::markdownLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain words stay") << "Went for a walk." << "Went for a walk.";
    QTest::newRow("heading") << "## two" << "\\## two";
    QTest::newRow("quote") << "> said" << "\\> said";
    QTest::newRow("bullet plus") << "+ item" << "\\+ item";
    QTest::newRow("setext underline") << "===" << "\\===";
    // The backslash goes before the dot, not the digit: Markdown takes a backslash before a digit
    // as plain text, so "\12." would show the backslash.
    QTest::newRow("numbered list") << "12. twelve" << "12\\. twelve";
    QTest::newRow("numbered with parenthesis") << "3) three" << "3\\) three";
    // Digits open a list only with a dot or parenthesis right after them, so a line starting with
    // a year needs no escape.
    QTest::newRow("number without list") << "2024 was good" << "2024 was good";
    QTest::newRow("code fence") << "```" << "\\`\\`\\`";
    QTest::newRow("backslash") << "C:\\dir" << "C:\\\\dir";
    QTest::newRow("entity") << "&amp;" << "\\&amp;";
    QTest::newRow("tag") << "<script>" << "\\<script>";
    QTest::newRow("strike-through") << "~~no~~" << "\\~\\~no\\~\\~";
    QTest::newRow("tab indent") << "\tx" << "&nbsp;&nbsp;&nbsp;&nbsp;x";
    // Two spaces at the end of a line are a hard break in Markdown, so they are cut instead of
    // escaped.
    QTest::newRow("trailing spaces would break the line") << "end  " << "end";
    QTest::newRow("long line, markup at every kind of place")
            << "twelve chars*then_more text [link](x) a|b ~ `c` & <d> \\ back"
            << "twelve chars\\*then\\_more text \\[link\\](x) a\\|b \\~ \\`c\\` \\& \\<d> \\\\ back";
    // Each markup character alone amid plain letters, at a place of its own
    // within a run of eight.
    const QString markup = QStringLiteral("\\`*_[]<&|~");
    for (qsizetype i = 0; i < markup.size(); ++i) {
        // The length runs from 8 to 15, so the markup character falls at a different place of the
        // second run of eight: "_" is at index 3 of the markup and comes after 11 letters. The
        // ninth and tenth characters start over at 8 and 9 letters.
        const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyz").left(8 + i % 8);
        QTest::addRow("long line with %c", char(markup[i].unicode()))
                << plain + markup[i] + QStringLiteral(" and on") << plain + u'\\' + markup[i] + QStringLiteral(" and on");
    }
    // Runs of eight and more without markup, mixing characters of one, two
    // and three bytes in UTF-8 from one to the next.
    QTest::newRow("Cyrillic with spaces") << QStringLiteral("Привет мир, как дела? Всё хорошо.")
                                          << QStringLiteral("Привет мир, как дела? Всё хорошо.");
    QTest::newRow("Japanese") << QStringLiteral("日本語の日記を書きました。今日は晴れ")
                              << QStringLiteral("日本語の日記を書きました。今日は晴れ");
    // The input and the expected text are the same: a line without markup must come through whole,
    // whatever the byte lengths that meet inside one run.
    QTest::newRow("one, two and three bytes in every run")
            << QStringLiteral("aé日bΩ☃cёdж─e日本fαg€ßh")
            << QStringLiteral("aé日bΩ☃cёdж─e日本fαg€ßh");
    QTest::newRow("markup amid other letters") << QStringLiteral("Ωμέγα*ёж日本_Ωμέγα")
                                               << QStringLiteral("Ωμέγα\\*ёж日本\\_Ωμέγα");
    // The emoji is a surrogate pair in UTF-16 and four bytes in UTF-8. An escape comes both before
    // and after it, so a wrong length for the pair would show as a shifted or broken tail.
    QTest::newRow("long line of other letters and markup")
            << QStringLiteral("Grüße aus Århus, *sehr* schön — 日本語の日記 😀 and_so on ok")
            << QStringLiteral("Grüße aus Århus, \\*sehr\\* schön — 日本語の日記 😀 and\\_so on ok");
}

void TestDiaryExport::markdownLines()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(markdownLine(line), expected);
}

// HTML escapes the four characters that would change the markup, in any
// place of a long line, and writes every other character as it is.
void TestDiaryExport::htmlEscapesLongLines()
{
    const QString text = QStringLiteral("|||| Friday 2023-06-02\r\n"
                                        "eight ch&eight ch<eight ch>eight ch\"plain ascii then\r\n"
                                        "Grüße & schön <日本語> \"😀\" twelve chars>\r\n");
    // The byte order mark of little-endian UTF-16. The length is given because the bytes are data,
    // not a string to be measured.
    QByteArray bytes("\xFF\xFE", 2);
    // A QString counts UTF-16 units of two bytes each, hence twice its size.
    bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // The fixture has no file for 2023, so this adds a year and leaves the fixture's own days
    // alone.
    QVERIFY(writeBytes(dir->filePath(QStringLiteral("db2023.txt")), bytes));
    const QString html = QString::fromUtf8(exported(
            requestFor(dir->path(), QDate(2023, 6, 2), QDate(2023, 6, 2), ExportFormat::Html)));
    // The escapes fall at several distances from one another, and the CR LF inside the text comes
    // out as a single LF. The line end after the last line is not part of the div.
    QVERIFY2(html.contains(QStringLiteral(
                     "<div class=\"text\">eight ch&amp;eight ch&lt;eight ch&gt;eight ch&quot;plain "
                     "ascii then\nGrüße &amp; schön &lt;日本語&gt; &quot;😀&quot; twelve "
                     "chars&gt;</div>")),
             qPrintable(html.right(200)));
}

void TestDiaryExport::htmlStructure()
{
    ExportRequest request = requestFor(dir->path(), jan1, dec31, ExportFormat::Html);
    request.includeJumble = true;
    const QString html = QString::fromUtf8(exported(request));

    QVERIFY2(html.startsWith(QLatin1String("<!DOCTYPE html>")), qPrintable(html.left(80)));
    QVERIFY(html.contains(QLatin1String("<meta charset=\"utf-8\">")));
    // Self-contained: the style is inline and nothing is fetched.
    QCOMPARE(html.count(QLatin1String("<style>")), 1);
    QVERIFY(html.contains(QLatin1String("prefers-color-scheme: dark")));
    QVERIFY(html.contains(QLatin1String("@media print")));
    QVERIFY(!html.contains(QLatin1String("<link")));
    QVERIFY(!html.contains(QLatin1String("src=")));

    // Table of contents by month, linking to month and day anchors.
    for (const char *anchor : {"m2024-01", "m2024-02", "d2024-01-15", "d2024-01-16", "d2024-02-01",
                               "jumble"}) {
        // Both directions are checked: a link without its target, or a target that the contents do
        // not link, fails here with the anchor's name as the message.
        QVERIFY2(html.contains(QStringLiteral("href=\"#%1\"").arg(QLatin1String(anchor))), anchor);
        QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(anchor))), anchor);
    }
    QVERIFY(html.contains(QLatin1String("<h2>January 2024</h2>")));
    // One heading for each day with text in 2024: 15 and 16 January and 1 February.
    QCOMPARE(html.count(QLatin1String("<h3>")), 3);
    QVERIFY(html.contains(QLatin1String(
            "<section class=\"day undone\" id=\"d2024-01-15\">\n"
            "<h3>Monday 2024-01-15 <span class=\"flag\">undone</span></h3>")));
    QVERIFY(html.contains(QLatin1String("<h3>Tuesday 2024-01-16</h3>")));
    // The empty day is left out by default.
    QVERIFY(!html.contains(QLatin1String("2024-01-14")));

    // Day text escaped, the "|||| " line kept inside the day's text.
    QVERIFY(html.contains(QLatin1String(
            "<div class=\"text\">Dear diary, 1 &lt; 2 &amp; 3 &gt; 2\n# not a heading\n")));
    QVERIFY(html.contains(QLatin1String("`code`\n|||| not a date\n  indented</div>")));
    QVERIFY(html.contains(QLatin1String("&lt;b&gt;bold&lt;/b&gt; &amp; more")));
    // The jumble holds "<b>bold</b>". Finding no raw tag proves it was escaped, and also means the
    // exporter's own markup must do without this tag for the check to hold.
    QVERIFY(!html.contains(QLatin1String("<b>")));
}

void TestDiaryExport::plainTextKeepsTheFileLayout_data()
{
    QTest::addColumn<bool>("includeEmptyDays");
    QTest::addColumn<bool>("includeJumble");
    QTest::addColumn<QByteArray>("expected");

    // The undone flag is written as "++++" right after the date, as in the year file, and nothing
    // in the text is escaped. The lines end in LF.
    const QByteArray days = "|||| Monday 2024-01-15++++\n"
                            "Dear diary, 1 < 2 & 3 > 2\n# not a heading\n- not a list\n\n"
                            "*stars* and _under_ [link](x) `code`\n|||| not a date\n  indented\n\n"
                            "|||| Tuesday 2024-01-16\nSecond day\n"
                            "|||| Thursday 2024-02-01\nFebruary\n";
    QTest::newRow("days with text") << false << false << days;
    // The empty 14 January comes first because it precedes the 15th; it is written as its marker
    // and one empty line.
    QTest::newRow("empty days too") << true << false
                                    << QByteArray("|||| Sunday 2024-01-14\n\n") + days;
    QTest::newRow("with the jumble")
            << false << true
            << days + "==== Jumble ====\nloose note\n<b>bold</b> & more\n";
}

void TestDiaryExport::plainTextKeepsTheFileLayout()
{
    QFETCH(bool, includeEmptyDays);
    QFETCH(bool, includeJumble);
    QFETCH(QByteArray, expected);
    ExportRequest request = requestFor(dir->path(), jan1, dec31, ExportFormat::Text);
    request.includeEmptyDays = includeEmptyDays;
    request.includeJumble = includeJumble;
    QCOMPARE(exported(request), expected);
}

void TestDiaryExport::daysInRange_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("includeEmptyDays");
    QTest::addColumn<QStringList>("days");

    QTest::newRow("one day") << QDate(2024, 1, 16) << QDate(2024, 1, 16) << false
                             << QStringList{"2024-01-16"};
    // A range that holds no text still counts as Done with an empty list; daysInRange() does not
    // accept an error here.
    QTest::newRow("an empty day alone is left out")
            << QDate(2024, 1, 14) << QDate(2024, 1, 14) << false << QStringList();
    QTest::newRow("empty day when asked")
            << QDate(2024, 1, 14) << QDate(2024, 1, 15) << true
            << QStringList{"2024-01-14", "2024-01-15"};
    QTest::newRow("a month") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << false
                             << QStringList{"2024-02-01"};
    // The range starts in 2023, which has no year file. The gap is passed over without an error
    // and the days of 2024 and 2025 still come.
    QTest::newRow("over a missing year")
            << QDate(2023, 6, 1) << QDate(2025, 1, 1) << false
            << QStringList{"2024-01-15", "2024-01-16", "2024-02-01", "2025-01-01"};
    QTest::newRow("only a missing year") << QDate(2023, 1, 1) << QDate(2023, 12, 31) << false
                                         << QStringList();
}

void TestDiaryExport::daysInRange()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, includeEmptyDays);
    QFETCH(QStringList, days);
    ExportRequest request = requestFor(dir->path(), from, to);
    request.includeEmptyDays = includeEmptyDays;
    DiaryExtract extract;
    QString error;
    QCOMPARE(readForExport(request, &extract, &error), ExportOutcome::Done);
    QStringList got;
    // The years are flattened in the order they were read, so the comparison checks the order of
    // the days as well as which ones are there.
    for (const ExportYear &year : extract.years) {
        for (const ExportDay &day : year.days)
            got << day.date.toString(Qt::ISODate);
    }
    QCOMPARE(got, days);
}

// A date the file holds three times and a month met twice (days out of
// order): every day gets an anchor of its own, each month one, and the
// contents link them all.
void TestDiaryExport::htmlAnchorsStayUniqueForRepeatedDays()
{
    const QString path = dir->filePath(QStringLiteral("db2024.txt"));
    // The days run January, February, January, January 2025, January: 15 January 2024 stands three
    // times, and a day of 2025 lies in the file for 2024. The range below reaches to the end of
    // 2025 so that this stray day is not cut off.
    QVERIFY(writeDiaryText(path, lines({M15, "one", QStringLiteral("|||| Thursday 2024-02-01"),
                                        "two", M15, "three", M16, "four",
                                        QStringLiteral("|||| Wednesday 2025-01-15"), "stray",
                                        M15, "five"})));
    const QString html = QString::fromUtf8(
            exported(requestFor(dir->path(), jan1, QDate(2025, 12, 31), ExportFormat::Html)));
    QStringList counts;
    // The anchor ending in "-4" is asked for to show that it does not exist: three copies of the
    // day take the plain anchor, "-2" and "-3".
    for (const char *anchor : {"d2024-01-15", "d2024-01-15-2", "d2024-01-15-3", "d2024-01-15-4",
                               "d2024-01-16", "d2025-01-15", "m2024-01", "m2024-02", "m2025-01"}) {
        // Put into one string per anchor, so a failing comparison shows the counts of ids and
        // links side by side.
        counts << QStringLiteral("%1 id %2 href %3")
                          .arg(QLatin1String(anchor))
                          .arg(html.count(QStringLiteral("id=\"%1\"").arg(QLatin1String(anchor))))
                          .arg(html.count(QStringLiteral("href=\"#%1\"").arg(QLatin1String(anchor))));
    }
    // The contents list a month each time the days come to it; the
    // fixture's db2025.txt holds 1 January 2025 as well.
    QCOMPARE(counts, (QStringList{"d2024-01-15 id 1 href 1", "d2024-01-15-2 id 1 href 1",
                                  "d2024-01-15-3 id 1 href 1", "d2024-01-15-4 id 0 href 0",
                                  "d2024-01-16 id 1 href 1", "d2025-01-15 id 1 href 1",
                                  "m2024-01 id 1 href 3", "m2024-02 id 1 href 1",
                                  "m2025-01 id 1 href 2"}));
    QCOMPARE(html.count(QLatin1String("<h2>January 2024</h2>")), 3);
    // With the fixture's 2025 the months come in six runs: January, February, January 2024,
    // January 2025, January 2024, January 2025. The first run of a month carries its id; the three
    // repeats are sections with a class and no id, and this string matches just those.
    QCOMPARE(html.count(QLatin1String("<section class=\"month\">")), 3);
}

void TestDiaryExport::leavesTheDiaryAsItIs()
{
    // Days out of order would make the date fix rewrite the file.
    const QString path = dir->filePath(QStringLiteral("db2024.txt"));
    QVERIFY(writeDiaryText(path, lines({M16, "later", M15, "earlier"})));
    const QByteArray before = readBytes(path);
    const QStringList namesBefore = namesIn(dir->path());
    for (ExportFormat format : {ExportFormat::Markdown, ExportFormat::Html, ExportFormat::Text}) {
        QString error;
        // The target lies outside the diary folder, so the list of names compared below is not
        // changed by the export itself.
        const QString target = QDir::temp().filePath(QStringLiteral("quillory-export-test.out"));
        // The range starts in 2022, so years without a file are asked for too; the listing below
        // shows that asking did not create them.
        QCOMPARE(exportTextFormat(requestFor(dir->path(), QDate(2022, 1, 1), dec31, format), target,
                                  &error),
                 ExportOutcome::Done);
        QFile::remove(target);
    }
    QCOMPARE(readBytes(path), before);
    QCOMPARE(namesIn(dir->path()), namesBefore); // no db2022.txt, db2023.txt
    // The days come out in file order.
    QCOMPARE(exported(requestFor(dir->path(), jan1, dec31, ExportFormat::Text)),
             QByteArray("|||| Tuesday 2024-01-16\nlater\n|||| Monday 2024-01-15\nearlier\n"));
}

void TestDiaryExport::proposedNames_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // Held as an int in the table and cast back to ExportFormat in proposedNames().
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");

    QTest::newRow("year") << jan1 << dec31 << int(ExportFormat::Markdown) << "Quillory 2024.md";
    QTest::newRow("years") << QDate(2020, 1, 1) << dec31 << int(ExportFormat::Html)
                           << "Quillory 2020-2024.html";
    // 29 February is the last day of the month in 2024, so the range counts as a whole month and
    // the name is cut to it. One day earlier it would take the form of the last row, with both
    // dates.
    QTest::newRow("month") << QDate(2024, 2, 1) << QDate(2024, 2, 29) << int(ExportFormat::Pdf)
                           << "Quillory 2024-02.pdf";
    QTest::newRow("day") << QDate(2024, 1, 15) << QDate(2024, 1, 15) << int(ExportFormat::Text)
                         << "Quillory 2024-01-15.txt";
    QTest::newRow("dates") << QDate(2024, 1, 15) << QDate(2024, 3, 2)
                           << int(ExportFormat::Markdown) << "Quillory 2024-01-15 to 2024-03-02.md";
}

void TestDiaryExport::proposedNames()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, format);
    QFETCH(QString, name);
    QCOMPARE(proposedExportName(from, to, ExportFormat(format)), name);
}

void TestDiaryExport::newFilesFollowTheUmask()
{
    // The mask belongs to the whole process. It is put back before the first check, because a
    // failing check returns from the test and would leave it set for the tests that follow.
    const mode_t old = ::umask(027);
    const QString target = dir->filePath(QStringLiteral("out.md"));
    QString error;
    const ExportOutcome outcome =
            exportTextFormat(requestFor(dir->path(), jan1, dec31), target, &error);
    ::umask(old);
    QCOMPARE(outcome, ExportOutcome::Done);
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    // 0666 without the bits of 027 is 0640: the group may read, others get nothing.
    QCOMPARE(int(info.st_mode & 0777), 0640);
}

void TestDiaryExport::failedWriteLeavesNothing()
{
    const QString target = dir->filePath(QStringLiteral("out.html"));
    const ExportRequest request = requestFor(dir->path(), jan1, dec31, ExportFormat::Html);
    // The export is run with a fault at one file step after another. Counting the steps of reading
    // alone first, and then of the whole export, gives the range of steps that belong to writing.
    QString error;
    // A first run fills the file cache, so every run below takes the same steps.
    QCOMPARE(exportTextFormat(request, target, &error), ExportOutcome::Done);
    QVERIFY(QFile::remove(target));
    fileio::resetFaults();
    DiaryExtract extract;
    QCOMPARE(readForExport(request, &extract, &error), ExportOutcome::Done);
    const int readSteps = fileio::stepsTaken();
    fileio::resetFaults();
    QCOMPARE(exportTextFormat(request, target, &error), ExportOutcome::Done);
    const int allSteps = fileio::stepsTaken();
    // The finished file is the measure for runs whose fault comes too late to matter; it has to be
    // whole then, not merely present.
    const QByteArray whole = readBytes(target);
    QVERIFY(QFile::remove(target));
    QVERIFY2(allSteps > readSteps, "writing takes steps of its own");
    const QStringList namesBefore = namesIn(dir->path());

    // Every step up to the rename fails the export and leaves nothing; the
    // steps after it (flushing the folder) cannot undo a finished file.
    int failures = 0;
    bool renamed = false;
    // If reading took 4 steps and the whole export 9, the faults would hit steps 5 to 9. The count
    // restarts with the reset in each round, which is why the same number means the same step.
    for (int step = readSteps + 1; step <= allSteps; ++step) {
        fileio::resetFaults();
        fileio::injectFault(step, ENOSPC);
        error.clear();
        const ExportOutcome outcome = exportTextFormat(request, target, &error);
        // The fault hit a step after the rename, so the export still counts as done. The file is
        // removed so that the next round starts from the same folder.
        if (outcome == ExportOutcome::Done) {
            renamed = true;
            QCOMPARE(readBytes(target), whole);
            QVERIFY(QFile::remove(target));
            continue;
        }
        QCOMPARE(outcome, ExportOutcome::Failed);
        // Once one round has got past the rename, a later step must not fail the export; that
        // would report a failure while the new file is in place.
        QVERIFY2(!renamed, qPrintable(QStringLiteral("step %1 failed after the rename").arg(step)));
        ++failures;
        QVERIFY2(error.contains(QLatin1String("out.html")), qPrintable(error));
        // Compared by names, so a half-written scratch file left behind would show up as well as
        // the target itself.
        QCOMPARE(namesIn(dir->path()), namesBefore);
    }
    QVERIFY(failures >= 3); // open, write, flush, rename at least
}

void TestDiaryExport::cancelLeavesNoFile()
{
    const QString target = dir->filePath(QStringLiteral("out.txt"));
    ExportRequest request = requestFor(dir->path(), QDate(2023, 1, 1), QDate(2025, 12, 31),
                                       ExportFormat::Text);
    request.includeJumble = true;
    // Cancel at each report in turn, from the first to the last but one.
    int reports = 0;
    QString error;
    // This run stops nowhere and just counts how often progress is reported; returning true means
    // go on.
    QCOMPARE(exportTextFormat(request, target, &error,
                              [&reports](int, int) {
                                  ++reports;
                                  return true;
                              }),
             ExportOutcome::Done);
    QVERIFY(QFile::remove(target));
    const QStringList namesBefore = namesIn(dir->path());
    for (int stopAt = 1; stopAt < reports; ++stopAt) {
        int seen = 0;
        // Returns false at report number stopAt: with 3, the first two reports go on and the third
        // stops the export.
        const auto stop = [&seen, stopAt](int, int) { return ++seen < stopAt; };
        QCOMPARE(exportTextFormat(request, target, &error, stop), ExportOutcome::Cancelled);
        QCOMPARE(namesIn(dir->path()), namesBefore);
    }
}

void TestDiaryExport::writesOnlyOverARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    // Chooses the way in: exportTextFormat(), which writes as it reads, or writeExportFile(),
    // which gets the finished bytes.
    QTest::addColumn<bool>("inPieces");
    QTest::addColumn<bool>("throughLink");
    for (const char *kind : {"fifo", "device"}) {
        QTest::addRow("%s, written in pieces", kind) << kind << true << false;
        QTest::addRow("%s, written whole", kind) << kind << false << false;
        QTest::addRow("%s reached through a link of the user's", kind) << kind << true << true;
    }
}

// An export asked to go where a FIFO or a device stands is refused, and what
// stands there stays as it was: neither written to nor replaced.
void TestDiaryExport::writesOnlyOverARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, inPieces);
    QFETCH(bool, throughLink);
    // A folder of its own, apart from the diary, so that the names compared at the end are just
    // the node and perhaps the link.
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString node = out.filePath(QStringLiteral("node"));
    const QString notMade = makeSpecialFile(node, kind);
    if (!notMade.isEmpty())
        QSKIP(qPrintable(notMade));
    QString target = node;
    if (throughLink) {
        target = out.filePath(QStringLiteral("out.md"));
        QVERIFY(QFile::link(node, target));
    }
    const QStringList namesBefore = namesIn(out.path());
    QString error;
    if (inPieces) {
        QCOMPARE(exportTextFormat(requestFor(dir->path(), jan1, dec31), target, &error),
                 ExportOutcome::Failed);
    } else {
        QVERIFY(!writeExportFile(target, "exported", &error));
    }
    // The message must name the node itself, in quotes. Through the link the target is "out.md",
    // so this also checks that the link was followed before the refusal.
    QVERIFY2(error.contains(QLatin1Char('"') + QDir::toNativeSeparators(node) + QLatin1Char('"')),
             qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
    QVERIFY(isStillSpecial(node, kind));
    QCOMPARE(namesIn(out.path()), namesBefore);
    // Renaming a finished file over the target would have replaced the link; it has to be a link
    // still.
    if (throughLink)
        QVERIFY(QFileInfo(target).isSymLink());
}

void TestDiaryExport::unpairedSurrogatesStayApart_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::newRow("markdown") << ExportFormat::Markdown;
    QTest::newRow("html") << ExportFormat::Html;
    QTest::newRow("text") << ExportFormat::Text;
}

// A line ending in half of a surrogate pair and the next line starting with
// the other half are two damaged lines, not one character: UTF-8 cannot hold
// half a pair, so each half becomes a replacement character on its own line.
void TestDiaryExport::unpairedSurrogatesStayApart()
{
    QFETCH(ExportFormat, format);
    // U+D83D and U+DE00 together make one emoji, U+1F600. The text holds them first split over a
    // line end and then as a true pair, so the same export shows both cases.
    const QString text = QStringLiteral("|||| Friday 2023-06-02\r\nhigh ") + QChar(0xD83D)
            + QStringLiteral("\r\n") + QChar(0xDE00) + QStringLiteral(" low\r\n")
            + QStringLiteral("*whole* ") + QChar(0xD83D) + QChar(0xDE00)
            + QStringLiteral(" <pair>\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QVERIFY(writeBytes(dir->filePath(QStringLiteral("db2023.txt")), bytes));

    const QByteArray out = exported(
            requestFor(dir->path(), QDate(2023, 6, 2), QDate(2023, 6, 2), format));
    QVERIFY2(!out.startsWith("<failed"), out.constData());
    // These four bytes are the emoji in UTF-8. A count of two would mean the split halves were
    // joined over the line end; none would mean the true pair was torn.
    QCOMPARE(out.count("\xF0\x9F\x98\x80"), 1);
    QVERIFY2(out.contains("\xF0\x9F\x98\x80 "), out.constData());
    // EF BF BD is U+FFFD, the replacement character, here in place of the high half at the end of
    // its line; the next check finds the low half's at the start of the following one.
    QVERIFY2(out.contains("high \xEF\xBF\xBD"), out.constData());
    QVERIFY2(out.contains("\xEF\xBF\xBD low"), out.constData());
    // Stateless, so a sequence cut off at the end of the output counts as an error instead of
    // being kept for a next call.
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = strict(out);
    QVERIFY(!strict.hasError());
}

QTEST_GUILESS_MAIN(TestDiaryExport)
#include "tst_diary_export.moc"
