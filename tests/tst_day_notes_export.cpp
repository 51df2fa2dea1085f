// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_export.h"
#include "day_files_export.h"
#include "diary_text.h"
#include "diary_import.h"
#include "export_fixture.h"
#include "import_fixture.h"
#include "import_sources.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

// The diary out as one Markdown note a day (--export days-markdown), and
// back in through the daily-notes import without losing a day, a word or an
// undone flag.

using NoteFiles = QMap<QString, QString>;
// Lets the map be a column type for addColumn and QFETCH. The macro has to stand outside any
// namespace, and the alias keeps the comma of QMap<QString, QString> out of its argument.
Q_DECLARE_METATYPE(NoteFiles)

namespace {

int runExport(QStringList arguments, const QString &folder, QString *errText)
{
    for (QString &argument : arguments)
        argument.replace(QLatin1String("FOLDER"), folder);
    arguments.prepend(QStringLiteral("quillory"));
    QString outText;
    QTextStream out(&outText);
    QTextStream err(errText);
    return exportFromCommandLine(arguments, out, err);
}

NoteFiles notesIn(const QString &folder)
{
    NoteFiles notes;
    for (const QString &name : namesIn(folder))
        notes.insert(name, QString::fromUtf8(readBytes(folder + QLatin1Char('/') + name)));
    return notes;
}

// Every day of a diary with words or an undone flag, as the diary shows it
// (a line holding "|||| " that opens no day is part of the day before):
// "YYYY-MM-DD text" with "|" for line ends, " undone" when flagged.
QStringList daysOf(const QString &folder)
{
    ExportRequest request;
    request.folder = DiaryFolder(folder, nullptr);
    // Wide enough for every year a year file can be named for, 1 to 9999.
    request.from = QDate(1, 1, 1);
    request.to = QDate(9999, 12, 31);
    DiaryExtract extract;
    QString error;
    // A failed read gives a list holding just the error, which then shows up in the comparison of
    // the caller.
    if (readForExport(request, &extract, &error) != ExportOutcome::Done)
        return {error};
    QStringList days;
    for (const ExportYear &year : extract.years) {
        for (const ExportDay &day : year.days) {
            QString text = trimmedDiary(day.text).toString();
            // CR LF goes first; the other way round the CR would be left in front of each bar.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
            text.replace(QLatin1Char('\n'), QLatin1Char('|'));
            days << day.date.toString(Qt::ISODate) + QLatin1Char(' ') + text
                            + (day.undone ? QStringLiteral(" undone") : QString());
        }
    }
    return days;
}

} // namespace

class TestDayNotesExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void writesOneNotePerDay_data();
    void writesOneNotePerDay();
    void refusesToWriteOverTheDiary();
    void roundTripKeepsDaysTextsAndFlags();

private:
    // Made anew by init() for each row; when it is replaced, the old folder is deleted with all it
    // holds.
    std::unique_ptr<QTemporaryDir> dir;
    QString diary() const { return dir->filePath(QStringLiteral("diary")); }
    // init() does not create this folder, so the export has to, unless a test makes it first.
    QString notes() const { return dir->filePath(QStringLiteral("notes")); }
};

void TestDayNotesExport::initTestCase()
{
    // Points the standard locations at test folders, away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestDayNotesExport::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(diary()));
    QVERIFY(writeExportFixture(diary()));
}

void TestDayNotesExport::writesOneNotePerDay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<NoteFiles>("expected"); // the notes folder after the export
    QTest::addColumn<QString>("message");    // on failure
    // The front matter carries the flag. The words follow as typed, without Markdown escapes, with
    // LF line ends, and "|||| not a date" stays a line of the 15th.
    const QString day15 = QStringLiteral("---\nundone: true\n---\nDear diary, 1 < 2 & 3 > 2\n"
                                         "# not a heading\n- not a list\n\n"
                                         "*stars* and _under_ [link](x) `code`\n"
                                         "|||| not a date\n  indented\n");
    QTest::newRow("all years, undone day with front matter, words unescaped")
            << QStringList{"--export", "days-markdown", "--output", "NOTES", "FOLDER"} << 0
            << NoteFiles{{"2024-01-15.md", day15},
                         {"2024-01-16.md", "Second day\n"},
                         {"2024-02-01.md", "February\n"},
                         {"2025-01-01.md", "New year\n"}}
            << QString();
    // The range leaves out 2024-01-15 and 2025-01-01, which the row above writes. The jumble has
    // no date and comes along in spite of the range.
    QTest::newRow("a range, with the jumble")
            << QStringList{"--export", "days-markdown", "--from", "2024-01-16", "--to",
                           "2024-12-31", "--include-jumble", "--output", "NOTES", "FOLDER"}
            << 0
            << NoteFiles{{"2024-01-16.md", "Second day\n"},
                         {"2024-02-01.md", "February\n"},
                         {"jumble.md", "loose note\n<b>bold</b> & more\n"}}
            << QString();
    // A day without words gives an empty file here; the first row, which lacks --include-empty,
    // has no note for it.
    QTest::newRow("empty days when asked")
            << QStringList{"--export", "days-markdown", "--from", "2024-01-14", "--to",
                           "2024-01-14", "--include-empty", "--output", "NOTES", "FOLDER"}
            << 0 << NoteFiles{{"2024-01-14.md", ""}} << QString();
    // Exit code 2 goes with arguments that are wrong in themselves; the last row gets 1, as its
    // fault shows only on disk.
    QTest::newRow("no output folder")
            << QStringList{"--export", "days-markdown", "FOLDER"} << 2 << NoteFiles{}
            << "needs --output FOLDER";
    QTest::newRow("standard output")
            << QStringList{"--export", "days-markdown", "--output", "-", "FOLDER"} << 2
            << NoteFiles{} << "needs --output FOLDER";
    QTest::newRow("output is a file")
            << QStringList{"--export", "days-markdown", "--output", "FOLDER/db2025.txt", "FOLDER"}
            << 1 << NoteFiles{} << "is not a folder";
}

void TestDayNotesExport::writesOneNotePerDay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(NoteFiles, expected);
    QFETCH(QString, message);
    // The rows can only name NOTES and FOLDER, because the data function runs before init() has
    // made the temporary folder.
    arguments.replaceInStrings(QStringLiteral("NOTES"), notes());
    const QByteArray year2025 = readBytes(diary() + QStringLiteral("/db2025.txt"));
    QString errText;
    QCOMPARE(runExport(arguments, diary(), &errText), exitCode);
    QVERIFY2(errText.contains(message), qPrintable(errText));
    QCOMPARE(notesIn(notes()), expected);
    QCOMPARE(readBytes(diary() + QStringLiteral("/db2025.txt")), year2025);
}

// A note's name that is a link to one of the diary's files is refused, and
// the file keeps its words.
void TestDayNotesExport::refusesToWriteOverTheDiary()
{
    QVERIFY(QDir().mkpath(notes()));
    const QString year = diary() + QStringLiteral("/db2025.txt");
    const QByteArray before = readBytes(year);
    QVERIFY(QFile::link(year, notes() + QStringLiteral("/2025-01-01.md")));
    QString errText;
    // The range holds a single day, so the one note to write is the one whose name is the link.
    QCOMPARE(runExport({"--export", "days-markdown", "--from", "2025-01-01", "--to", "2025-01-01",
                        "--output", notes(), "FOLDER"},
                       diary(), &errText),
             1);
    QVERIFY2(errText.contains(QStringLiteral("one of the diary's own files")), qPrintable(errText));
    QCOMPARE(readBytes(year), before);
}

// Several years, undone days with and without words, a day opening with a
// rule, lines that look like markers: exported and imported into an empty
// diary, every day comes back with its words and flag. The one change is
// the import's own: "|||| " inside a day is written "¦¦¦¦ ", so that it can
// never open a day.
void TestDayNotesExport::roundTripKeepsDaysTextsAndFlags()
{
    const QString from = dir->filePath(QStringLiteral("from"));
    const QString into = dir->filePath(QStringLiteral("into"));
    QVERIFY(QDir().mkpath(from));
    QVERIFY(QDir().mkpath(into));
    // 3 January has neither words nor a flag and is not expected back; 2 January has only a flag
    // and is.
    QVERIFY(writeDiaryText(from + QStringLiteral("/db2022.txt"),
                           lines({"|||| Saturday 2022-01-01", "Year one", "  two spaces in", "",
                                  "|||| Sunday 2022-01-02++++", "", "|||| Monday 2022-01-03", ""})));
    // The text of 1 March looks like front matter with a flag. It must come back as words, with
    // the day not undone.
    QVERIFY(writeDiaryText(from + QStringLiteral("/db2023.txt"),
                           lines({"|||| Tuesday 2023-02-28++++", "Taxes", "- [ ] undone",
                                  "|||| not a date", "", "|||| Wednesday 2023-03-01",
                                  "---", "undone: true", "---", "a rule, not a flag"})));
    // The marker after "mid" belongs to the words of 29 February; 1 March is opened by the line
    // below it.
    QVERIFY(writeDiaryText(from + QStringLiteral("/db2024.txt"),
                           lines({"|||| Thursday 2024-02-29", "Leap", "mid |||| Friday 2024-03-01",
                                  "|||| Friday 2024-03-01", "#tag day", ""})));
    QString errText;
    QCOMPARE(runExport({"--export", "days-markdown", "--output", notes(), "FOLDER"}, from,
                       &errText),
             0);
    QVERIFY2(errText.isEmpty(), qPrintable(errText));

    const ImportSource source = readImportSource(notes(), ImportFormat::DailyNotes);
    QCOMPARE(problemsOf(source), QString());
    QString error;
    QVERIFY2(writeImport(DiaryFolder(into, nullptr), source, testNow(), &error), qPrintable(error));

    QStringList expected = daysOf(from);
    // daysOf() has already turned line ends into bars, so a line starting "|||| " shows as five
    // bars and a space. The match takes the last four, next to the space, and leaves the line
    // end's bar alone.
    expected.replaceInStrings(QStringLiteral("|||| "), QStringLiteral("\u00A6\u00A6\u00A6\u00A6 "));
    // Two days from each of the three years. The count also catches a failed read, which would
    // give a list of one.
    QCOMPARE(expected.size(), 6);
    QCOMPARE(daysOf(into), expected);
}

QTEST_GUILESS_MAIN(TestDayNotesExport)
#include "tst_day_notes_export.moc"
