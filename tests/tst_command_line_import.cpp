// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_import.h"
#include "import_fixture.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

// quillory --import PATH [--format NAME] [--dry-run] [FOLDER]: the preview,
// the write, and the exit status for every kind of outcome.

Q_DECLARE_METATYPE(SourceFiles)

class TestCommandLineImport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exitStatus_data();
    void exitStatus();
    void dryRunWritesNothing();
    void theProgramImports();
    void mergesAConflictCopyAndLeavesIt();
    void importsPeersJournals_data();
    void importsPeersJournals();
    void namesNotesOfNoDay();
    void refusesWhatItCannotImportSafely_data();
    void refusesWhatItCannotImportSafely();

private:
    // Runs the import inside the test process and returns its exit status, leaving what it printed
    // in out and err.
    int run(const QStringList &arguments);
    std::unique_ptr<QTemporaryDir> dir;
    // out and err hold the text of the latest run() and no more, so a test has to check one run
    // before it starts the next.
    QString out;
    QString err;
    // Both paths are built from dir on each call, so they are valid from init() on and follow the
    // folder of the current row.
    QString notes() const { return dir->filePath(QStringLiteral("notes")); }
    QString diary() const { return dir->filePath(QStringLiteral("diary")); }
};

void TestCommandLineImport::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The diary starts as an empty folder, so a year file found there later was written by the
    // import under test.
    QVERIFY(QDir().mkpath(diary()));
    // Two good notes of 2024 are the common source. Tests that count days have to add these two to
    // the files they write themselves.
    QVERIFY(writeSourceFiles(notes(), {{"2024-01-15.md", "Walk"}, {"2024-01-16.md", "Rain"}}));
}

int TestCommandLineImport::run(const QStringList &arguments)
{
    // Some tests run the import several times and look for different counts; text from an earlier
    // run would let a later check pass wrongly.
    out.clear();
    err.clear();
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    return importFromCommandLine(QStringList{QStringLiteral("quillory")} + arguments, outStream,
                                 errStream);
}

// Status 0 means all was imported, 1 that something in the source was left out, and 2 that the
// arguments or the source cannot be used at all. The last column tells whether the year file must
// exist afterwards, which differs between 1 and 2 here.
void TestCommandLineImport::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("written");
    QTest::newRow("format guessed") << QStringList{"--import", "NOTES", "DIARY"} << 0
                                    << "2 new and 0 merged days" << true;
    QTest::newRow("format named") << QStringList{"--format", "daily-notes", "--import", "NOTES", "DIARY"}
                                  << 0 << "(daily-notes)" << true;
    // One bad name does not hold back the rest: the good days are written, and the status still
    // tells a script that something was left out.
    QTest::newRow("a bad file among good ones")
            << QStringList{"--import", "NOTES", "DIARY"} << 1 << "2023-02-30 is not a date" << true;
    QTest::newRow("no path") << QStringList{"--import"} << 2 << "--import needs a value" << false;
    QTest::newRow("a path that is not there")
            << QStringList{"--import", "NOTES/nothing", "DIARY"} << 2 << "There is no file or folder"
            << false;
    QTest::newRow("an unknown format")
            << QStringList{"--import", "NOTES", "--format", "wordperfect", "DIARY"} << 2
            << "use daily-notes, jrnl-text, jrnl-json, dayone, quillory" << false;
    QTest::newRow("a folder that is not there")
            << QStringList{"--import", "NOTES", "DIARY/none"} << 2 << "There is no folder" << false;
    QTest::newRow("two folders") << QStringList{"--import", "NOTES", "DIARY", "DIARY"} << 2
                                 << "Unexpected argument" << false;
    // The empty diary folder serves as a source in which no format can be recognised, and it
    // exists, so the failure is not about a missing path.
    QTest::newRow("a source of no known kind")
            << QStringList{"--import", "DIARY", "DIARY"} << 2 << "Name the format with --format"
            << false;
}

void TestCommandLineImport::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, written);
    // The tag is wrapped in a QByteArray so that == compares the text and not two pointers. Just
    // this row gets the extra file, as its arguments are the same as in the first row.
    if (QByteArray(QTest::currentDataTag()) == "a bad file among good ones")
        QVERIFY(writeBytes(notes() + QStringLiteral("/2023-02-30.md"), "x"));
    // The words are replaced inside longer arguments too, so "NOTES/nothing" becomes a missing
    // path within the real notes folder.
    arguments.replaceInStrings(QStringLiteral("NOTES"), notes());
    arguments.replaceInStrings(QStringLiteral("DIARY"), diary());
    QCOMPARE(run(arguments), status);
    // Both streams are searched together, since summaries and errors may go to different ones and
    // the rows do not say which.
    QVERIFY2((out + err).contains(message), qPrintable(out + err));
    // Both good notes are of 2024, so this one year file shows whether anything was imported.
    QCOMPARE(QFile::exists(diary() + QStringLiteral("/db2024.txt")), written);
}

void TestCommandLineImport::dryRunWritesNothing()
{
    QCOMPARE(run({QStringLiteral("--import"), notes(), QStringLiteral("--dry-run"), diary()}), 0);
    // The preview gives the date, whether the day is new, and its first words, so a dry run is of
    // use before the real one.
    QVERIFY2(out.contains(QStringLiteral("  2024-01-15 new: Walk\n")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("Dry run: nothing was written.")), qPrintable(out));
    QCOMPARE(QDir(diary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The program itself, without a display: the option reaches the import.
void TestCommandLineImport::theProgramImports()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these gone there is no screen to connect to. QT_QPA_PLATFORM goes as well, because a
    // value set for the test run, such as offscreen, would hide a program that needs a display.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.setProcessEnvironment(environment);
    // QUILLORY_PATH has to be defined by the build as a string literal holding the program's path.
    program.start(QStringLiteral(QUILLORY_PATH), {QStringLiteral("--import"), notes(), diary()});
    QVERIFY(program.waitForFinished(60000));
    // Checked before the exit code, which has no meaning after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
    QVERIFY(readDiaryText(diary() + QStringLiteral("/db2024.txt"))
                    .contains(QStringLiteral("|||| Monday 2024-01-15\r\nWalk\r\n")));
    // The diary held no file before this import, and the import must leave no Backup folder
    // either.
    QCOMPARE(QDir(diary() + QStringLiteral("/Backup")).exists(), false);
}

// A sync tool's copy beside its year file, named on the command line: its
// days are merged, and the copy stays, as no one is there to be asked.
void TestCommandLineImport::mergesAConflictCopyAndLeavesIt()
{
    const QString copy = diary() + QStringLiteral("/db2024.sync-conflict-20241101-101010-ABCDEFG.txt");
    // The copy holds all of the year file's day and one line more. Such a day can take the longer
    // text as it is, without a line telling where the addition came from.
    QVERIFY(writeDiaryText(diary() + QStringLiteral("/db2024.txt"),
                           lines({"|||| Monday 2024-01-15", "Walk"})));
    QVERIFY(writeDiaryText(copy, lines({"|||| Monday 2024-01-15", "Walk", "and swim"})));
    QCOMPARE(run({QStringLiteral("--import"), copy, diary()}), 0);
    QVERIFY2(out.contains(QStringLiteral("(quillory)")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("0 new and 1 merged days")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("is left where it is")), qPrintable(out));
    QVERIFY(readDiaryText(diary() + QStringLiteral("/db2024.txt"))
                    .contains(QStringLiteral("|||| Monday 2024-01-15\r\nWalk\r\nand swim\r\n")));
    // This phrase would mark words added from another source; here the day just grows from "Walk"
    // to "Walk" and "and swim".
    QVERIFY(!readDiaryText(diary() + QStringLiteral("/db2024.txt")).contains(QStringLiteral("merged from")));
    QVERIFY(QFile::exists(copy));
    // The copy is still there, so it may well be imported again. The second run must find its
    // words in the diary and change nothing.
    QCOMPARE(run({QStringLiteral("--import"), copy, diary()}), 0);
    QVERIFY2(out.contains(QStringLiteral("0 new and 0 merged days")), qPrintable(out));
}

// Other programs' journals as their users hand them over: RedNotebook's
// backup zip, found as such or named; a day changed in RedNotebook since
// the last import brings only its new lines; notes of no day are named.
void TestCommandLineImport::importsPeersJournals_data()
{
    QTest::addColumn<QStringList>("format"); // "--format NAME", or none
    // An empty list adds no arguments, so this row leaves the format to be guessed from the zip
    // while the rest of the test stays the same.
    QTest::newRow("RedNotebook backup, guessed") << QStringList();
    QTest::newRow("RedNotebook backup, named") << QStringList{"--format", "rednotebook"};
}

void TestCommandLineImport::importsPeersJournals()
{
    QFETCH(QStringList, format);
    const QString backup = dir->filePath(QStringLiteral("backup.zip"));
    // The month comes from the file name and the day from the key, so data/2024-01.txt with 15
    // gives 2024-01-15. The category with an entry turns into "Mood: tired" and the tag into
    // "#sick", after the text.
    const QByteArray before = "15:\n  text: |-\n    Walk\n    Lunch\n    Swim\n"
                              "  Mood: {tired: null}\n  Tags: {sick: null}\n";
    QVERIFY(writeZip(backup, {{"data/2024-01.txt", before}}));
    QCOMPARE(run(format + QStringList{QStringLiteral("--import"), backup, diary()}), 0);
    QVERIFY2(out.contains(QStringLiteral("1 new and 0 merged days")), qPrintable(out + err));
    const QString yearFile = diary() + QStringLiteral("/db2024.txt");
    QVERIFY(readDiaryText(yearFile).contains(
            QStringLiteral("|||| Monday 2024-01-15\r\nWalk\r\nLunch\r\nSwim\r\n\r\nMood: tired\r\n"
                           "\r\n#sick\r\n")));

    // Changed in RedNotebook: a line put in, one at the end.
    const QByteArray after = "15:\n  text: |-\n    Walk\n    Lunch with Ann\n    Lunch\n    Swim\n"
                             "  Mood: {tired: null}\n  Tags: {sick: null}\n";
    QVERIFY(writeZip(backup, {{"data/2024-01.txt", after}}));
    QCOMPARE(run(format + QStringList{QStringLiteral("--import"), backup, diary()}), 0);
    QVERIFY2(out.contains(QStringLiteral("0 new and 1 merged days")), qPrintable(out + err));
    const QString text = readDiaryText(yearFile);
    // The day in the diary keeps its order, and the added line goes to the end under a separator
    // naming its source, not between Walk and Lunch where the journal has it.
    QVERIFY2(text.contains(QStringLiteral("#sick\r\n\r\n-- imported from RedNotebook --\r\n"
                                          "Lunch with Ann\r\n")),
             qPrintable(text));
    // A day appended whole would hold this line twice.
    QCOMPARE(text.count(QStringLiteral("Swim")), 1);
    // The journal and the diary now differ in order and by the separator. Even so the third run
    // has to see that no line is missing, or each import would add it again.
    QCOMPARE(run(format + QStringList{QStringLiteral("--import"), backup, diary()}), 0);
    QVERIFY2(out.contains(QStringLiteral("0 new and 0 merged days")), qPrintable(out + err));
}

void TestCommandLineImport::namesNotesOfNoDay()
{
    // With the two notes from init() this makes four dated files and one undated. Dates are read
    // from nested folders and from names without dashes too, hence 4 new days, and ideas.md brings
    // the status to 1.
    QVERIFY(writeSourceFiles(notes(), {{"2024/01/17.md", "Snow"},
                                       {"20240118.md", "Ice"},
                                       {"ideas.md", "Someday"}}));
    QCOMPARE(run({QStringLiteral("--import"), notes(), diary()}), 1);
    QVERIFY2(out.contains(QStringLiteral("4 new and 0 merged days")), qPrintable(out + err));
    QVERIFY2((out + err).contains(QStringLiteral("ideas.md\": its name names no day")),
             qPrintable(out + err));
}

// Sources that would once take the machine's memory, convert a number
// beyond its range, or read another user's file through a link: each is
// refused with its file and the reason, and nothing is written.
void TestCommandLineImport::refusesWhatItCannotImportSafely_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<SourceFiles>("files");
    QTest::addColumn<QString>("link"); // in the source, to a file outside it
    QTest::addColumn<QString>("message");
    // The first entry names a text of 20000 characters and 100 more refer back to it. A file of
    // about 21 KB would thus grow to some 2 million characters if each reference became a copy.
    QByteArray aliases = "1: {text: &a \"" + QByteArray(20000, 'x') + "\"}\n";
    for (int i = 0; i < 100; ++i)
        aliases += "1: {text: *a}\n";
    QTest::newRow("RedNotebook aliases of one long text")
            << "rednotebook" << SourceFiles{{"data/2024-01.txt", aliases}} << ""
            << "data/2024-01.txt\": its YAML aliases";
    // A signed 64-bit count ends near 9.2e18. Converting 1e300 to one is undefined in C++, so the
    // range has to be checked while the value is still a double.
    QTest::newRow("a Journey date beyond a 64-bit count")
            << "journey"
            << SourceFiles{{"a.json", R"({"date_journal": 1e300, "text": "far"})"}} << ""
            << "a.json\": \"date_journal\" 1e+300 is no time in the years 1 to 9999";
    // The folder itself holds just a photo; the test adds Journal.json as a link, so the journal
    // can be reached no other way.
    QTest::newRow("a Day One export linked from outside")
            << "dayone" << SourceFiles{{"photos/x.jpeg", "\xFF\xD8"}} << "Journal.json"
            << "Journal.json\": a link to a file outside the folder, left out";
}

void TestCommandLineImport::refusesWhatItCannotImportSafely()
{
    QFETCH(QString, format);
    QFETCH(SourceFiles, files);
    QFETCH(QString, link);
    QFETCH(QString, message);
    const QString source = dir->filePath(QStringLiteral("source"));
    QVERIFY(writeSourceFiles(source, files));
    if (!link.isEmpty()) {
        // The file lies beside the source folder, not in it, and is a complete journal with one
        // dated entry. Were the link followed, a day would be written and the last check would
        // fail.
        const QString outside = dir->filePath(QStringLiteral("outside.json"));
        QVERIFY(writeBytes(outside, R"({"metadata": {}, "entries": [{"creationDate": )"
                                    R"("2024-01-15T10:00:00Z", "text": "secret"}]})"));
        QVERIFY(QFile::link(outside, source + QLatin1Char('/') + link));
    }
    // The format is named, so the refusal comes from reading the source and not from failing to
    // recognise it. That is why the status is 1 and not 2.
    QCOMPARE(run({QStringLiteral("--import"), source, QStringLiteral("--format"), format,
                  diary()}),
             1);
    QVERIFY2((out + err).contains(message), qPrintable(out + err));
    // Not even an empty year file may appear, since none of these sources has a day that can be
    // imported.
    QCOMPARE(QDir(diary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// No GUI application is made, so these tests run without a display, as the import itself must.
QTEST_GUILESS_MAIN(TestCommandLineImport)
#include "tst_command_line_import.moc"
