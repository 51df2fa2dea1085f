// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_export.h"
#include "diary_export.h"
#include "export_fixture.h"
#include "printed_diary.h"
#include "recovery.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTextDocument>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// The text of a PDF's pages as poppler's pdftotext reads it, or a note.
QString pdfText(const QString &path, int page = 0)
{
    // The -layout option keeps words where they stand on the paper, one printed line to one line
    // of text. The check of page ends in pdfKeepsHeadingsWithTheirText() counts on that.
    QStringList arguments{QStringLiteral("-layout")};
    // Pages count from 1, so the default 0 means the whole document; for page 3 the options become
    // -f 3 -l 3.
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    // A dash in place of the output file makes pdftotext write to its standard output, which is
    // read below.
    arguments << path << QStringLiteral("-");
    QProcess process;
    process.start(QStringLiteral("pdftotext"), arguments);
    // The failure comes back as text because QVERIFY cannot be used in a function that returns a
    // value. The note holds none of the words a test looks for, so it fails there and shows up in
    // the message.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>").arg(QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Returns -1 when pdfinfo cannot be run, fails, or prints no page count. Callers compare with 1 or
// ask for at least 4, so -1 fails their checks.
int pdfPages(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    // pdfinfo prints one field to a line, so ^ and $ have to match at line ends inside the output,
    // not just at its two ends.
    const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                    .match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The C locale keeps day names English whatever the machine is set to: 1 March 2024 gives "||||
// Friday 2024-03-01".
QString dayMarker(QDate date)
{
    return QStringLiteral("|||| ") + QLocale::c().dayName(date.dayOfWeek()) + QLatin1Char(' ')
            + date.toString(Qt::ISODate);
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name ending in _data. The rows are built before init() makes the folder for a row, so they can't
// hold its path and use placeholders such as FOLDER instead.
class TestCommandLineExport : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, whereas init() runs again before each test and each data row.
    void initTestCase();
    void init();

    void pageSizeFollowsTheLocale_data();
    void pageSizeFollowsTheLocale();
    void pdfHoldsTheDays();
    void pdfKeepsHeadingsWithTheirText_data();
    void pdfKeepsHeadingsWithTheirText();
    void pdfCancelLeavesNoFile();
    void commandLine_data();
    void commandLine();
    void neverWritesOverTheDiary_data();
    void neverWritesOverTheDiary();
    void daysHoldingNothingWriteNothing_data();
    void daysHoldingNothingWriteNothing();
    void neverReplacesAFifoOrDevice_data();
    void neverReplacesAFifoOrDevice();

private:
    // Holds the diary folder of the current test or row. It is null until init() has run, and no
    // test may keep a path from it for a later one.
    std::unique_ptr<QTemporaryDir> dir;
    // False makes the tests that read pages back skip; those that just write a PDF or look at its
    // first bytes still run.
    bool havePoppler = false;
};

void TestCommandLineExport::initTestCase()
{
    // Qt's test mode points the writable standard locations at test directories instead of the
    // user's own. It has to be on before a test asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
    havePoppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            && !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

void TestCommandLineExport::init()
{
    // The new folder replaces the old one, whose destructor then deletes it with all its files. A
    // file that one row adds or spoils therefore never reaches the next.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(writeExportFixture(dir->path()));
}

void TestCommandLineExport::pageSizeFollowsTheLocale_data()
{
    // The paper size travels as a plain int, so the enum needs no registration as a column type;
    // the tests cast it back where they need a QPageSize.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("United States") << "en_US" << int(QPageSize::Letter);
    // Together with en_GB this row shows that the territory decides, not the language: French in
    // Canada gives Letter, while English in the United Kingdom gives A4.
    QTest::newRow("Canada, French") << "fr_CA" << int(QPageSize::Letter);
    QTest::newRow("United Kingdom") << "en_GB" << int(QPageSize::A4);
    QTest::newRow("Germany") << "de_DE" << int(QPageSize::A4);
}

void TestCommandLineExport::pageSizeFollowsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(int, pageSize);
    QCOMPARE(int(pageSizeForLocale(QLocale(locale))), pageSize);
}

void TestCommandLineExport::pdfHoldsTheDays()
{
    if (!havePoppler)
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the PDF");
    ExportRequest request;
    // The range spans two calendar years, so the export has to read db2024.txt and db2025.txt and
    // join their days in one document.
    request.folder = DiaryFolder(dir->path(), nullptr);
    request.from = QDate(2024, 1, 1);
    request.to = QDate(2025, 12, 31);
    request.format = ExportFormat::Pdf;
    const QString target = dir->filePath(QStringLiteral("out.pdf"));
    QString error;
    QCOMPARE(exportToFile(request, target, QPageSize::A4, &error), ExportOutcome::Done);
    // The whole fixture fits on one A4 page, so a stray page break between months or years would
    // fail here.
    QCOMPARE(pdfPages(target), 1);
    const QString text = pdfText(target);
    // Two of these are traps. The line with < and & must print as typed and not be taken for
    // markup, and "|||| not a date" begins like a day marker but names no day, so it has to stay
    // as text.
    for (const char *expected : {"January 2024", "Monday 2024-01-15", "undone", "Dear diary, 1 < 2 & 3 > 2",
                                 "|||| not a date", "Tuesday 2024-01-16", "February 2024",
                                 "Thursday 2024-02-01", "Wednesday 2025-01-01", "New year"})
        QVERIFY2(text.contains(QLatin1String(expected)), qPrintable(QLatin1String(expected) + u'\n' + text));
    // 14 January is a day of the fixture without words. It is exported when empty days are asked
    // for, which this request does not do.
    QVERIFY2(!text.contains(QLatin1String("2024-01-14")), qPrintable(text));
}

void TestCommandLineExport::pdfKeepsHeadingsWithTheirText_data()
{
    QTest::addColumn<int>("firstPageSize"); // laid out for this paper first, as a preview does
    QTest::addColumn<int>("pageSize");
    // -1 stands for no earlier printing, so the document is laid out once, straight for the paper
    // under test.
    QTest::newRow("A4") << -1 << int(QPageSize::A4);
    // The small page comes first so that breaks chosen for A5 would be plainly wrong on Letter,
    // should the second printing keep any of them.
    QTest::newRow("Letter after A5") << int(QPageSize::A5) << int(QPageSize::Letter);
}

void TestCommandLineExport::pdfKeepsHeadingsWithTheirText()
{
    QFETCH(int, firstPageSize);
    QFETCH(int, pageSize);
    if (!havePoppler)
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the PDF");
    // Days of 1 to 9 lines: over some pages, headings come near every foot.
    QStringList file;
    // The line count is n % 9 + 1: day 1 has 1 line, day 9 has 9 and day 10 has 1 again. The 150
    // days end on 28 July 2024, so one year file holds them all, with 741 lines of text under 150
    // headings.
    QDate date(2024, 3, 1);
    for (int n = 0; n < 150; ++n, date = date.addDays(1)) {
        file << dayMarker(date);
        for (int line = 0; line <= n % 9; ++line)
            file << QStringLiteral("Line %1 of day %2").arg(line + 1).arg(n + 1);
    }
    QVERIFY(writeDiaryText(dir->filePath(QStringLiteral("db2024.txt")), lines(file)));
    ExportRequest request;
    request.folder = DiaryFolder(dir->path(), nullptr);
    request.from = QDate(2024, 3, 1);
    request.to = QDate(2024, 12, 31);
    // The steps of an export are called one by one here, because exportToFile() takes a single
    // page size and this test must print the same document twice.
    DiaryExtract extract;
    QString error;
    QCOMPARE(readForExport(request, &extract, &error), ExportOutcome::Done);
    std::unique_ptr<QTextDocument> document = printedDocument(extract);
    // Prints the shared document into memory for one paper size. The buffer is declared before the
    // writer, so it outlives it, and the document keeps whatever layout state a print leaves
    // behind, which is the point of the second call.
    const auto print = [&document, &error](int size, QByteArray *pdf) {
        QBuffer buffer(pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::PageSizeId(size)));
        return printDocument(document.get(), &writer, &error);
    };
    QByteArray pdf;
    if (firstPageSize >= 0)
        QCOMPARE(print(firstPageSize, &pdf), ExportOutcome::Done);
    // Opening a QBuffer for writing does not shorten its array. Without this, the tail of a longer
    // first PDF could stay behind the second one.
    pdf.clear();
    QCOMPARE(print(pageSize, &pdf), ExportOutcome::Done);
    const QString target = dir->filePath(QStringLiteral("long.pdf"));
    QVERIFY(writeBytes(target, pdf));

    const int pages = pdfPages(target);
    // With too few pages there would be few page ends to look at, and the loop below would prove
    // little. A failed pdfinfo, at -1, stops here too.
    QVERIFY2(pages >= 4, qPrintable(QString::number(pages)));
    // Matches a printed heading alone on its line, such as "Friday 2024-03-01". The |||| of the
    // year file is not part of it.
    const QRegularExpression heading(QStringLiteral("^\\s*\\w+day 2024-\\d\\d-\\d\\d\\s*$"));
    for (int page = 1; page <= pages; ++page) {
        QStringList shown = pdfText(target, page).split(QLatin1Char('\n'));
        // Blank lines come from the spacing on the page. The form feed pdftotext puts at the end
        // of a page counts as white space too, so a line holding nothing else goes as well and the
        // page number becomes the last line.
        shown.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
        // Guards the index size() - 2 used below, and also catches a page holding its number and
        // nothing else.
        QVERIFY(shown.size() >= 2);
        // The last line is the page number; a heading must not come right before it.
        QCOMPARE(shown.last().trimmed(), QString::number(page));
        QVERIFY2(!heading.match(shown[shown.size() - 2]).hasMatch(),
                 qPrintable(QStringLiteral("page %1 ends with \"%2\"").arg(page).arg(shown[shown.size() - 2])));
        // No page is left nearly empty by a break that no longer fits.
        if (page < pages)
            QVERIFY2(shown.size() > 30, qPrintable(QStringLiteral("page %1 holds %2 lines").arg(page).arg(shown.size())));
    }
}

void TestCommandLineExport::pdfCancelLeavesNoFile()
{
    ExportRequest request;
    request.folder = DiaryFolder(dir->path(), nullptr);
    request.from = QDate(2024, 1, 1);
    request.to = QDate(2025, 12, 31);
    request.format = ExportFormat::Pdf;
    const QString target = dir->filePath(QStringLiteral("out.pdf"));
    // The whole listing is compared, not just out.pdf, so a part-written file left under another
    // name can fail the test too.
    const QStringList namesBefore = namesIn(dir->path());
    QString error;
    int reports = 0;
    // Returning false asks the export to stop. Letting the early reports pass puts the stop in the
    // middle of the work, when output may already have been started.
    const auto cancelWhileDrawing = [&reports](int done, int) {
        ++reports;
        return done < 100; // the pages are drawn from a tenth of the way on
    };
    QCOMPARE(exportToFile(request, target, QPageSize::A4, &error, cancelWhileDrawing),
             ExportOutcome::Cancelled);
    // More than one report shows that the export did not simply end at its first call to the
    // callback.
    QVERIFY(reports > 1);
    QCOMPARE(namesIn(dir->path()), namesBefore);
}

void TestCommandLineExport::commandLine_data()
{
    // Exit code 0 means the export was written, 2 that the arguments cannot be used, and 1 that a
    // proper request failed while reading or writing.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");   // a file in the folder, or "-"
    QTest::addColumn<QString>("expected"); // in the output, or in the message on failure

    // Stands for the row's own diary folder. The test replaces the word wherever it occurs in an
    // argument, so "FOLDER/out.md" works as well as the bare word.
    const QString folder = QStringLiteral("FOLDER");
    QTest::newRow("markdown to a file")
            << QStringList{"--export", "markdown", "--from", "2024-01-01", "--to", "2024-12-31",
                           "--output", "FOLDER/out.md", folder}
            << 0 << "out.md" << "## Monday 2024-01-15";
    QTest::newRow("html to a file")
            << QStringList{"--export", "html", "--from", "2024-01-15", "--to", "2024-01-15",
                           "--output", "FOLDER/out.html", folder}
            << 0 << "out.html" << "id=\"d2024-01-15\"";
    // A PDF's text is not searched here, as it is usually compressed; the signature at the head of
    // the file shows that the right format was written.
    QTest::newRow("pdf to a file")
            << QStringList{"--export", "pdf", "--from", "2024-01-01", "--to", "2024-12-31",
                           "--output", "FOLDER/out.pdf", folder}
            << 0 << "out.pdf" << "%PDF-";
    QTest::newRow("text to standard output")
            << QStringList{"--export", "text", "--from", "2024-01-16", "--to", "2024-01-16",
                           "--output", "-", folder}
            << 0 << "-" << "|||| Tuesday 2024-01-16\nSecond day\n";
    // With no dates given, the range has to come from the diary itself. The test also puts an
    // unreadable db2026.txt in the folder, and this export must succeed all the same.
    QTest::newRow("whole years without dates")
            << QStringList{"--export", "text", "--output", "-", folder} << 0 << "-"
            << "|||| Wednesday 2025-01-01\nNew year\n";
    // The range holds a day with words of its own, and the jumble, which belongs to no day, is
    // added to it by the option.
    QTest::newRow("jumble when asked")
            << QStringList{"--export", "markdown", "--from", "2025-01-01", "--to", "2025-01-01",
                           "--include-jumble", "--output", "-", folder}
            << 0 << "-" << "# Jumble\n\nloose note";
    // The same day without --include-empty counts as holding nothing and exits with 1, as
    // daysHoldingNothingWriteNothing() checks.
    QTest::newRow("empty days when asked")
            << QStringList{"--export", "text", "--from", "2024-01-14", "--to", "2024-01-14",
                           "--include-empty", "--output", "-", folder}
            << 0 << "-" << "|||| Sunday 2024-01-14\n";
    // Without --output the file goes into the current directory under a name made from the range:
    // one whole year, 2024, gives "Quillory 2024.md".
    QTest::newRow("default file name")
            << QStringList{"--export", "markdown", "--from", "2024-01-01", "--to", "2024-12-31",
                           folder}
            << 0 << "Quillory 2024.md" << "# February 2024";
    // This date has the right shape but does not exist, while "yesterday" in the next row fails on
    // its shape. Each has its own message.
    QTest::newRow("no such date")
            << QStringList{"--export", "text", "--from", "2024-02-30", "--to", "2024-12-31", folder}
            << 2 << QString() << "--from: \"2024-02-30\" is not a day of the calendar.";
    QTest::newRow("not a date")
            << QStringList{"--export", "text", "--from", "yesterday", "--to", "2024-12-31", folder}
            << 2 << QString() << "\"yesterday\" is not a date";
    QTest::newRow("from after to")
            << QStringList{"--export", "text", "--from", "2024-12-31", "--to", "2024-01-01", folder}
            << 2 << QString() << "comes after";
    QTest::newRow("unknown format")
            << QStringList{"--export", "docx", folder} << 2 << QString() << "Unknown export format";
    // The option is the last argument, so nothing follows that could be taken for its value or for
    // the folder.
    QTest::newRow("missing value") << QStringList{"--export", "text", "--to"} << 2 << QString()
                                   << "--to needs a value";
    QTest::newRow("pdf to standard output")
            << QStringList{"--export", "pdf", "--output", "-", folder} << 2 << QString()
            << "cannot go to the standard output";
    QTest::newRow("missing folder")
            << QStringList{"--export", "text", "--from", "2024-01-01", "--to", "2024-01-02",
                           "FOLDER/nowhere"}
            << 2 << QString() << "There is no folder";
    // These arguments are in order and the failure comes with the writing, hence 1 and not 2. The
    // message has to name the file.
    QTest::newRow("unwritable output")
            << QStringList{"--export", "markdown", "--from", "2024-01-01", "--to", "2024-12-31",
                           "--output", "FOLDER/missing/out.md", folder}
            << 1 << QString() << "out.md";
    QTest::newRow("output is a folder")
            << QStringList{"--export", "html", "--from", "2024-01-01", "--to", "2024-12-31",
                           "--output", "FOLDER", folder}
            << 1 << QString() << "it is a folder";
    QTest::newRow("output over a year file")
            << QStringList{"--export", "text", "--output", "FOLDER/db2025.txt", folder} << 1
            << QString() << "one of the diary's own files";
    QTest::newRow("pdf over the jumble")
            << QStringList{"--export", "pdf", "--output", "FOLDER/jumble.txt", folder} << 1
            << QString() << "one of the diary's own files";
    // The range reaches into 2026, whose year file the test makes unreadable, so the export must
    // fail with that file's name and not leave the year out.
    QTest::newRow("unreadable year file")
            << QStringList{"--export", "text", "--from", "2026-01-01", "--to", "2026-12-31",
                           "--output", "-", folder}
            << 1 << QString() << "db2026.txt";
}

void TestCommandLineExport::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, expected);
    // A year file that cannot be read: a folder in its place.
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("db2026.txt")));
    for (QString &argument : arguments)
        argument.replace(QLatin1String("FOLDER"), dir->path());
    // The program's name comes first, as in the argument list a real start hands over.
    arguments.prepend(QStringLiteral("quillory"));
    // The current directory belongs to the whole process. It is restored before the first check on
    // the result, since a failing check returns at once and would leave later tests in a deleted
    // folder.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const int code = exportFromCommandLine(arguments, out, err);
    QDir::setCurrent(previous);
    QCOMPARE(code, exitCode);
    // Whatever was asked, the diary's own files stay as they were.
    QCOMPARE(readBytes(dir->filePath(QStringLiteral("db2025.txt"))),
             utf16WithBom(lines({"|||| Wednesday 2025-01-01", "New year"})));
    QCOMPARE(readBytes(dir->filePath(QStringLiteral("jumble.txt"))),
             utf16WithBom(lines({"loose note", "<b>bold</b> & more"})));
    // A failed export speaks through the error stream and leaves standard output empty, so a pipe
    // never receives half an export.
    if (exitCode != 0) {
        QVERIFY2(errText.contains(expected), qPrintable(errText));
        QVERIFY2(outText.isEmpty(), qPrintable(outText));
        return;
    }
    // The reverse holds on success: no warning goes to the error stream.
    QVERIFY2(errText.isEmpty(), qPrintable(errText));
    if (output == QLatin1String("-")) {
        QVERIFY2(outText.contains(expected), qPrintable(outText));
        return;
    }
    const QByteArray written = readBytes(dir->filePath(output));
    // The file is searched as UTF-8 bytes, and a failure shows no more than its first 200, as a
    // PDF would fill the log.
    QVERIFY2(written.contains(expected.toUtf8()), written.left(200).constData());
}

void TestCommandLineExport::neverWritesOverTheDiary_data()
{
    QTest::addColumn<QString>("victim"); // a file of the diary, "FOLDER" its DB folder
    QTest::addColumn<bool>("throughLink");
    // A link in such a folder is refused for where it stands, so its row expects another message
    // than the rows about the diary's own files.
    QTest::addColumn<bool>("sharedFolder"); // the link stands in a folder anyone can write to
    QTest::addColumn<QString>("expected");
    const QString own = QStringLiteral("one of the diary's own files");
    const struct
    {
        const char *name;
        const char *victim;
    } victims[] = {
        {"a year file", "FOLDER/db2025.txt"},
        {"the jumble", "FOLDER/jumble.txt"},
        {"a session backup", "FOLDER/Backup/db2025_20250101093000.bak"},
        {"a conflict copy", "FOLDER/db2025.txt.conflict-20250101093000"},
        {"a recovery copy", "RECOVERY/copy-of-an-instance.quillory"},
    };
    // Each victim is tried by its own path and through a link, so the refusal has to rest on the
    // file reached and not on how the path is spelt. Five victims give ten rows.
    for (const auto &v : victims) {
        QTest::addRow("%s", v.name) << v.victim << false << false << own;
        QTest::addRow("link elsewhere to %s", v.name) << v.victim << true << false << own;
    }
    // The target is no file of the diary, so nothing but the check on the link itself can refuse
    // this one.
    QTest::newRow("link in a folder anyone can write to, to any file")
            << "ELSEWHERE/.profile" << true << true << "symbolic link";
}

// Asked to export over one of the diary's files, or through a link that
// leads to one, the export refuses, and the file keeps every word.
void TestCommandLineExport::neverWritesOverTheDiary()
{
    QFETCH(QString, victim);
    QFETCH(bool, throughLink);
    QFETCH(bool, sharedFolder);
    QFETCH(QString, expected);
    const QString recoveryFolder = recovery::defaultFolder();
    QVERIFY(QDir().mkpath(recoveryFolder));
    QTemporaryDir home;
    QVERIFY(home.isValid());
    victim.replace(QLatin1String("FOLDER"), dir->path());
    victim.replace(QLatin1String("RECOVERY"), recoveryFolder);
    victim.replace(QLatin1String("ELSEWHERE"), home.path());
    // The Backup folder may not be there yet, and writing the victim needs its parent folder.
    QVERIFY(QDir().mkpath(QFileInfo(victim).path()));
    const QByteArray words = utf16WithBom(lines({"|||| Wednesday 2025-01-01", "Kept words"}));
    // Files the fixture already holds keep their content; the others are made here with known
    // words.
    const bool madeHere = !QFileInfo::exists(victim);
    if (madeHere)
        QVERIFY(writeBytes(victim, words));
    // The recovery folder lies outside the temporary folders, so nothing else would clear it up.
    // The guard also runs when a failing check returns early, and it leaves alone a file that was
    // there before.
    const auto removeMade = qScopeGuard([&] {
        if (madeHere && victim.startsWith(recoveryFolder))
            QFile::remove(victim);
    });
    const QByteArray before = readBytes(victim);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QString output = victim;
    // Qt keeps permissions as one hex digit each for owner, user, group and others, so 0x7777
    // grants all of them reading, writing and entering.
    if (sharedFolder)
        QVERIFY(QFile::setPermissions(elsewhere.path(), QFile::Permissions(0x7777)));
    // The link has a harmless name in another folder, so nothing in the path given to the export
    // hints at the diary.
    if (throughLink) {
        output = elsewhere.filePath(QStringLiteral("out.txt"));
        QVERIFY(QFile::link(victim, output));
    }

    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const int code = exportFromCommandLine({"quillory", "--export", "text", "--output", output,
                                            dir->path()},
                                           out, err);
    QCOMPARE(code, 1);
    QVERIFY2(errText.contains(expected), qPrintable(errText));
    QCOMPARE(readBytes(victim), before);
    // Saving by renaming a new file into place would leave the victim whole but turn the link into
    // a plain file. That counts as a failure too.
    if (throughLink)
        QVERIFY(QFileInfo(output).isSymLink());
}

void TestCommandLineExport::daysHoldingNothingWriteNothing_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("output"); // "-": the standard output
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const struct
    {
        const char *name;
        const char *from;
        const char *to;
    } ranges[] = {
        {"a day without text", "2024-01-14", "2024-01-14"},
        {"a year without a file", "2023-01-01", "2023-12-31"},
        {"days after the last one written", "2024-03-01", "2024-12-31"},
    };
    const struct
    {
        const char *format;
        const char *output;
    } targets[] = {
        {"markdown", "out.md"}, {"html", "out.html"}, {"pdf", "out.pdf"},
        {"text", "out.txt"},    {"text", "-"},        {"days-markdown", "notes"},
    };
    // Three ranges against six targets give 18 rows; no format may treat an empty range
    // differently from the others.
    for (const auto &range : ranges) {
        for (const auto &target : targets)
            QTest::addRow("%s, %s to %s", range.name, target.format, target.output)
                    << target.format << target.output << range.from << range.to;
    }
}

// Days that hold no words make no file that looks like an export of them:
// the export says so, writes nothing and fails.
void TestCommandLineExport::daysHoldingNothingWriteNothing()
{
    QFETCH(QString, format);
    QFETCH(QString, output);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The target folder is apart from the diary and starts empty, so whatever is found in it
    // afterwards came from the export.
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString path = output == QLatin1String("-") ? output : target.filePath(output);
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    const int code = exportFromCommandLine({"quillory", "--export", format, "--from", from, "--to",
                                            to, "--output", path, dir->path()},
                                           out, err);
    QCOMPARE(code, 1);
    // The whole error text is compared, so a second message or a missing line end fails as well.
    QCOMPARE(errText,
             QStringLiteral("quillory: The days from %1 to %2 hold nothing to export; nothing "
                            "was written.\n")
                     .arg(from, to));
    QCOMPARE(outText, QString());
    // Hidden entries are listed too, as a temporary file left behind may have a name that starts
    // with a dot.
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestCommandLineExport::neverReplacesAFifoOrDevice_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("format");
    for (const char *kind : {"fifo", "device"}) {
        for (const char *format : {"text", "html", "pdf"})
            QTest::addRow("%s as %s", format, kind) << kind << format;
    }
}

// --output naming a FIFO or a device node (as /dev/full would be) fails with
// the file named, and the node is still there.
void TestCommandLineExport::neverReplacesAFifoOrDevice()
{
    QFETCH(QString, kind);
    QFETCH(QString, format);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString node = out.filePath(QStringLiteral("node"));
    // An empty string means the node was made; otherwise it holds the reason, which becomes the
    // skip message. Making a device node usually takes rights that an ordinary user lacks.
    const QString notMade = makeSpecialFile(node, kind);
    if (!notMade.isEmpty())
        QSKIP(qPrintable(notMade));
    QString outText;
    QString errText;
    QTextStream stdOut(&outText);
    QTextStream stdErr(&errText);
    const int code = exportFromCommandLine({"quillory", "--export", format, "--output", node,
                                            dir->path()},
                                           stdOut, stdErr);
    QCOMPARE(code, 1);
    QVERIFY2(errText.contains(QLatin1Char('"') + QDir::toNativeSeparators(node) + QLatin1Char('"')),
             qPrintable(errText));
    QVERIFY2(errText.contains(QLatin1String("not a regular file")), qPrintable(errText));
    // The kind of the node is checked and not just its name, since a regular file put in its place
    // would have the same name.
    QVERIFY(isStillSpecial(node, kind));
    // QDir leaves FIFOs and device nodes out of a listing unless QDir::System is given. The exact
    // list also shows that no temporary file stayed beside the node.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
             QStringList{"node"});
}

// The GUI kind of main is needed because laying out text for a PDF uses fonts, which Qt offers
// once a QGuiApplication exists.
QTEST_MAIN(TestCommandLineExport)
#include "tst_command_line_export.moc"
