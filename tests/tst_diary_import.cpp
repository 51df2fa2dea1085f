// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"
#include "diary_import.h"
#include "file_io.h"
#include "import_fixture.h"
#include "import_sources.h"
#include "markers.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

// Importing other programs' diaries: each reader from fixtures written here
// from the format's description, the one merge, the preview, and the write.

Q_DECLARE_METATYPE(SourceFiles)

namespace {

// Tests bringing other programs' diaries into a diary folder: reading a source, guessing its
// format, planning the merge, previewing it and writing it. init() gives a test empty "source" and
// "diary" folders; reader tests write fixtures into the first and compare short summaries of the
// entries and problems found, while merge tests build their entries directly with sourceOf(). The
// same source and folder go to planImport(), which works out what would change, and to
// writeImport(), which carries it out. Several tests import twice or provoke a failure, since a
// repeated import must add nothing and a broken one must be repeatable.
const QString CRLF = QStringLiteral("\r\n");

// A Day One export of the given entries, each "creationDate|timeZone|text".
QByteArray dayOneExport(const QStringList &entries, const QString &extra = QString())
{
    QStringList objects;
    for (const QString &entry : entries) {
        // The text is the third part, so it must not hold a "|" itself; what follows one would be
        // dropped.
        const QStringList parts = entry.split(QLatin1Char('|'));
        // The text goes between the quotes as it is, so callers write JSON escapes themselves. The
        // extra part is added inside each entry's object and has to begin with a comma. Passing
        // the parts to arg() in one call keeps a "%" in one of them from being taken for a place
        // to fill.
        objects << QStringLiteral(R"({"uuid": "X", "creationDate": "%1", "timeZone": "%2", )"
                                  R"("text": "%3"%4})")
                           .arg(parts.at(0), parts.at(1), parts.at(2), extra);
    }
    return QStringLiteral(R"({"metadata": {"version": "1.0"}, "entries": [%1]})")
            .arg(objects.join(QStringLiteral(", ")))
            .toUtf8();
}

// The text every good file in reportsBadInputAndImportsTheRest() must yield. The JSON entries
// there spell it out again, so the two have to be changed together.
const QByteArray goodNote = "A good day.";

// The year file with 15 January 2024 holding dayText (flagged or not).
QString yearWithDay15(const QString &dayText, bool flagged)
{
    // Starts from a year file of empty days and swaps one day, so a comparison with the result
    // also shows whether another day was touched.
    QString file = yearFileFixture(2024);
    // With "Own" and no flag this gives the marker line, "Own" and an empty line; flagged, "++++"
    // stands right after the date. Without text the single empty line stays.
    const QString day = M15 + (flagged ? QStringLiteral("++++") : QString()) + CRLF
            + (dayText.isEmpty() ? CRLF : dayText + CRLF + CRLF);
    // An empty day is its marker and an empty line, which is what gets replaced. If the fixture
    // wrote empty days in another way, nothing would match and the text would be missing.
    return file.replace(M15 + CRLF + CRLF, day);
}

// Builds a source already read, without files, so the merge can be tested apart from the readers.
// The entries keep the order of the list.
ImportSource sourceOf(const QStringList &entries)
{
    // "HH:mm|text": a Day One entry of 15 January 2024; "!" before the time
    // makes it undone, no time none.
    ImportSource source;
    source.format = ImportFormat::DayOne;
    // Taken by value because the "!" is cut off the front below.
    for (QString entry : entries) {
        ImportEntry imported;
        imported.date = QDate(2024, 1, 15);
        imported.source = QStringLiteral("Day One");
        if (entry.startsWith(QLatin1Char('!'))) {
            imported.undone = true;
            entry.remove(0, 1);
        }
        // The first bar ends the time, and later ones belong to the text: "|see ||||| here" has no
        // time and the text "see ||||| here".
        const qsizetype bar = entry.indexOf(QLatin1Char('|'));
        // An empty string gives an invalid QTime, which stands for an entry without a time.
        imported.time = QTime::fromString(entry.left(bar), QStringLiteral("HH:mm"));
        imported.text = entry.mid(bar + 1);
        source.entries.push_back(imported);
    }
    return source;
}

} // namespace

// Fixtures are written anew for every row of a table, as Qt Test calls init() before each one. The
// helpers at the end name the two folders that init() creates inside the temporary one.
class TestDiaryImport : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readsDailyNotes_data();
    void readsDailyNotes();
    void readsJrnlText_data();
    void readsJrnlText();
    void readsJrnlJson_data();
    void readsJrnlJson();
    void readsDayOne_data();
    void readsDayOne();
    void readsQuillory();
    void guessesTheFormat_data();
    void guessesTheFormat();
    void readsOneJournalPage_data();
    void readsOneJournalPage();
    void reportsBadInputAndImportsTheRest_data();
    void reportsBadInputAndImportsTheRest();
    void linkedFoldersAreNotEntered();
    void folderListingSpellsEveryName();
    void aYearOfNotesKeepsItsOrder();
    void notesReadIntoEarlierNotesMemoryComeInWhole();
    void handedBackTextIsReadIntoOnlyWhenNoOneHoldsIt();

    void importedTextIsCleanedInOnePass_data();
    void importedTextIsCleanedInOnePass();
    void mergesIntoTheDay_data();
    void mergesIntoTheDay();
    void importingTwiceAddsNothing_data();
    void importingTwiceAddsNothing();
    void notesReadAYearAtATimeAreCleaned_data();
    void notesReadAYearAtATimeAreCleaned();
    void previewWritesNothing();
    void backsUpOnlyTheYearsThatChange();
    void unreadableYearFileIsLeftAlone();
    void importsNothingTooLargeToOpenAgain_data();
    void importsNothingTooLargeToOpenAgain();
    void cancelledImportWritesNothing_data();
    void cancelledImportWritesNothing();
    void failedStepLeavesEveryFileOldOrNew();

private:
    // Replacing it in init() deletes the folder of the test before, with everything that was
    // imported there.
    std::unique_ptr<QTemporaryDir> dir;
    // Beside the diary, not inside it, so tests can compare the whole diary folder without meeting
    // the source, and can put a file next to the source that lies outside it.
    QString sourcePath() const { return dir->filePath(QStringLiteral("source")); }
    QString diaryPath() const { return dir->filePath(QStringLiteral("diary")); }
};

void TestDiaryImport::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(sourcePath()));
    QVERIFY(QDir().mkpath(diaryPath()));
    // The count of file steps and any planned fault are kept outside this object and would
    // otherwise carry over from the test before.
    fileio::resetFaults();
}

void TestDiaryImport::readsDailyNotes_data()
{
    QTest::addColumn<SourceFiles>("files");
    // Each entry is summed up as its date, a time if it has one, its text with "|" for a line end,
    // and " undone" if flagged. A note ending in a line end therefore shows a "|" at its end.
    QTest::addColumn<QStringList>("entries");
    // Files named in the problems as not imported, by their path in the
    // source folder.
    QTest::addColumn<QStringList>("notImported");
    QTest::newRow("flat folder, .md and .txt, other notes listed as not imported")
            << SourceFiles{{"2024-01-15.md", "First\nSecond\n"},
                           {"2024-01-16.txt", "Next"},
                           {"ideas.md", "not a day"}}
            << QStringList{"2024-01-15 First|Second|", "2024-01-16 Next"}
            << QStringList{"ideas.md"};
    // The month and year folders do not have to agree with a full date in the file name for it to
    // be found; here they do, and the name alone would be enough.
    QTest::newRow("year and month folders")
            << SourceFiles{{"2024/01/2024-01-15.md", "a"}, {"2023/12/2023-12-31.md", "b"}}
            << QStringList{"2023-12-31 b", "2024-01-15 a"} << QStringList();
    // The entries come in the order of their paths, not of their dates. In the character table "-"
    // comes before ".", then "/", the digits, "_" and letters, so the 18th, 19th and 22nd precede
    // "2024.01.16.md", and "2024/01/15.md" follows that.
    QTest::newRow("the layouts other programs use")
            << SourceFiles{{"2024/01/15.md", "a"},
                           {"daily.journal.2024.01.14.md", "b"},
                           {"2024.01.16.md", "c"},
                           {"20240117.md", "d"},
                           {"2024-01-18 Thursday.md", "e"},
                           {"2024-01-19-trip.md", "f"},
                           {"x2024-01-20.md", "g"},
                           {"2024_01_21.txt", "h"},
                           {"2024-01-22.markdown", "i"},
                           {"2024/01/2024-01-23 notes.md", "j"}}
            << QStringList{"2024-01-18 e", "2024-01-19 f", "2024-01-22 i", "2024-01-16 c",
                           "2024-01-15 a", "2024-01-23 j", "2024-01-17 d", "2024-01-21 h",
                           "2024-01-14 b", "2024-01-20 g"}
            << QStringList();
    // A month of one digit, a digit that is no digit, full-width digits, two dates in one name and
    // twelve digits in a row are all refused instead of guessed at. The note in the hidden folder
    // is neither imported nor listed, while the photo is listed.
    QTest::newRow("no clear date: listed, never dropped unsaid")
            << SourceFiles{{"2024-01-15.md", "a"},
                           {"2024-01-17.md.bak", "no"},
                           {"2024-1-19.md", "no"},
                           {"2024-01-2x.md", "no"},
                           {QStringLiteral("\uFF12\uFF10\uFF12\uFF14-01-22.md"), "no"},
                           {"2024-01-15 to 2024-01-16.md", "no"},
                           {"202401150930.md", "no"},
                           {".obsidian/2024-01-15.md", "hidden"},
                           {"photo.png", "no"}}
            << QStringList{"2024-01-15 a"}
            << QStringList{"2024-01-17.md.bak", "2024-1-19.md", "2024-01-2x.md",
                           QStringLiteral("\uFF12\uFF10\uFF12\uFF14-01-22.md"),
                           "2024-01-15 to 2024-01-16.md", "202401150930.md", "photo.png"};
    QTest::newRow("journals named with underscores")
            << SourceFiles{{"journals/2024_01_15.md", "- a block"}}
            << QStringList{"2024-01-15 - a block"} << QStringList();
    // The header ends at its first empty line; what comes after belongs to the page.
    const QByteArray zimHeader = "Content-Type: text/x-zim-wiki\nWiki-Format: zim 0.4\n"
                                 "Creation-Date: 2024-01-15T09:14:00+01:00\n\n";
    // The heading of a day's own page merely repeats the date, so it is dropped with the header.
    QTest::newRow("Zim journal, header and page heading left out")
            << SourceFiles{{"Journal/2024/01/15.txt",
                            zimHeader + "====== Monday 15 Jan 2024 ======\nWalk\n"}}
            << QStringList{"2024-01-15 Walk|"} << QStringList();
    // The page of the day has no text left but still gives an entry. "Call_Bob" has no heading, so
    // its title comes from the file name with the underscore as a space. Pages for a month, a week
    // or the whole notebook have no day and are listed; the notebook's own settings file is not
    // mentioned at all.
    QTest::newRow("Zim: sub-pages into their day, pages of no day listed")
            << SourceFiles{{"Journal/2024/01/15.txt",
                            zimHeader + "====== Monday 15 Jan 2024 ======\n"},
                           {"Journal/2024/01/15/Meeting.txt",
                            zimHeader + "====== Meeting ======\nWith Ann\n"},
                           {"Journal/2024/01/15/Call_Bob.txt", zimHeader + "Rang\n"},
                           {"Journal/2024/01.txt", zimHeader + "====== January ======\n"},
                           {"Journal/2024/Week_03.txt", zimHeader + "====== Week 03 ======\n"},
                           {"Home.txt", zimHeader + "====== Home ======\n"},
                           {"notebook.zim", "[Notebook]\nname=Notes\n"}}
            << QStringList{"2024-01-15 ", "2024-01-15 # Call Bob|Rang|",
                           "2024-01-15 # Meeting|With Ann|"}
            << QStringList{"Home.txt", "Journal/2024/01.txt", "Journal/2024/Week_03.txt"};
    // Between the lines of three quotes nothing is converted, so "//kept//" keeps its slashes
    // while "//italic//" changes. The image loses its width, which Markdown has no place for, and
    // a link without a label gets its target as the label.
    QTest::newRow("Zim wiki markup as Markdown")
            << SourceFiles{{"Journal/2024/01/15.txt",
                            zimHeader + "====== Monday 15 Jan 2024 ======\n"
                                        "===== Plans =====\n**bold** and //italic//\n"
                                        "[ ] open\n[*] done\n\t[ ] nested\n* item\n"
                                        "see [[Home]] and [[https://x.org|X]]\n"
                                        "{{./photo.png?width=300}}\n__marked__ ''code''\n"
                                        "'''\n//kept//\n'''\n"}}
            << QStringList{"2024-01-15 ## Plans|**bold** and *italic*|- [ ] open|- [x] done|"
                           "\t- [ ] nested|- item|see [Home](Home) and [X](https://x.org)|"
                           "![](./photo.png)|__marked__ `code`|```|//kept//|```|"}
            << QStringList();
    // "2024-01-15.md" sorts before "old/2024-01-15.txt", so "a" comes first; both stay entries of
    // their own.
    QTest::newRow("two notes of one day, in path order")
            << SourceFiles{{"2024-01-15.md", "a"}, {"old/2024-01-15.txt", "b"}}
            << QStringList{"2024-01-15 a", "2024-01-15 b"} << QStringList();
    // The second literal is split because a hexadecimal escape takes every hex digit that follows:
    // "\xBFcaf" would be read as one number.
    QTest::newRow("UTF-16 with its mark, UTF-8 with its mark")
            << SourceFiles{{"2024-01-15.md", utf16WithBom(QStringLiteral("Grüße"))},
                           {"2024-01-16.md", "\xEF\xBB\xBF" "caf\xC3\xA9"}}
            << QStringList{"2024-01-15 Grüße", "2024-01-16 café"} << QStringList();
    // The second note is nothing but the block, with CR LF line ends. It still yields an entry,
    // with empty text and the flag, hence the two spaces in the summary.
    QTest::newRow("front matter saying undone: the flag, the block left out")
            << SourceFiles{{"2024-01-15.md", "---\nundone: true\n---\nTaxes\n"},
                           {"2024-01-16.md", "---\r\nundone: true\r\n---\r\n"}}
            << QStringList{"2024-01-15 Taxes| undone", "2024-01-16  undone"} << QStringList();
    // Just the first block is read as front matter. The second, though it looks the same, is the
    // day's own text, and its "undone: true" sets no flag.
    QTest::newRow("front matter saying not undone guards a day's own rule")
            << SourceFiles{{"2024-01-15.md", "---\nundone: false\n---\n---\nundone: true\n---\n"}}
            << QStringList{"2024-01-15 ---|undone: true|---|"} << QStringList();
    // A value that is neither yes nor no is not guessed at: the flag stays off and the line is
    // kept in its block below the text, so nothing written in the note is lost.
    QTest::newRow("undone in any letter case, yes and no")
            << SourceFiles{{"2024-01-15.md", "---\nUndone: YES\n---\na\n"},
                           {"2024-01-16.md", "---\nundone: True\n---\nb\n"},
                           {"2024-01-17.md", "---\nundone: no\n---\nc\n"},
                           {"2024-01-18.md", "---\nundone: maybe\n---\nd"}}
            << QStringList{"2024-01-15 a| undone", "2024-01-16 b| undone", "2024-01-17 c|",
                           "2024-01-18 d||---|undone: maybe|---"}
            << QStringList();
    // A block of nothing but tags and the flag disappears; any other key keeps the block, moved
    // below the text with the tags after it. A tag with a space gets a hyphen and "#two" does not
    // get a second "#". In the second note "undone: true" stands after the block, so it is text.
    // The last note has "key:: value" lines in place of a block.
    QTest::newRow("front matter tags as #tags, the rest below the text")
            << SourceFiles{{"2024-01-15.md", "---\ntags: [a, trip planning]\nundone: true\n---\nWalk"},
                           {"2024-01-16.md", "---\ntitle: x\n---\nundone: true\n"},
                           {"2024-01-17.md", "---\ntitle: y\ntags:\n  - one\n  - '#two'\n---\nText\n"},
                           {"2024-01-18.md", "tags:: work, home\nmood:: fine\n- a block\n"}}
            << QStringList{"2024-01-15 Walk||#a #trip-planning undone",
                           "2024-01-16 undone: true||---|title: x|---",
                           "2024-01-17 Text||---|title: y|---||#one #two",
                           "2024-01-18 - a block||mood:: fine||#work #home"}
            << QStringList();
}

void TestDiaryImport::readsDailyNotes()
{
    QFETCH(SourceFiles, files);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, notImported);
    QVERIFY(writeSourceFiles(sourcePath(), files));
    const ImportSource source = readImportSource(sourcePath(), ImportFormat::DailyNotes);
    QStringList listed;
    // In this table a problem may be of one kind only, a file left out, so any other message fails
    // the test before the lists are compared.
    for (const ImportProblem &problem : source.problems) {
        QVERIFY2(problem.text.contains(QLatin1String("not imported")), qPrintable(problem.text));
        listed << QDir(sourcePath()).relativeFilePath(problem.file);
    }
    // Sorted on both sides: which files are listed matters here, not their order. The entries
    // below are compared in order.
    listed.sort();
    notImported.sort();
    QCOMPARE(listed, notImported);
    QCOMPARE(summaryOf(source), entries);
}

void TestDiaryImport::readsJrnlText_data()
{
    QTest::addColumn<QByteArray>("journal");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("problem");
    // The empty line between two entries belongs to neither, so the first text ends with "body
    // line".
    QTest::newRow("two entries of one day")
            << QByteArray("[2024-01-15 09:14] Title one\nbody line\n\n[2024-01-15 18:00] Evening\n")
            << QStringList{"2024-01-15 09:14 Title one|body line", "2024-01-15 18:00 Evening"}
            << QString();
    // 9:14 PM becomes 21:14 and 12:05 AM becomes five past midnight. The seconds do not show in
    // the summary.
    QTest::newRow("seconds and PM")
            << QByteArray("[2024-01-15 09:14:30 PM] Late\n[2024-01-16 12:05 AM] Midnight")
            << QStringList{"2024-01-15 21:14 Late", "2024-01-16 00:05 Midnight"} << QString();
    // The line "body" goes with the entry that was refused. It must not be added to the next one.
    QTest::newRow("a day that does not exist")
            << QByteArray("[2023-02-30 10:00] Nope\nbody\n[2023-03-01 10:00] Yes\n")
            << QStringList{"2023-03-01 10:00 Yes"}
            << "line 1: \"[2023-02-30 10:00]\" is not a date and time";
    // Words before the first date have no day to go to, so they are reported instead of dropped in
    // silence.
    QTest::newRow("text before the first entry")
            << QByteArray("preamble\n[2024-01-15 09:00] A\n") << QStringList{"2024-01-15 09:00 A"}
            << "belongs to no entry";
    // The summary shows five bars: the first is the line end and the other four are the marker.
    // The reader leaves the marker as it is; importedText() is where it gets changed.
    QTest::newRow("a marker line in the body is kept for the merge to escape")
            << QByteArray("[2024-01-15 09:00] A\n|||| Monday 2024-01-15\n")
            << QStringList{"2024-01-15 09:00 A||||| Monday 2024-01-15"} << QString();
}

void TestDiaryImport::readsJrnlText()
{
    QFETCH(QByteArray, journal);
    QFETCH(QStringList, entries);
    QFETCH(QString, problem);
    const QString path = dir->filePath(QStringLiteral("journal.txt"));
    QVERIFY(writeBytes(path, journal));
    const ImportSource source = readImportSource(path, ImportFormat::JrnlText);
    QCOMPARE(summaryOf(source), entries);
    // An empty problem means there must be none at all, not that problems are ignored.
    if (problem.isEmpty())
        QCOMPARE(problemsOf(source), QString());
    else
        QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source)));
}

void TestDiaryImport::readsJrnlJson_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("problem");
    // "@work" is in the title already, so it is not added again; being starred has no place in a
    // diary day and becomes a tag. The line end closing the body does not add to the empty line
    // before the tags.
    QTest::newRow("tags in the text, starred")
            << QByteArray(R"({"tags": {"@work": 1}, "entries": [{"date": "2024-01-15", )"
                          R"("time": "09:14", "title": "Meeting @work", "body": "Long talk.\n", )"
                          R"("starred": true, "tags": ["@work"]}]})")
            << QStringList{"2024-01-15 09:14 Meeting @work|Long talk.||#starred"} << QString();
    // The tag is missing from the text, so it is added below with "#" in place of "@". The empty
    // body adds no line of its own.
    QTest::newRow("a tag the text lacks")
            << QByteArray(R"({"tags": {}, "entries": [{"date": "2024-01-15", "time": "21:00", )"
                          R"("title": "Home", "body": "", "starred": false, "tags": ["@garden"]}]})")
            << QStringList{"2024-01-15 21:00 Home||#garden"} << QString();
    // Entries are counted from 1 in the message. The bad one is left out and the one after it
    // still comes in.
    QTest::newRow("a day that does not exist")
            << QByteArray(R"({"entries": [{"date": "2023-02-30", "time": "10:00", "title": "x", "body": ""},)"
                          R"( {"date": "2023-03-01", "time": "10:00", "title": "y", "body": ""}]})")
            << QStringList{"2023-03-01 10:00 y"} << "entry 1: \"2023-02-30\" is not a date";
    QTest::newRow("entries that are no list")
            << QByteArray(R"({"entries": {"date": "2024-01-15"}})") << QStringList()
            << "JSON of an unknown shape";
}

void TestDiaryImport::readsJrnlJson()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, entries);
    QFETCH(QString, problem);
    const QString path = dir->filePath(QStringLiteral("journal.json"));
    QVERIFY(writeBytes(path, json));
    const ImportSource source = readImportSource(path, ImportFormat::JrnlJson);
    QCOMPARE(summaryOf(source), entries);
    if (problem.isEmpty())
        QCOMPARE(problemsOf(source), QString());
    else
        QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source)));
}

void TestDiaryImport::readsDayOne_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("zipped");
    QTest::addColumn<QStringList>("entries");
    // The time is given in UTC and the day is the one in the entry's zone: Berlin is an hour ahead
    // in winter, so 23:30 falls on the 16th at 00:30.
    QTest::newRow("past midnight in Berlin")
            << dayOneExport({"2024-01-15T23:30:00Z|Europe/Berlin|Late"}) << false
            << QStringList{"2024-01-16 00:30 Late"};
    // The other direction: New York is five hours behind in winter, which puts 03:00 on the
    // evening before.
    QTest::newRow("before midnight in New York")
            << dayOneExport({"2024-01-16T03:00:00Z|America/New_York|Evening"}) << false
            << QStringList{"2024-01-15 22:00 Evening"};
    // Auckland has summer time in January and is 13 hours ahead, so noon in UTC is one in the
    // morning of the next day.
    QTest::newRow("a day ahead in Auckland")
            << dayOneExport({"2024-01-15T12:00:00Z|Pacific/Auckland|Tomorrow"}) << false
            << QStringList{"2024-01-16 01:00 Tomorrow"};
    // Berlin's clocks jump from 02:00 to 03:00 at 01:00 UTC on this day. The two moments are an
    // hour apart but read 01:30 and 03:30.
    QTest::newRow("summer time begins in Berlin")
            << dayOneExport({"2024-03-31T00:30:00Z|Europe/Berlin|Before",
                             "2024-03-31T01:30:00Z|Europe/Berlin|After"})
            << false << QStringList{"2024-03-31 01:30 Before", "2024-03-31 03:30 After"};
    // Both moments read 02:30 in Berlin, so local time cannot tell them apart. The file lists the
    // later one first; sorting by the moment itself puts "First" back in front.
    QTest::newRow("summer time ends: one hour twice, in the order written")
            << dayOneExport({"2024-10-27T01:30:00Z|Europe/Berlin|Second",
                             "2024-10-27T00:30:00Z|Europe/Berlin|First"})
            << false << QStringList{"2024-10-27 02:30 First", "2024-10-27 02:30 Second"};
    // Entries with equal times must stay in the order of the file, so the sort has to be stable.
    QTest::newRow("several entries in the same second keep their order")
            << dayOneExport({"2024-01-15T10:00:00Z|UTC|one", "2024-01-15T10:00:00Z|UTC|two",
                             "2024-01-15T10:00:00Z|UTC|three"})
            << false << QStringList{"2024-01-15 10:00 one", "2024-01-15 10:00 two",
                                    "2024-01-15 10:00 three"};
    // These are raw strings, so the backslashes are those of the JSON. "\\." there is "\." once
    // decoded, and the reader then drops the backslash that escaped the dot; four of them end up
    // as the single one in "a\b".
    QTest::newRow("escapes undone, photo kept")
            << dayOneExport({R"(2024-01-15T10:00:00Z|Europe/London|Done\\. Really\\! a\\\\b\n)"
                             R"(![](dayone-moment://ABC123))"})
            << false << QStringList{"2024-01-15 10:00 Done. Really! a\\b|![](dayone-moment://ABC123)"};
    // "#travel" is in the text already and is not repeated; "New York" needs a hyphen to be one
    // tag.
    QTest::newRow("tags and star as words")
            << dayOneExport({"2024-01-15T10:00:00Z|UTC|Trip #travel"},
                            QStringLiteral(R"(, "tags": ["travel", "New York"], "starred": true)"))
            << false << QStringList{"2024-01-15 10:00 Trip #travel||#New-York #starred"};
    // An unknown zone does not cost the entry: its time is taken as it stands, in UTC.
    QTest::newRow("a zone nobody knows counts as UTC")
            << dayOneExport({"2024-01-15T23:30:00Z|Mars/Olympus|Far"}) << false
            << QStringList{"2024-01-15 23:30 Far"};
    QTest::newRow("in a .zip beside the photos")
            << dayOneExport({"2024-01-15T23:30:00Z|Europe/Berlin|Late"}) << true
            << QStringList{"2024-01-16 00:30 Late"};
}

void TestDiaryImport::readsDayOne()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, zipped);
    QFETCH(QStringList, entries);
    QString path = sourcePath();
    if (zipped) {
        path = dir->filePath(QStringLiteral("export.zip"));
        // The photo's bytes are no image and no JSON. As the test allows no problem, the reader
        // has to pass over such members without reporting them.
        QVERIFY(writeZip(path, {{"Journal.json", json}, {"photos/abc.jpeg", "\xFF\xD8 not read"}}));
    } else {
        QVERIFY(writeSourceFiles(path, {{"Journal.json", json}}));
    }
    QString reason;
    // The guess is checked on the same fixtures, so a folder and an archive must both be
    // recognised before they are read.
    QCOMPARE(guessImportFormat(path, &reason), std::optional(ImportFormat::DayOne));
    const ImportSource source = readImportSource(path, ImportFormat::DayOne);
    QCOMPARE(problemsOf(source), QString());
    QCOMPARE(summaryOf(source), entries);
}

void TestDiaryImport::readsQuillory()
{
    // Holds the cases that could lose words: an undone day without text, a second copy of 1
    // January lying under the 3rd, a marker naming no date, and the marker's characters inside a
    // line.
    QVERIFY(writeDiaryText(sourcePath() + QStringLiteral("/db2023.txt"),
                           lines({"|||| Sunday 2023-01-01", "New year", "",
                                  "|||| Monday 2023-01-02++++", "", "|||| Tuesday 2023-01-03", "",
                                  "|||| Sunday 2023-01-01", "a later copy is not the day",
                                  "|||| Wednesday 2023-01-04", "walk", "|||| someday", "kiwi",
                                  "see |||| inside", "end"})));
    const ImportSource source = readImportSource(sourcePath(), ImportFormat::Quillory);
    QCOMPARE(problemsOf(source), QString());
    // Lines under a marker that opens no day (a later copy of a day's, one
    // naming no date, one inside a line) come along with the day above them,
    // as export keeps them: no word of the other diary stays behind.
    QCOMPARE(summaryOf(source),
             (QStringList{"2023-01-01 New year", "2023-01-02  undone",
                          "2023-01-03 |||| Sunday 2023-01-01|a later copy is not the day",
                          "2023-01-04 walk||||| someday|kiwi|see |||| inside|end"}));
}

void TestDiaryImport::guessesTheFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("format");
    QTest::newRow("a folder of daily notes") << "notes/2024/2024-01-15.md" << QByteArray("x")
                                             << "daily-notes";
    QTest::newRow("one daily note") << "2024-01-15.md" << QByteArray("x") << "daily-notes";
    // The journal begins with an empty line, so the guess cannot rest on the first bytes alone.
    QTest::newRow("a jrnl text export") << "journal.txt" << QByteArray("\n[2024-01-15 09:14] A")
                                        << "jrnl-text";
    QTest::newRow("a jrnl JSON export")
            << "journal.json"
            << QByteArray(R"({"tags": {}, "entries": [{"date": "2024-01-15", "time": "09:00", )"
                          R"("title": "A", "body": ""}]})")
            << "jrnl-json";
    QTest::newRow("a Day One export")
            << "Journal.json" << dayOneExport({"2024-01-15T10:00:00Z|UTC|x"}) << "dayone";
    QTest::newRow("a Quillory diary") << "other/db2024.txt"
                                      << utf16WithBom(lines({M15, "x"})) << "quillory";
    // No format is expected here. An empty name in this column stands for a guess that must fail
    // and give its reason.
    QTest::newRow("nothing known") << "notes.txt" << QByteArray("just words") << "";
    QTest::newRow("a note named by its day and words")
            << "2024-01-18 Thursday.md" << QByteArray("x") << "daily-notes";
    // The name holds a day like a daily note's, but the text starts with a date and time in
    // brackets, and that decides.
    QTest::newRow("a jrnl export named with a day")
            << "journal-2024-01-15.txt" << QByteArray("[2024-01-15 09:14] A") << "jrnl-text";
    // The folder has no page to judge by; the notebook's own file is enough.
    QTest::newRow("a Zim notebook, whatever its journal's pages")
            << "zim/notebook.zim" << QByteArray("[Notebook]\nname=Notes\n") << "daily-notes";
}

// One page of a Zim journal, named by its folders.
void TestDiaryImport::readsOneJournalPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("a day page") << "Journal/2024/01/15.txt" << QStringList{"2024-01-15 Walk|"};
    QTest::newRow("a sub-page of a day")
            << "Journal/2024/01/15/Meeting.txt" << QStringList{"2024-01-15 # Meeting|Walk|"};
}

void TestDiaryImport::readsOneJournalPage()
{
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    // Both rows get the same page. On the day's own page the heading is dropped, while on a
    // sub-page it becomes the title "# Meeting", so the place in the folders alone makes the
    // difference.
    QVERIFY(writeSourceFiles(sourcePath(),
                             {{name, "Content-Type: text/x-zim-wiki\nWiki-Format: zim 0.4\n\n"
                                     "====== Meeting ======\nWalk\n"}}));
    const QString path = sourcePath() + QLatin1Char('/') + name;
    QString reason;
    // "15.txt" names no month or year, so the guess has to use the folders above the file.
    QCOMPARE(guessImportFormat(path, &reason), std::optional(ImportFormat::DailyNotes));
    const ImportSource source = readImportSource(path, ImportFormat::DailyNotes);
    QCOMPARE(problemsOf(source), QString());
    QCOMPARE(summaryOf(source), entries);
}

void TestDiaryImport::guessesTheFormat()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, format);
    QVERIFY(writeSourceFiles(sourcePath(), {{name, content}}));
    const QString first = name.section(QLatin1Char('/'), 0, 0);
    // A name with folders is guessed from its top folder, as a user would choose it:
    // "notes/2024/2024-01-15.md" gives "source/notes". A bare name gives the file itself.
    const QString path = sourcePath() + QLatin1Char('/') + (name.contains(QLatin1Char('/')) ? first : name);
    QString reason;
    const std::optional<ImportFormat> guessed = guessImportFormat(path, &reason);
    QCOMPARE(guessed ? importFormatName(*guessed) : QString(), format);
    // The reason is filled exactly when no format was found, so a caller can tell the two by it.
    QCOMPARE(reason.isEmpty(), !format.isEmpty());
}

void TestDiaryImport::reportsBadInputAndImportsTheRest_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<SourceFiles>("files");
    QTest::addColumn<bool>("zipped");
    // Names a link to make in the source: alone it points to a file that does not exist, and with
    // "=>outside" to one that does, next to the source folder.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("problem");
    const SourceFiles goodNotes{{"2024-01-15.md", goodNote}};
    const QByteArray goodDayOne = dayOneExport({"2024-01-15T10:00:00Z|UTC|A good day."});
    // Takes the files by value, so adding a bad one leaves goodNotes as it was for the rows below.
    const auto with = [](SourceFiles files, const QString &name, const QByteArray &bytes) {
        files.insert(name, bytes);
        return files;
    };
    QTest::newRow("a note that cannot be read (a broken link)")
            << "daily-notes" << goodNotes << false << "2024-01-16.md" << "No such file";
    QTest::newRow("a note linked from outside the folder")
            << "daily-notes" << goodNotes << false << "2024-01-17.md=>outside"
            << "outside the folder";
    QTest::newRow("a day that does not exist")
            << "daily-notes" << with(goodNotes, "2023-02-30.md", "x") << false << ""
            << "2023-02-30 is not a date";
    // The test sets the limit to 1000 bytes, which 2000 exceed and the good files stay under.
    QTest::newRow("a note over the size limit")
            << "daily-notes" << with(goodNotes, "2024-01-16.md", QByteArray(2000, 'x')) << false
            << "" << "larger than 1000 bytes";
    // The length is given because the bytes hold zeros, where a plain literal would end. The first
    // two are the mark of UTF-16 as well; just the two zeros after them tell UTF-32 apart.
    QTest::newRow("a note in UTF-32")
            << "daily-notes"
            << with(goodNotes, "2024-01-16.md", QByteArray("\xFF\xFE\0\0x\0\0\0", 8)) << false
            << "" << "UTF-32";
    // In UTF-8 the byte E9 opens a character of three bytes, and nothing follows it here.
    QTest::newRow("a note in Latin-1")
            << "daily-notes" << with(goodNotes, "2024-01-16.md", "caf\xE9") << false << ""
            << "neither UTF-16 nor UTF-8";
    QTest::newRow("JSON of another shape beside the export")
            << "dayone" << SourceFiles{{"Journal.json", goodDayOne}, {"other.json", R"({"a": 1})"}}
            << false << "" << "JSON of an unknown shape";
    QTest::newRow("JSON cut short")
            << "dayone" << SourceFiles{{"Journal.json", goodDayOne}, {"cut.json", R"({"entries": [)"}}
            << false << "" << "not valid JSON";
    QTest::newRow("an entry on a day that does not exist")
            << "dayone"
            << SourceFiles{{"Journal.json",
                            dayOneExport({"2023-02-30T10:00:00Z|UTC|no", "2024-01-15T10:00:00Z|UTC|A good day."})}}
            << false << "" << "entry 1: creationDate \"2023-02-30T10:00:00Z\" is not a date";
    // The member leading out of the archive holds the same good export, so reading it would give a
    // second entry and fail the count below.
    QTest::newRow("an archive member outside the archive's folder")
            << "dayone" << SourceFiles{{"Journal.json", goodDayOne}, {"../evil.json", goodDayOne}}
            << true << "" << "\"../evil.json\" lies outside the archive";
    QTest::newRow("an archive member at an absolute path")
            << "dayone" << SourceFiles{{"Journal.json", goodDayOne}, {"/tmp/evil.json", goodDayOne}}
            << true << "" << "\"/tmp/evil.json\" lies outside the archive";
    QTest::newRow("an archive member over the size limit")
            << "dayone"
            << SourceFiles{{"Journal.json", goodDayOne}, {"big.json", QByteArray(2000, ' ')}}
            << true << "" << "big.json\": larger than 1000 bytes";
    // The empty list of files is the sign for the separate case at the top of the test, which
    // writes its own file and uses none of the other columns.
    QTest::newRow("a file that is no archive")
            << "dayone" << SourceFiles{} << false << "" << "";
}

// Each bad file is reported with its reason, and the good one still comes in.
void TestDiaryImport::reportsBadInputAndImportsTheRest()
{
    QFETCH(QString, format);
    QFETCH(SourceFiles, files);
    QFETCH(bool, zipped);
    QFETCH(QString, link);
    QFETCH(QString, problem);
    if (files.isEmpty()) {
        // A .zip name on bytes that are no archive: the whole source fails.
        const QString path = dir->filePath(QStringLiteral("broken.zip"));
        // The first two letters are those a zip archive begins with, so neither they nor the file
        // name can be taken as proof.
        QVERIFY(writeBytes(path, "PK not really"));
        const ImportSource source = readImportSource(path, ImportFormat::DayOne);
        QCOMPARE(summaryOf(source), QStringList());
        QVERIFY2(problemsOf(source).contains(QStringLiteral("not a readable zip archive")),
                 qPrintable(problemsOf(source)));
        return;
    }
    QString path = sourcePath();
    if (zipped) {
        path = dir->filePath(QStringLiteral("export.zip"));
        QVERIFY(writeZip(path, files));
    } else {
        QVERIFY(writeSourceFiles(path, files));
    }
    if (!link.isEmpty()) {
        // "missing.md" is not created anywhere, which makes the link a broken one. "outside.md"
        // lies in the temporary folder beside the source, so it can be read and is refused for its
        // place.
        const QString target = link.contains(QStringLiteral("=>"))
                ? dir->filePath(QStringLiteral("outside.md"))
                : dir->filePath(QStringLiteral("missing.md"));
        if (link.contains(QStringLiteral("=>")))
            QVERIFY(writeBytes(target, "secret"));
        // The part before "=>" is the link's name; without "=>" that is the whole string.
        QVERIFY(QFile::link(target, path + QLatin1Char('/') + link.section(QStringLiteral("=>"), 0, 0)));
    }
    ImportLimits limits;
    limits.largestFile = 1000;
    const ImportSource source = readImportSource(path, *importFormatNamed(format), limits);
    QVERIFY2(problemsOf(source).contains(problem), qPrintable(problemsOf(source)));
    // One bad file gives one problem. Without this count the same file could be reported twice, or
    // a good one along with it.
    QCOMPARE(source.problems.size(), 1);
    QCOMPARE(summaryOf(source).size(), 1);
    QVERIFY2(source.entries.front().text == QString::fromUtf8(goodNote),
             qPrintable(summaryOf(source).join(QLatin1Char('\n'))));
}

// A link to a folder is neither a note nor a way in: a link back to the
// folder itself would list every note again, without end.
void TestDiaryImport::linkedFoldersAreNotEntered()
{
    const QString path = sourcePath();
    QVERIFY(writeSourceFiles(path, {{"2024-01-15.md", "a"}, {"sub/2024-01-16.md", "b"}}));
    // The link points to the folder that contains it, so a listing that followed links would go
    // round in it.
    QVERIFY(QFile::link(path, path + QStringLiteral("/loop")));
    // Named like a daily note but leading to a folder. It gives no entry and no problem, and the
    // note inside "sub" comes in once, by its real path.
    QVERIFY(QFile::link(path + QStringLiteral("/sub"), path + QStringLiteral("/2024-01-17.md")));
    const ImportSource source = readImportSource(path, ImportFormat::DailyNotes);
    QCOMPARE(summaryOf(source), (QStringList{"2024-01-15 a", "2024-01-16 b"}));
    QCOMPARE(problemsOf(source), QString());
}

// The notes' folder is listed with each name as the file system holds it,
// in ASCII or not, below folders named either way.
void TestDiaryImport::folderListingSpellsEveryName()
{
    const QString path = sourcePath();
    // Mixes both ways round: an ASCII name under a folder that is not ASCII, and the reverse,
    // since a path is put together from the two.
    const QStringList names = {QStringLiteral("plain.md"), QStringLiteral("Gr\u00FC\u00DFe.md"),
                               QStringLiteral("\u65E5\u8A18/2024-01-15.md"),
                               QStringLiteral("notes/caf\u00E9.txt")};
    SourceFiles files;
    for (const QString &name : names)
        files.insert(name, "x");
    QVERIFY(writeSourceFiles(path, files));
    QStringList listed;
    for (const fileio::FoundFile &found : fileio::filesBelow(path))
        listed << found.path;
    // The order in which the file system lists names is not fixed, so both lists are sorted.
    listed.sort();
    QStringList expected;
    for (const QString &name : names)
        expected << path + QLatin1Char('/') + name;
    expected.sort();
    QCOMPARE(listed, expected);
}

// A year of many notes is read in two halves at once; the entries and the
// problems come out in the notes' order all the same, also for a day whose
// two notes lie on either side of the middle.
void TestDiaryImport::aYearOfNotesKeepsItsOrder()
{
    SourceFiles files;
    QStringList expected;
    QStringList problems;
    const QDate first(2024, 1, 1);
    const QDate twoNotes(2024, 2, 19); // the 50th of 101 notes, the last of the first half
    // A hundred days, one of them with a second note, make the 101 notes. Their names sort by
    // date, so the order of paths is the order of days here.
    for (QDate day = first; day < first.addDays(100); day = day.addDays(1)) {
        const QString name = day.toString(Qt::ISODate);
        // Unreadable notes on 3 January and 31 March, one in each half, so the problems of both
        // halves have to be put together in the right order.
        if (day == first.addDays(2) || day == first.addDays(90)) {
            files.insert(name + QStringLiteral(".md"), "caf\xE9");
            problems << name;
            continue;
        }
        files.insert(name + QStringLiteral(".md"), QStringLiteral("Day %1").arg(name).toUtf8());
        expected << QStringLiteral("%1 Day %1").arg(name);
        if (day == twoNotes) {
            // "2024-02-19.txt" sorts right after the ".md" of the same day, which makes it the
            // 51st note and the first of the second half.
            files.insert(name + QStringLiteral(".txt"), "Later the same day");
            expected << name + QStringLiteral(" Later the same day");
        }
    }
    QVERIFY(writeSourceFiles(sourcePath(), files));
    const ImportSource source = readImportSource(sourcePath(), ImportFormat::DailyNotes);
    QCOMPARE(summaryOf(source), expected);
    QCOMPARE(source.problems.size(), problems.size());
    // Compared one by one by the date in the file name: the problem from the first half must come
    // first.
    for (int i = 0; i < problems.size(); ++i)
        QVERIFY2(source.problems.at(i).file.contains(problems.at(i)),
                 qPrintable(source.problems.at(i).file));
}

// The notes of later years are read into the memory of earlier years'
// notes, once the import is done with those: longer and shorter ones, in
// UTF-8 and UTF-16, each comes in whole and alone.
void TestDiaryImport::notesReadIntoEarlierNotesMemoryComeInWhole()
{
    SourceFiles files;
    QMap<QDate, QString> expected;
    const QList<int> years = {2019, 2020, 2021, 2022, 2023, 2024};
    for (const int year : years) {
        // 70 notes a year, from 1 January on, and 420 in all. The texts repeat their own date in
        // every line, so words left over from an earlier note would be recognised.
        for (int n = 0; n < 70; ++n) {
            const QDate day = QDate(year, 1, 1).addDays(n);
            // Long notes first, short ones after them, and the other way
            // round in the years between.
            const int lines = (year % 2 == 0 ? 70 - n : n) % 9 + 1;
            // The count of lines runs from 1 to 9. In 2019 it starts 1, 2, 3 and grows; in 2020 it
            // starts 8, 7, 6 and falls, as 70 leaves 7 when divided by 9 and 1 is added.
            QStringList text;
            for (int line = 0; line < lines; ++line)
                text << QStringLiteral("%1 line %2 Grüße").arg(day.toString(Qt::ISODate)).arg(line);
            const QString note = text.join(QLatin1Char('\n'));
            // Every fifth note is UTF-16 and has no line end at its end; the others are UTF-8 with
            // one. Both must give the same text in the diary.
            files.insert(day.toString(Qt::ISODate) + QStringLiteral(".md"),
                         n % 5 == 0 ? utf16WithBom(note) : note.toUtf8() + '\n');
            // Joined with CR LF, the line ends of a year file, whatever the note itself used.
            expected.insert(day, text.join(CRLF));
        }
    }
    QVERIFY(writeSourceFiles(sourcePath(), files));
    const ImportSource source = openImportSource(sourcePath(), ImportFormat::DailyNotes);
    // An opened source has merely located its notes. It offers handBack so that the import can
    // return the entries of a finished year and have their memory used again.
    QVERIFY(source.handBack);
    QString error;
    ImportPlan done;
    QVERIFY2(writeImport(DiaryFolder(diaryPath(), nullptr), source, testNow(), &error, &done),
             qPrintable(error));
    // The diary is empty, so each note makes a new day; a smaller number would mean one was lost
    // or merged into another.
    QCOMPARE(done.count(DayOutcome::New), int(expected.size()));
    for (const int year : years) {
        const QString file = readDiaryText(diaryPath() + QStringLiteral("/db%1.txt").arg(year));
        // The map is sorted by date, so the loop starts at the year's first note and ends where
        // the next year begins.
        for (auto day = expected.lowerBound(QDate(year, 1, 1));
             day != expected.end() && day.key().year() == year; ++day) {
            const DayText found = findDayText(file, dateMarker(day.key()));
            QVERIFY(found.found);
            QCOMPARE(QStringView(found.text).trimmed().toString(), day.value());
        }
    }
}

// A note's text handed back is the memory the next note is read into, but
// only when nobody else holds it.
void TestDiaryImport::handedBackTextIsReadIntoOnlyWhenNoOneHoldsIt()
{
    // The first text is the longest, so the others fit into its memory without a new allocation
    // that would change the address.
    QVERIFY(writeSourceFiles(sourcePath(), {{"2024-01-15.md", "The first, a longer note"},
                                            {"2024-01-16.md", "Second"},
                                            {"2024-01-17.md", "Third"}}));
    const ImportSource source = openImportSource(sourcePath(), ImportFormat::DailyNotes);
    QCOMPARE(source.located.size(), size_t(3));
    QList<ImportProblem> problems;
    // Reads a single located note. Problems go to one list for the three calls, which has to stay
    // empty.
    const auto read = [&](size_t i) {
        std::vector<ImportEntry> entries;
        source.readLocated(source.located.at(i), &entries, &problems);
        return entries;
    };
    std::vector<ImportEntry> first = read(0);
    QCOMPARE(first.size(), size_t(1));
    // The address is kept for comparison alone. After the entries are handed back it must not be
    // read through.
    const QChar *memory = first.front().text.constData();
    // Moved, not copied: a copy left here would be a second holder and the memory could not be
    // used again.
    source.handBack(std::move(first));
    std::vector<ImportEntry> second = read(1);
    QCOMPARE(second.front().text, QStringLiteral("Second"));
    // The same address shows that the second note was read into the first one's memory.
    QCOMPARE(second.front().text.constData(), memory);

    // QString shares its data on copying, so this holds the very memory that is handed back on the
    // next line.
    const QString held = second.front().text;
    source.handBack(std::move(second));
    const std::vector<ImportEntry> third = read(2);
    QCOMPARE(third.front().text, QStringLiteral("Third"));
    // If the memory had been used in spite of the second holder, this would now read "Third".
    QCOMPARE(held, QStringLiteral("Second"));
    QVERIFY(problems.isEmpty());
}

void TestDiaryImport::importedTextIsCleanedInOnePass_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Four broken bars and a space take the place of "|||| ", so the line looks much the same but
    // is no longer a marker that the diary would read as a new day.
    const QString bars = QStringLiteral("\u00A6\u00A6\u00A6\u00A6 ");
    QTest::newRow("nothing to change") << "Grüße, walk" << "Grüße, walk";
    QTest::newRow("white space at the ends") << " \r\n\tWalk \r\n" << "Walk";
    QTest::newRow("CR LF") << "a\r\nb\r\nc" << "a\nb\nc";
    QTest::newRow("CR alone") << "a\rb" << "a\nb";
    // The first CR stands alone and is a line end; the second belongs to the LF after it. That
    // makes two line ends, not three.
    QTest::newRow("CR before CR LF") << "a\r\r\nb" << "a\n\nb";
    QTest::newRow("a marker first") << "|||| Monday 2024-01-15\nb"
                                    << bars + "Monday 2024-01-15\nb";
    QTest::newRow("a marker after CR LF") << "a\r\n|||| b" << "a\n" + bars + "b";
    // A marker is changed wherever it stands, not just at the start of a line.
    QTest::newRow("markers inside lines") << "a |||| b |||| c" << "a " + bars + "b " + bars + "c";
    // With five bars it is the last four, those right before the space, that make the marker. The
    // first one stays.
    QTest::newRow("five bars") << "x||||| y" << "x|" + bars + "y";
    // Three bars, or four with nothing after them, are no marker and stay as they are.
    QTest::newRow("bars without the space") << "a ||| b ||||" << "a ||| b ||||";
    // The bars are followed by a CR, not a space, so they are kept; the marker after the line end
    // is changed.
    QTest::newRow("bars and CR together") << "||||\r|||| x" << "||||\n" + bars + "x";
    // Looked for eight characters at a time: changes at and past the
    // first eight, and in the characters left over at the end.
    QTest::newRow("changes far into the text")
            << "A first line of words\r\nand a second one |||| with bars\rend|"
            << "A first line of words\nand a second one " + bars + "with bars\nend|";
    // The CR is the eighth character and its LF the ninth, so the pair is split between two runs
    // of eight and must still count as one line end.
    QTest::newRow("change at the eighth character") << "0123456\r\n89abcdef\r" + QString("x")
                                                    << "0123456\n89abcdef\nx";
}

// Line ends, ends and marker lines are seen to in one pass over the text,
// in place; each change must still come out as it did when each had a pass
// of its own.
void TestDiaryImport::importedTextIsCleanedInOnePass()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // A second holder of the same data, so importedText() has to make its changes in a copy and
    // leave this one's words alone.
    const QString before = text;
    QCOMPARE(importedText(text), expected);
    // Changed in place only when no one else holds the text.
    QCOMPARE(text, before);
    // A text that needs no change is handed back without a copy.
    if (expected == text)
        QCOMPARE(importedText(text).constData(), text.constData());
}

void TestDiaryImport::mergesIntoTheDay_data()
{
    QTest::addColumn<QString>("dayText");
    QTest::addColumn<bool>("flagged");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("expectedFlag");
    QTest::addColumn<int>("outcome");
    // The outcomes are kept as int in the table, and the plan's outcome is cast the same way for
    // the comparison.
    const int newDay = int(DayOutcome::New);
    const int merged = int(DayOutcome::Merged);
    const int identical = int(DayOutcome::Identical);
    const int skipped = int(DayOutcome::Skipped);
    // An entry without a time that has the day to itself gets no heading, so the day reads as if
    // it had been written there.
    QTest::newRow("an empty day gets the text")
            << "" << false << QStringList{"|Walk"} << "Walk" << false << newDay;
    // The time would be lost without the heading, so it is written even when the day was empty.
    QTest::newRow("an empty day keeps the entry's time")
            << "" << false << QStringList{"09:14|Walk"}
            << "-- imported from Day One, 09:14 --\r\nWalk" << false << newDay;
    QTest::newRow("several entries keep their order and times")
            << "" << false << QStringList{"09:14|Walk", "18:00|Dinner\nwith Ann"}
            << "-- imported from Day One, 09:14 --\r\nWalk\r\n\r\n"
               "-- imported from Day One, 18:00 --\r\nDinner\r\nwith Ann"
            << false << newDay;
    // Words already in the day stay first and unchanged, and the heading marks where the imported
    // ones begin.
    QTest::newRow("text of the day's own goes first")
            << "Own words" << false << QStringList{"|Walk"}
            << "Own words\r\n\r\n-- imported from Day One --\r\nWalk" << false << merged;
    // Lines are compared without the white space at their ends, so "Walk  " in the day matches "
    // Walk" in the entry, and the day keeps its own spelling.
    QTest::newRow("the text is there already")
            << "Own words\r\nWalk  \r\nmore" << false << QStringList{"|  Walk\n"}
            << "Own words\r\nWalk  \r\nmore" << false << identical;
    // The search matches the first "a", fails on the second line and must try again from there:
    // the entry stands in lines two and three.
    QTest::newRow("the entry's lines stand after a false start")
            << "a\r\na\r\nb" << false << QStringList{"|a\nb"} << "a\r\na\r\nb" << false
            << identical;
    // Four lines match before "c" meets an "a". The search has to go on from the two lines "a",
    // "b" that still fit, not start anew after them: the entry stands in lines three to seven.
    QTest::newRow("the entry's lines repeat, and stand after a repeat")
            << "a\r\nb\r\na\r\nb\r\na\r\nb\r\nc" << false << QStringList{"|a\nb\na\nb\nc"}
            << "a\r\nb\r\na\r\nb\r\na\r\nb\r\nc" << false << identical;
    // Two of the entry's three lines are known, so just "b" is added, under a heading.
    QTest::newRow("the entry's lines all but the last stand in the day: the new line comes")
            << "a\r\na\r\na" << false << QStringList{"|a\na\nb"}
            << "a\r\na\r\na\r\n\r\n-- imported from Day One --\r\nb" << false << merged;
    // A day imported before, then changed in the other program: lines put
    // in, taken out, moved.
    QTest::newRow("a day changed since: only the lines that are new")
            << "First\r\nSecond\r\nThird\r\nFourth" << false
            << QStringList{"|First\nSecond\nNew one\nThird\nFourth\nNew two"}
            << "First\r\nSecond\r\nThird\r\nFourth\r\n\r\n-- imported from Day One --\r\n"
               "New one\r\nNew two"
            << false << merged;
    // The entry's lines are in the day already, in another order and with an empty line between
    // them. That counts as identical; the day is not rearranged to match.
    QTest::newRow("a day changed since: lines taken out and moved add nothing")
            << "First\r\nSecond\r\nThird\r\nFourth" << false
            << QStringList{"|Fourth\nFirst\n\nThird"} << "First\r\nSecond\r\nThird\r\nFourth"
            << false << identical;
    // One line of four is known here, against four of six in the row with lines put in. With so
    // little in common it is taken for a different text and comes whole, "First" included.
    QTest::newRow("an entry of few known lines comes whole")
            << "First\r\nSecond\r\nThird" << false << QStringList{"|First\nA\nB\nC"}
            << "First\r\nSecond\r\nThird\r\n\r\n-- imported from Day One --\r\nFirst\r\nA\r\nB\r\nC"
            << false << merged;
    // The day has one "a" where the entry has two, so the entry is not there yet.
    QTest::newRow("the entry is longer than the day")
            << "a" << false << QStringList{"|a\na"}
            << "a\r\n\r\n-- imported from Day One --\r\na\r\na" << false << merged;
    // Lines are compared whole: "Walk" is the start of "Walking" but not the same line.
    QTest::newRow("a word inside a line is not the entry")
            << "Walking" << false << QStringList{"|Walk"}
            << "Walking\r\n\r\n-- imported from Day One --\r\nWalk" << false << merged;
    // Left as it was, the line would be read as the marker of 16 January the next time the year
    // file is opened, and "b" would move to that day.
    QTest::newRow("a marker line in the text opens no day")
            << "" << false << QStringList{"|a\n|||| Tuesday 2024-01-16\nb"}
            << "a\r\n\u00A6\u00A6\u00A6\u00A6 Tuesday 2024-01-16\r\nb" << false << newDay;
    QTest::newRow("a marker inside a line ends no day")
            << "" << false << QStringList{"|see ||||| here"}
            << "see |\u00A6\u00A6\u00A6\u00A6 here" << false << newDay;
    // White space alone is no text: the day stays as it is and no empty heading is written.
    QTest::newRow("an entry without text")
            << "Own" << false << QStringList{"09:00|  \n "} << "Own" << false << skipped;
    // An entry without the flag does not clear the day's own.
    QTest::newRow("an undone day stays undone")
            << "Own" << true << QStringList{"|New"}
            << "Own\r\n\r\n-- imported from Day One --\r\nNew" << true << merged;
    // The text is there already and is not added again, but setting the flag changes the file, so
    // the outcome is merged and not identical.
    QTest::newRow("an undone entry flags the day")
            << "Task" << false << QStringList{"!|Task"} << "Task" << true << merged;
    // Entries are looked for among the lines of the day and of the entries
    // before them, across the gaps between them, one line after the other.
    QTest::newRow("entries found in the day and in the entries before them")
            << "a\r\nb\r\nc" << false
            << QStringList{"|b\nc", "|x\ny", "|y", "|a\nb", "|y\nx", "|x\ny", "|c\nx", "|y\ny", "|y\nx"}
            << "a\r\nb\r\nc\r\n\r\n-- imported from Day One --\r\nx\r\ny\r\n\r\n"
               "-- imported from Day One --\r\ny\r\nx\r\n\r\n"
               "-- imported from Day One --\r\nc\r\nx\r\n\r\n"
               "-- imported from Day One --\r\ny\r\ny"
            << false << merged;
}

void TestDiaryImport::mergesIntoTheDay()
{
    QFETCH(QString, dayText);
    QFETCH(bool, flagged);
    QFETCH(QStringList, entries);
    QFETCH(QString, expected);
    QFETCH(bool, expectedFlag);
    QFETCH(int, outcome);
    const QString yearFile = diaryPath() + QStringLiteral("/db2024.txt");
    QVERIFY(writeDiaryText(yearFile, yearWithDay15(dayText, flagged)));
    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = sourceOf(entries);

    // The plan is made before anything is written, so the outcome checked is the one a preview
    // would show.
    const ImportPlan plan = planImport(folder, source);
    // However many entries the row has, they share one date and are put together into a single day
    // of a single year.
    QCOMPARE(plan.years.size(), size_t(1));
    QCOMPARE(plan.years.front().days.size(), size_t(1));
    QCOMPARE(int(plan.years.front().days.front().outcome), outcome);
    QString error;
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    // The whole file: the day as expected, every other day as it was.
    QCOMPARE(readDiaryText(yearFile), yearWithDay15(expected, expectedFlag));
    // The file as the first import left it. The second one below must not change a character of
    // it.
    const QString once = readDiaryText(yearFile);

    // Importing again finds everything there.
    const ImportPlan again = planImport(folder, source);
    // Identical and skipped days may still be counted; new and merged ones are what would be
    // written.
    QCOMPARE(again.count(DayOutcome::New) + again.count(DayOutcome::Merged), 0);
    QVERIFY(!again.changesAnything());
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    QCOMPARE(readDiaryText(yearFile), once);
}

void TestDiaryImport::importingTwiceAddsNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The note holds a line that looks like its own day's marker. The first import writes it with
    // broken bars, and the second has to recognise the line in that form.
    QTest::newRow("daily notes") << "daily-notes" << "notes/2024-01-15.md"
                                 << QByteArray("# Monday\n- [ ] todo\n|||| Monday 2024-01-15\n");
    // Two entries with the same time and the same words: the second is found in the first. The
    // entry of 2023 makes the import create another year file as well.
    QTest::newRow("jrnl text") << "jrnl-text" << "j.txt"
                               << QByteArray("[2024-01-15 09:14] A\nb\n[2024-01-15 09:14] A\nb\n"
                                             "[2023-12-31 23:59] Old year\n");
    QTest::newRow("jrnl JSON")
            << "jrnl-json" << "j.json"
            << QByteArray(R"({"entries": [{"date": "2024-01-15", "time": "09:14", "title": "A", )"
                          R"("body": "b", "starred": true, "tags": ["@x"]}]})");
    // Both entries carry the same added tag and the same moment, so they differ in their words
    // alone.
    QTest::newRow("Day One")
            << "dayone" << "d/Journal.json"
            << dayOneExport({"2024-01-15T10:00:00Z|Europe/Berlin|a\\. b",
                             "2024-01-15T10:00:00Z|Europe/Berlin|second"},
                            QStringLiteral(R"(, "tags": ["t"])"));
    QTest::newRow("Quillory") << "quillory" << "q/db2024.txt"
                              << utf16WithBom(lines({M15 + "++++", "Words", M16, "More"}));
}

void TestDiaryImport::importingTwiceAddsNothing()
{
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QVERIFY(writeSourceFiles(sourcePath(), {{name, content}}));
    const QString first = name.section(QLatin1Char('/'), 0, 0);
    // The top folder or the file itself, whichever a user would choose: "notes/2024-01-15.md"
    // gives the folder "notes", and "j.txt" the file.
    const QString path = sourcePath() + QLatin1Char('/') + first;
    // A diary with words of its own on the day.
    const QString yearFile = diaryPath() + QStringLiteral("/db2024.txt");
    // The harder case for a second run: the imported text stands under a heading below other words
    // and has to be found there.
    QVERIFY(writeDiaryText(yearFile, yearWithDay15(QStringLiteral("Own words"), false)));
    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = readImportSource(path, *importFormatNamed(format));
    QCOMPARE(problemsOf(source), QString());
    QVERIFY(!source.entries.empty());
    QString error;
    ImportPlan done;
    QVERIFY2(writeImport(folder, source, testNow(), &error, &done), qPrintable(error));
    // The day has words of its own, so at least this one must be merged; an import that did
    // nothing would pass the checks below.
    QVERIFY(done.count(DayOutcome::Merged) >= 1);
    const QString once = readDiaryText(yearFile);
    QVERIFY(once.contains(QStringLiteral("Own words")));
    QVERIFY(!once.contains(M15 + "\r\n|||| "));

    // A second reading of the same source, as a user running it again.
    const ImportSource again = readImportSource(path, *importFormatNamed(format));
    const ImportPlan plan = planImport(folder, again);
    QCOMPARE(plan.count(DayOutcome::New) + plan.count(DayOutcome::Merged), 0);
    // A minute later, because a backup's name holds the time. A needless second backup would get a
    // name of its own and be counted below.
    QVERIFY2(writeImport(folder, again, testNow().addSecs(60), &error), qPrintable(error));
    QCOMPARE(readDiaryText(yearFile), once);
    // The second run changed nothing, so it backed up nothing either.
    QCOMPARE(QDir(diaryPath() + QStringLiteral("/Backup")).entryList(QDir::Files).size(), 1);
}

void TestDiaryImport::notesReadAYearAtATimeAreCleaned_data()
{
    QTest::addColumn<bool>("yearFileExists");
    QTest::newRow("into a year file still to be made") << false;
    QTest::newRow("into a year file") << true;
}

// Notes are read a year at a time as the import comes to them, not when the
// source is opened: their marker lines and line ends are seen to all the
// same.
void TestDiaryImport::notesReadAYearAtATimeAreCleaned()
{
    QFETCH(bool, yearFileExists);
    const QString yearFile = diaryPath() + QStringLiteral("/db2024.txt");
    if (yearFileExists)
        QVERIFY(writeDiaryText(yearFile, yearWithDay15(QString(), false)));
    // One note with the three kinds of line end, CR LF, CR and LF, and a marker line in the
    // middle.
    QVERIFY(writeSourceFiles(sourcePath(),
                             {{"2024-01-15.md", "a\r\n|||| Tuesday 2024-01-16\rb\n"}}));
    const ImportSource source = openImportSource(sourcePath(), ImportFormat::DailyNotes);
    // Makes sure the notes were merely located when the source was opened, which is the case this
    // test is about.
    QVERIFY(!source.located.empty());
    QString error;
    QVERIFY2(writeImport(DiaryFolder(diaryPath(), nullptr), source, testNow(), &error),
             qPrintable(error));
    // The expected file is the same for both rows: a year file made by the import holds the empty
    // days just as the one that was there before.
    QCOMPARE(readDiaryText(yearFile),
             yearWithDay15(QStringLiteral("a\r\n\u00A6\u00A6\u00A6\u00A6 Tuesday 2024-01-16\r\nb"),
                           false));
}

void TestDiaryImport::previewWritesNothing()
{
    QVERIFY(writeDiaryText(diaryPath() + QStringLiteral("/db2024.txt"),
                           yearWithDay15(QStringLiteral("Own"), false)));
    const QByteArray before = readBytes(diaryPath() + QStringLiteral("/db2024.txt"));
    // One note for each case: merged into "Own", new in a file that exists, blank, new in a year
    // without a file, and a date that does not exist.
    QVERIFY(writeSourceFiles(sourcePath(), {{"2024-01-15.md", "Imported\nsecond line"},
                                            {"2024-01-16.md", "Fresh"},
                                            {"2024-01-17.md", "   "},
                                            {"2023-06-01.md", "Old"},
                                            {"2023-02-30.md", "x"}}));
    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportPlan plan = planImport(folder, readImportSource(sourcePath(), ImportFormat::DailyNotes));
    const QString preview = importPreview(plan);
    const QString diary = QDir::toNativeSeparators(diaryPath());
    // A line for the year with its counts, then its days with the first line of the text:
    // "Imported" is shown, "second line" is not. In 2024 the 16th is new, the 15th merged and the
    // 17th skipped, hence 1, 1, 0, 1.
    const QStringList expected = {
            QStringLiteral("2023 (%1/db2023.txt, to be created): 1 new, 0 merged, 0 identical, 0 skipped").arg(diary),
            "  2023-06-01 new: Old",
            QStringLiteral("2024 (%1/db2024.txt): 1 new, 1 merged, 0 identical, 1 skipped").arg(diary),
            "  2024-01-15 merged: Imported",
            "  2024-01-16 new: Fresh",
            "  2024-01-17 skipped: no text",
            "Not imported:",
    };
    // Compared up to the heading of the problems; what follows is checked for its message alone.
    QCOMPARE(preview.split(QLatin1Char('\n')).mid(0, expected.size()), expected);
    QVERIFY2(preview.contains(QStringLiteral("2023-02-30 is not a date")), qPrintable(preview));
    QCOMPARE(readBytes(diaryPath() + QStringLiteral("/db2024.txt")), before);
    // A single name in the folder: neither db2023.txt, announced as to be created, nor a backup
    // folder was made.
    QCOMPARE(QDir(diaryPath()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{"db2024.txt"});
}

void TestDiaryImport::backsUpOnlyTheYearsThatChange()
{
    QVERIFY(writeDiaryText(diaryPath() + QStringLiteral("/db2024.txt"), yearWithDay15("Own", false)));
    // This file already has what the note for 2022 says, so its year is planned but has nothing to
    // change.
    QVERIFY(writeDiaryText(diaryPath() + QStringLiteral("/db2022.txt"), lines({"|||| Saturday 2022-01-01", "Same"})));
    const QByteArray old2024 = readBytes(diaryPath() + QStringLiteral("/db2024.txt"));
    const QByteArray old2022 = readBytes(diaryPath() + QStringLiteral("/db2022.txt"));
    QVERIFY(writeSourceFiles(sourcePath(), {{"2024-01-15.md", "New"}, {"2023-01-01.md", "Fresh"},
                                            {"2022-01-01.md", "Same"}}));
    const DiaryFolder folder(diaryPath(), nullptr);
    QString error;
    QVERIFY2(writeImport(folder, readImportSource(sourcePath(), ImportFormat::DailyNotes),
                         testNow(), &error),
             qPrintable(error));
    const QDir backups(diaryPath() + QStringLiteral("/Backup"));
    // 2022 does not change and 2023 had no file to keep, so there is one backup. Its name holds
    // the year and the time given by testNow(), 2024-01-15 09:30:00.
    QCOMPARE(backups.entryList(QDir::Files), QStringList{"db2024_20240115093000.bak"});
    // The backup holds the bytes from before the import, so it was taken before the year file was
    // written.
    QCOMPARE(readBytes(backups.filePath(QStringLiteral("db2024_20240115093000.bak"))), old2024);
    QCOMPARE(readBytes(diaryPath() + QStringLiteral("/db2022.txt")), old2022);
    QVERIFY(readDiaryText(diaryPath() + QStringLiteral("/db2023.txt"))
                    .contains(QStringLiteral("|||| Sunday 2023-01-01\r\nFresh\r\n")));
    // Scratch files used on the way to the finished year files must be gone after a successful
    // import.
    QVERIFY(scratchFilesIn(diaryPath()).isEmpty());
}

void TestDiaryImport::importsNothingTooLargeToOpenAgain_data()
{
    // Years that have a file of empty days before the import; the others would be created by it.
    QTest::addColumn<QList<int>>("yearFiles");
    // "YYYY-MM-DD big" or "YYYY-MM-DD small": a daily note of that day.
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<int>("tooLarge");
    QTest::newRow("a new year file") << QList<int>{} << QStringList{"2024-01-15 big"} << 2024;
    QTest::newRow("a year file that grows") << QList<int>{2024} << QStringList{"2024-01-15 big"}
                                            << 2024;
    QTest::newRow("a new year file fits, a later one does not")
            << QList<int>{} << QStringList{"2023-03-01 small", "2024-01-15 big"} << 2024;
    QTest::newRow("a year file fits, a later new one does not")
            << QList<int>{2023} << QStringList{"2023-03-01 small", "2024-01-15 big"} << 2024;
    // The year that fits comes first and would need a new file. It must not be left behind when
    // the later year turns out too large.
    QTest::newRow("a new year file fits, a later year file does not")
            << QList<int>{2025} << QStringList{"2024-01-15 small", "2025-01-15 big"} << 2025;
}

// A small source can make a year file larger than the diary reads: the import
// then writes nothing at all, and says which year file and why.
void TestDiaryImport::importsNothingTooLargeToOpenAgain()
{
    QFETCH(QList<int>, yearFiles);
    QFETCH(QStringList, notes);
    QFETCH(int, tooLarge);
    // A year file of empty days is some 20 KB; a big note, 24 KB of UTF-8,
    // is twice that in the year file's UTF-16, with CR LF line ends.
    const qint64 limit = 64 * 1024;
    SourceFiles files;
    for (const QString &note : notes) {
        // The line has 47 characters with its line end, so it is repeated 510 times, 23,970 bytes
        // as a note. In the year file each takes 48 characters of two bytes, 48,960 in all, and
        // with some 20 KB of empty days that passes the limit of 65,536.
        const QString line = QStringLiteral("Words that take twice the room in a year file.\n");
        files.insert(note.section(QLatin1Char(' '), 0, 0) + QStringLiteral(".md"),
                     note.endsWith(QLatin1String("big")) ? line.repeated(24000 / line.size()).toUtf8()
                                                         : QByteArray("Fresh"));
    }
    QVERIFY(writeSourceFiles(sourcePath(), files));
    // Names and bytes of the year files as they were, to be compared with the whole folder after
    // the refusal.
    QMap<QString, QByteArray> before;
    for (const int year : yearFiles) {
        const QString path = diaryPath() + QStringLiteral("/db%1.txt").arg(year);
        QVERIFY(writeDiaryText(path, yearFileFixture(year)));
        before.insert(QFileInfo(path).fileName(), readBytes(path));
    }
    // Spelled as the messages spell it: absolute, with the platform's separators.
    const QString tooLargeFile = QDir::toNativeSeparators(
            QFileInfo(diaryPath() + QStringLiteral("/db%1.txt").arg(tooLarge)).absoluteFilePath());
    const DiaryFolder folder(diaryPath(), nullptr);
    {
        // Lowers the limit while it is in scope. The block ends before the last import, which
        // therefore runs with the ordinary limit.
        const fileio::LargestDiaryFileForTests smaller(limit);
        const ImportSource source = openImportSource(sourcePath(), ImportFormat::DailyNotes);
        // The preview has to warn of the same file as the import, so a user learns of it before
        // trying.
        const QString preview = importPreview(planImport(folder, source));
        QVERIFY2(preview.contains(tooLargeFile)
                         && preview.contains(QStringLiteral("larger than a diary file can be")),
                 qPrintable(preview));
        QString error;
        QVERIFY(!writeImport(folder, source, testNow(), &error));
        QVERIFY2(error.contains(tooLargeFile)
                         && error.contains(QStringLiteral("larger than a diary file can be"))
                         && error.contains(QStringLiteral("Nothing was imported.")),
                 qPrintable(error));
    }
    // The whole folder is compared, so a new year file or a changed one would both show.
    QCOMPARE(filesUnder(diaryPath()), before);

    // With room enough, the same source comes in whole.
    QString error;
    QVERIFY2(writeImport(folder, openImportSource(sourcePath(), ImportFormat::DailyNotes),
                         testNow(), &error),
             qPrintable(error));
    // Shows that the row really makes a file above the lowered limit, so the refusal had the
    // reason it gave.
    QVERIFY(QFileInfo(tooLargeFile).size() > limit);
}

void TestDiaryImport::cancelledImportWritesNothing_data()
{
    QTest::addColumn<int>("stopAt"); // the step whose progress says stop
    QTest::addColumn<bool>("finished");
    // Three years planned, then 2023 made, then 2022 and 2024 backed up and
    // written: from there on the import finishes.
    QTest::newRow("before the first year") << 0 << false;
    QTest::newRow("while the years are planned") << 2 << false;
    QTest::newRow("before the new year file is made") << 3 << false;
    QTest::newRow("after the new year file is made") << 4 << false;
    QTest::newRow("once the year files are written") << 5 << true;
    QTest::newRow("never") << 100 << true;
}

void TestDiaryImport::cancelledImportWritesNothing()
{
    QFETCH(int, stopAt);
    QFETCH(bool, finished);
    QMap<QString, QByteArray> before;
    for (const int year : {2022, 2024}) {
        const QString name = QStringLiteral("db%1.txt").arg(year);
        QVERIFY(writeDiaryText(diaryPath() + QLatin1Char('/') + name, yearFileFixture(year)));
        before.insert(name, readBytes(diaryPath() + QLatin1Char('/') + name));
    }
    QVERIFY(writeSourceFiles(sourcePath(), {{"2022-03-01.md", "One"}, {"2023-03-01.md", "Two"},
                                            {"2024-03-01.md", "Three"}}));
    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = openImportSource(sourcePath(), ImportFormat::DailyNotes);
    int asked = 0;
    // Asked before each step with the number done so far; the answer true means go on. A total
    // other than 6, three years planned, one file made and two written, would stop the import at
    // the first question and fail the test.
    const ImportProgress progress = [&](int done, int steps) {
        ++asked;
        return done < stopAt && steps == 6;
    };
    QString error;
    ImportPlan done;
    QCOMPARE(writeImport(folder, source, testNow(), &error, &done, progress), finished);
    QCOMPARE(done.cancelled, !finished);
    // With stopAt 2 the questions come at 0, 1 and 2 steps done, which is three. There are six at
    // the most, one before each step.
    QCOMPARE(asked, std::min(stopAt + 1, 6));
    if (!finished) {
        QCOMPARE(error, QStringLiteral("The import was cancelled; nothing was written."));
        // In the row where 2023's file had been made already, this means it was taken away again.
        QCOMPARE(filesUnder(diaryPath()), before);
    } else {
        // In the row with stopAt 5 the last answer was to stop, but a year file was written by
        // then, so the import went on and reports no error.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(done.count(DayOutcome::New), 3);
        // Backups of 2022 and 2024; the file for 2023 is new and has nothing to back up.
        QCOMPARE(QDir(diaryPath() + QStringLiteral("/Backup")).entryList(QDir::Files).size(), 2);
    }

    // A preview stops as well, with the years planned so far.
    const ImportPlan plan = planImport(folder, openImportSource(sourcePath(),
                                                                ImportFormat::DailyNotes),
                                       [](int done, int) { return done < 1; });
    // The answer is yes at 0 years done and no at 1, so exactly one year is in the plan.
    QVERIFY(plan.cancelled);
    QCOMPARE(plan.years.size(), size_t(1));
}

void TestDiaryImport::unreadableYearFileIsLeftAlone()
{
    const QString yearFile = diaryPath() + QStringLiteral("/db2024.txt");
    // The mark of little-endian UTF-32 and the letter x. The length is given because the bytes
    // hold zeros.
    const QByteArray utf32("\xFF\xFE\0\0x\0\0\0", 8);
    QVERIFY(writeBytes(yearFile, utf32));
    QVERIFY(writeSourceFiles(sourcePath(), {{"2024-01-15.md", "New"}, {"2023-01-01.md", "Fresh"}}));
    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = readImportSource(sourcePath(), ImportFormat::DailyNotes);
    const QString preview = importPreview(planImport(folder, source));
    // The day is shown as skipped with the reason, not as new: what the file holds for that day is
    // unknown.
    QVERIFY2(preview.contains(QStringLiteral("2024-01-15 skipped: the year file cannot be read")),
             qPrintable(preview));
    QVERIFY2(preview.contains(QStringLiteral("UTF-32")), qPrintable(preview));
    QString error;
    // The import still succeeds: an unreadable year is left out, and the one it can write, 2023,
    // is made.
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    // Writing to a file that could not be read would lose what it holds, so its bytes must be the
    // same.
    QCOMPARE(readBytes(yearFile), utf32);
    QVERIFY(QFile::exists(diaryPath() + QStringLiteral("/db2023.txt")));
}

// A step that fails anywhere in the write stops it with the file named; every
// year file is then its old or its new version, and the import run again
// finishes the work.
void TestDiaryImport::failedStepLeavesEveryFileOldOrNew()
{
    QVERIFY(writeSourceFiles(sourcePath(), {{"2024-01-15.md", "New"}, {"2023-01-01.md", "Fresh"},
                                            {"2025-03-01.md", "Later"}}));
    const ImportSource source = readImportSource(sourcePath(), ImportFormat::DailyNotes);
    const QStringList names = {"db2023.txt", "db2024.txt", "db2025.txt"};
    // Gives the three years different starts: 2024 has words to merge with, 2025 an empty day to
    // fill and 2023 no file, so the faults also fall on the making of a new one.
    const auto setUp = [&](const QString &folder) {
        return writeDiaryText(folder + QStringLiteral("/db2024.txt"), yearWithDay15("Own", false))
                && writeDiaryText(folder + QStringLiteral("/db2025.txt"), yearFileFixture(2025));
    };
    // A missing file gets a text of its own, so that "not made yet" can be compared like any other
    // old version.
    const auto filesIn = [&](const QString &folder) {
        QList<QByteArray> files;
        for (const QString &name : names)
            files << (QFile::exists(folder + QLatin1Char('/') + name)
                              ? readBytes(folder + QLatin1Char('/') + name)
                              : QByteArray("<none>"));
        return files;
    };
    // An import without faults in a folder apart gives both versions that a file may have
    // afterwards.
    QTemporaryDir reference;
    QVERIFY(setUp(reference.path()));
    const QList<QByteArray> old = filesIn(reference.path());
    QString error;
    QVERIFY(writeImport(DiaryFolder(reference.path(), nullptr), source, testNow(), &error));
    const QList<QByteArray> fresh = filesIn(reference.path());

    fileio::FaultPlan faults;
    // The number of steps is not known beforehand, so the loop has no end of its own: it goes on
    // until an import comes through with nothing to report.
    for (int step = 1;; ++step) {
        // Stops the test if the import should fail at every step, where the loop would otherwise
        // not end.
        QVERIFY2(step < 500, "the import never finished");
        QTemporaryDir diary;
        QVERIFY(setUp(diary.path()));
        // After the set-up and not before it, so that step 1 is the first step of the import
        // itself.
        faults.reset();
        faults.inject(step, EIO);
        const DiaryFolder folder(diary.path(), nullptr);
        error.clear();
        ImportPlan done;
        const bool written = writeImport(folder, source, testNow(), &error, &done);
        const QList<QByteArray> left = filesIn(diary.path());
        // A year file that could not be read is left out and reported.
        if (written && !done.problems.isEmpty())
            error = done.problems.constFirst().text;
        if (written && done.problems.isEmpty()) {
            // With no error and no problem the result must be the complete one; a loss that went
            // unreported would show here.
            QCOMPARE(left, fresh);
            // At least three steps must have failed before, or the faults did not reach the import
            // and the test proved nothing.
            QVERIFY(step > 3);
            break;
        }
        // The system's own words for EIO, so the message passes on the cause and not just the fact
        // of a failure.
        QVERIFY2(error.contains(QStringLiteral("Input/output error")), qPrintable(error));
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(left.at(i) == old.at(i) || left.at(i) == fresh.at(i),
                     qPrintable(QStringLiteral("step %1: %2 is neither version").arg(step).arg(names.at(i))));
        // The fault is cleared and the same import run again on what was left. The clock is a
        // second on, which gives a backup of this run a name of its own.
        faults.reset();
        QVERIFY2(writeImport(folder, source, testNow().addSecs(1), &error), qPrintable(error));
        // The same bytes as without a fault: days written before the failure are found again and
        // not added twice.
        QCOMPARE(filesIn(diary.path()), fresh);
        // This includes scratch files of the failed run, which the second one must not leave lying
        // about either.
        QVERIFY(scratchFilesIn(diary.path()).isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestDiaryImport)
#include "tst_diary_import.moc"
