// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"
#include "diary_import.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The command line is read before any window or display exists; these tests
// run without one.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void helpNamesEveryOption();
    void versionNamesTheProjectVersion();
    void manualNamesEveryOptionOfTheHelp();
    void helpAndManualNameTheSameOptionsAndFormats();
    void folderWinsOverTheStoredOne_data();
    void folderWinsOverTheStoredOne();
    void exportSaysNothingButItsResult_data();
    void exportSaysNothingButItsResult();
    void everyDateOptionSaysTheSame_data();
    void everyDateOptionSaysTheSame();

private:
    // "<dir>" in a table row stands for an existing folder, "<file>" for a
    // file in it.
    QString expand(QString text) const;

    // Holds the folder "inner" and the empty file "plain.txt", and is removed with the test
    // object.
    QTemporaryDir dir;
    QString previousDirectory;
};

using Action = CommandLine::Action;

void TestCommandLine::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("inner")));
    // Opening for writing creates the file, and the destructor closes it. It stays empty, since
    // the tests need only a path that exists and is not a folder.
    QFile file(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The relative folder "inner" in the table resolves against the working directory, so this is
    // what makes it mean "<dir>/inner".
    QVERIFY(QDir::setCurrent(dir.path()));
}

QString TestCommandLine::expand(QString text) const
{
    // Works on its own copy of the text. "<dir>/inner" becomes the temporary path followed by
    // "/inner", while text without a marker comes back unchanged, so parse() can pass arguments,
    // folders and messages through it alike.
    text.replace(QStringLiteral("<file>"), dir.filePath(QStringLiteral("plain.txt")));
    return text.replace(QStringLiteral("<dir>"), dir.path());
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QDate>("date");
    // A piece the message must hold; for errors it is on stderr with the usage.
    QTest::addColumn<QString>("inMessage");

    // A default QDate is null, not the current day. Rows that use it expect the parser to report
    // that no date was given.
    const QDate today;
    // The expected folder is empty: the parser reports that none was given and does not fill in
    // the working directory itself.
    QTest::newRow("nothing: working directory, today")
            << QStringList{} << Action::Run << 0 << QString() << today << QString();
    QTest::newRow("folder") << QStringList{"<dir>"} << Action::Run << 0 << "<dir>" << today
                            << QString();
    QTest::newRow("relative folder made absolute")
            << QStringList{"inner"} << Action::Run << 0 << "<dir>/inner" << today << QString();
    // The slash at the end is dropped, so one folder has one spelling however it was typed.
    QTest::newRow("folder with trailing slash")
            << QStringList{"<dir>/inner/"} << Action::Run << 0 << "<dir>/inner" << today
            << QString();
    // 29 February exists in 2024 but not in 2023, whose row further down expects an error.
    QTest::newRow("date") << QStringList{"--date", "2024-02-29"} << Action::Run << 0 << QString()
                          << QDate(2024, 2, 29) << QString();
    QTest::newRow("date with equals sign and folder")
            << QStringList{"--date=1999-12-31", "<dir>"} << Action::Run << 0 << "<dir>"
            << QDate(1999, 12, 31) << QString();
    QTest::newRow("folder before date")
            << QStringList{"<dir>", "--date", "2030-01-01"} << Action::Run << 0 << "<dir>"
            << QDate(2030, 1, 1) << QString();

    QTest::newRow("-h") << QStringList{"-h"} << Action::Help << 0 << QString() << today
                        << "Usage: quillory [options] [FOLDER]";
    // Help is asked for, so the folder is not checked: the action is Help with status 0, where the
    // same folder alone gives an error with status 2.
    QTest::newRow("--help wins over a missing folder")
            << QStringList{"--help", "/no/such/folder"} << Action::Help << 0 << QString()
            << today << "Usage: quillory";
    QTest::newRow("-v") << QStringList{"-v"} << Action::Version << 0 << QString() << today
                        << "quillory " QUILLORY_VERSION;
    QTest::newRow("--version") << QStringList{"--version"} << Action::Version << 0 << QString()
                               << today << "quillory " QUILLORY_VERSION;

    QTest::newRow("unknown long option")
            << QStringList{"--frobnicate"} << Action::Error << 2 << QString() << today
            << "Unknown option 'frobnicate'";
    QTest::newRow("unknown short option")
            << QStringList{"-x"} << Action::Error << 2 << QString() << today
            << "Unknown option 'x'";
    // The same arguments as in the first error row. Each row can look for one piece of the
    // message, so the usage text gets a row of its own.
    QTest::newRow("error comes with usage")
            << QStringList{"--frobnicate"} << Action::Error << 2 << QString() << today
            << "Usage: quillory [options] [FOLDER]";
    // A wrong folder is answered with a pointer to --help, so the expected piece covers both lines
    // up to the last line break.
    QTest::newRow("missing folder")
            << QStringList{"/no/such/folder"} << Action::Error << 2 << QString() << today
            << "quillory: the folder \"/no/such/folder\" does not exist.\n"
               "Run \"quillory --help\" for the options.\n";
    QTest::newRow("file instead of folder")
            << QStringList{"<file>"} << Action::Error << 2 << QString() << today
            << "quillory: \"<file>\" is not a folder.";
    // "inner" exists in the working directory, so both folders are good and only their number is
    // wrong.
    QTest::newRow("two folders") << QStringList{"<dir>", "inner"} << Action::Error << 2
                                 << QString() << today << "only one FOLDER";
    QTest::newRow("date without value")
            << QStringList{"--date"} << Action::Error << 2 << QString() << today
            << "Missing value after '--date'";
    // Well formed but not in the calendar, so the message differs from the rows below, where the
    // form itself is wrong.
    QTest::newRow("impossible day")
            << QStringList{"--date", "2023-02-29"} << Action::Error << 2 << QString() << today
            << "quillory: --date: \"2023-02-29\" is not a day of the calendar.\n";
    QTest::newRow("short form of a day")
            << QStringList{"--date", "2024-1-5"} << Action::Error << 2 << QString() << today
            << "--date: \"2024-1-5\" is not a date of the form YYYY-MM-DD.";
    QTest::newRow("local form of a day")
            << QStringList{"--date", "15.01.2024"} << Action::Error << 2 << QString() << today
            << "\"15.01.2024\" is not a date of the form";
    QTest::newRow("date and time")
            << QStringList{"--date", "2024-01-15T10:00"} << Action::Error << 2 << QString()
            << today << "is not a date of the form";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(int, exitStatus);
    QFETCH(QString, folder);
    QFETCH(QDate, date);
    QFETCH(QString, inMessage);

    for (QString &argument : arguments)
        argument = expand(argument);
    // The parser expects the list as an application receives it, with the program first. Without
    // this entry the first real argument would stand in the program's place.
    arguments.prepend(QStringLiteral("/usr/bin/quillory"));
    const CommandLine result = parseCommandLine(arguments);

    QCOMPARE(result.action, action);
    QCOMPARE(result.exitStatus, exitStatus);
    QCOMPARE(result.folder, expand(folder));
    QCOMPARE(result.date, date);
    // An empty piece means that there must be no message at all. It needs its own branch, because
    // contains() is true for an empty string whatever the message holds.
    if (inMessage.isEmpty())
        QCOMPARE(result.message, QString());
    else
        QVERIFY2(result.message.contains(expand(inMessage)), qPrintable(result.message));
}

void TestCommandLine::helpNamesEveryOption()
{
    const QString help = parseCommandLine({QStringLiteral("quillory"), QStringLiteral("--help")})
                                 .message;
    // The pieces include the value's placeholder, so an option listed without saying what it takes
    // fails too. The piece itself is the failure message and names what is missing.
    for (const char *piece :
         {"-h, --help", "-v, --version", "--date YYYY-MM-DD", "FOLDER", "--export FORMAT",
          "--from YYYY-MM-DD", "--to YYYY-MM-DD", "--output FILE|-", "--include-jumble",
          "--include-empty"})
        QVERIFY2(help.contains(QLatin1String(piece)), piece);
    // Ending with a line break keeps the shell's prompt off the last line of the help.
    QVERIFY(help.endsWith(QLatin1Char('\n')));
}

// The manual page is written by hand beside the help; an option the help
// names and the manual does not is one the manual forgot.
void TestCommandLine::manualNamesEveryOptionOfTheHelp()
{
    const QString help = parseCommandLine({QStringLiteral("quillory"), QStringLiteral("--help")})
                                 .message;
    QFile manual(QStringLiteral(MAN_PAGE_SOURCE));
    QVERIFY2(manual.open(QIODevice::ReadOnly), qPrintable(manual.fileName()));
    const QString page = QString::fromUtf8(manual.readAll());
    // The lookbehind refuses a dash that follows a letter, a digit or another dash, so a word such
    // as "read-only" yields no option "-only". The lone "-" in "FILE|-" is skipped as well, since
    // a letter must follow.
    const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
    QStringList options;
    for (const QRegularExpressionMatch &match : option.globalMatch(help))
        options << match.captured(1);
    // Without a minimum, a pattern that found nothing would leave the loop below empty and the
    // test would pass. Repeated names count here, as the list is not reduced.
    QVERIFY(options.size() >= 10);
    // The closing asterisk ends the name, so a longer option that merely begins with the same
    // letters does not count.
    for (const QString &name : std::as_const(options))
        QVERIFY2(page.contains(QStringLiteral("*") + name + QStringLiteral("*")),
                 qPrintable(name + " is in --help but not in the manual page"));
}

namespace {

// Returns a null string when the page cannot be opened; the caller has to check for it, or every
// option would seem to be missing from the manual.
QString manualSource()
{
    QFile manual(QStringLiteral(MAN_PAGE_SOURCE));
    if (!manual.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(manual.readAll());
}

// Takes the list by value, so the caller's own stays as it was. An option mentioned several times
// is kept once.
QStringList sorted(QStringList names)
{
    names.sort();
    names.removeDuplicates();
    return names;
}

// The text from the line that names option up to the next blank line (the
// manual) or the next option (the help).
QString paragraphOf(const QString &text, const QString &option, const QString &end)
{
    // The search for the end begins behind the option's own text. In the help the option "\n
    // --format NAME" itself starts with the end mark "\n  --", so a search from start would stop
    // at once and give an empty paragraph. With no end mark after it, the length -1 takes the rest
    // of the text.
    const qsizetype start = text.indexOf(option);
    if (start < 0)
        return QString();
    const qsizetype stop = text.indexOf(end, start + option.size());
    return text.mid(start, stop < 0 ? -1 : stop - start);
}

} // namespace

// Both ways: an option the manual names and --help does not is one the help
// forgot, or one the program no longer has; and every import format the
// program reads is named under --format in both.
void TestCommandLine::helpAndManualNameTheSameOptionsAndFormats()
{
    const QString help = parseCommandLine({QStringLiteral("quillory"), QStringLiteral("--help")})
                                 .message;
    const QString page = manualSource();
    QVERIFY2(!page.isEmpty(), MAN_PAGE_SOURCE);
    // The pattern must have one capture group, which holds the bare name without the markup or
    // context around it.
    const auto optionsIn = [](const QString &text, const QString &pattern) {
        QStringList names;
        for (const QRegularExpressionMatch &match :
             QRegularExpression(pattern).globalMatch(text))
            names << match.captured(1);
        return sorted(names);
    };
    // In the help every option stands on its own; in the manual's scdoc
    // source an option is written in bold, *--name*.
    const QStringList inHelp = optionsIn(help, QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
    const QStringList inManual = optionsIn(page, QStringLiteral("\\*(--?[a-z][a-z-]*)\\*"));
    // Guards against two empty lists, which would agree with each other and pass.
    QVERIFY(inHelp.size() >= 10);
    // Gives the names that list lacks, joined for the failure message: {"--from", "--to"} against
    // {"--from"} gives "--to". An empty result means that nothing is missing.
    const auto missingFrom = [](const QStringList &names, const QStringList &list) {
        QStringList missing;
        for (const QString &name : names) {
            if (!list.contains(name))
                missing << name;
        }
        return missing.join(QStringLiteral(", "));
    };
    // Run once in each direction, since either list may hold an option the other lacks and each
    // message has to say where it is absent.
    QVERIFY2(missingFrom(inManual, inHelp).isEmpty(),
             qPrintable("in the manual page but not in --help: " + missingFrom(inManual, inHelp)));
    QVERIFY2(missingFrom(inHelp, inManual).isEmpty(),
             qPrintable("in --help but not in the manual page: " + missingFrom(inHelp, inManual)));

    // The line break and the two spaces tie the search to the line that introduces the option, so
    // a mention of --format inside a sentence is not taken for it.
    const QString formatsInHelp = paragraphOf(help, QStringLiteral("\n  --format NAME"),
                                              QStringLiteral("\n  --"));
    const QString formatsInManual = paragraphOf(page, QStringLiteral("\n*--format* _NAME_\n"),
                                                QStringLiteral("\n\n"));
    QVERIFY(!formatsInHelp.isEmpty() && !formatsInManual.isEmpty());
    // The names come from the program, not from a list kept here, so a format added to the import
    // fails this test until both the help and the manual name it.
    const QStringList formats = importFormatNames();
    QVERIFY(formats.size() >= 5);
    for (const QString &format : formats) {
        // The help has no markup to mark where a name ends, so the lookarounds do it: "text" is
        // not found in "texts" or in "plain-text". escape() keeps special characters in a name
        // literal. In the manual the asterisks do the same work.
        QVERIFY2(QRegularExpression(QStringLiteral("(?<![\\w-])%1(?![\\w-])")
                                            .arg(QRegularExpression::escape(format)))
                         .match(formatsInHelp)
                         .hasMatch(),
                 qPrintable(format + " is read by --import but not named in --help"));
        QVERIFY2(formatsInManual.contains(QStringLiteral("*") + format + QStringLiteral("*")),
                 qPrintable(format + " is read by --import but not named in the manual page"));
    }
    // And nothing the import does not read is offered.
    const QStringList offeredInManual =
            optionsIn(formatsInManual, QStringLiteral("\\*([a-z][a-z-]*)\\*"));
    QVERIFY2(missingFrom(offeredInManual, formats).isEmpty(),
             qPrintable("offered in the manual page but not read by --import: "
                        + missingFrom(offeredInManual, formats)));
}

void TestCommandLine::versionNamesTheProjectVersion()
{
    const QString version = parseCommandLine({QStringLiteral("quillory"), QStringLiteral("-v")})
                                    .message;
    // Compares the whole text, so nothing else may be printed. qVersion() is the Qt library in use
    // at run time, which can differ from the one compiled against.
    QCOMPARE(version,
             QStringLiteral("quillory " QUILLORY_VERSION " (Qt %1)\n").arg(qVersion()));
}

void TestCommandLine::folderWinsOverTheStoredOne_data()
{
    QTest::addColumn<bool>("given");
    QTest::newRow("FOLDER given: used, the stored one kept for later") << true;
    QTest::newRow("no FOLDER: the stored one") << false;
}

// The program itself, with a DB folder stored in its settings: a FOLDER on
// the command line is the diary of this session, and the stored folder is
// still there for the next start.
void TestCommandLine::folderWinsOverTheStoredOne()
{
    QFETCH(bool, given);
    QTemporaryDir home;
    const QString stored = home.filePath(QStringLiteral("stored"));
    const QString folder = home.filePath(QStringLiteral("given"));
    const QString runtime = home.filePath(QStringLiteral("run"));
    // QSettings keeps a user's file under XDG_CONFIG_HOME, in a folder named for the organisation,
    // with the application's name and ".conf". The path has to match the names the program sets,
    // or it would not see the stored folder.
    const QString settings = home.filePath(QStringLiteral("config/Ostrevan/Quillory.conf"));
    QVERIFY(QDir().mkpath(stored) && QDir().mkpath(folder) && QDir().mkpath(runtime));
    // Qt expects the runtime folder to be open to its owner alone and warns about other
    // permissions.
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
    {
        // The block ends this object before the program starts. sync() writes the file at once,
        // and only after it does status() tell whether the writing worked.
        QSettings store(settings, QSettings::IniFormat);
        store.setValue(QStringLiteral("dbFolder"), stored);
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
    }

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // These folders keep the program away from the settings and data of whoever runs the test.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(environment);
    // The working directory is neither of the two diary folders, so a program that fell back to it
    // would not make the file expected below.
    program.setWorkingDirectory(home.path());
    // A fixed date makes the year file db2024.txt, whatever day the test runs on.
    QStringList arguments{QStringLiteral("--date"), QStringLiteral("2024-01-15")};
    if (given)
        arguments << folder;
    program.start(QStringLiteral(QUILLORY_PATH), arguments);
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // The shown day's year file is made where the diary is kept.
    const QString used = given ? folder : stored;
    const QString other = given ? stored : folder;
    // The program starts on its own time, so the file is polled for up to 20 seconds. Waiting for
    // it first gives the next check its meaning: by then the program has chosen its folder.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(used + QStringLiteral("/db2024.txt")), 20000);
    QVERIFY(!QFile::exists(other + QStringLiteral("/db2024.txt")));
    // Ended as a logout ends it: the settings are written on the way out.
    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    // QProcess reports a process killed by a signal as CrashExit, so NormalExit shows that the
    // program handled the request and left by itself.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // Read from the file after the program has ended, so it includes what was written on the way
    // out. With FOLDER given, this fails if the session's folder replaced the stored one.
    QCOMPARE(QSettings(settings, QSettings::IniFormat).value(QStringLiteral("dbFolder")).toString(),
             stored);
}

void TestCommandLine::exportSaysNothingButItsResult_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("output"); // "-": the standard output
    QTest::newRow("text to the standard output") << "text" << "-";
    QTest::newRow("markdown to a file") << "markdown" << "diary.md";
    QTest::newRow("pdf to a file") << "pdf" << "diary.pdf";
}

// An export from a root shell (no display, no session runtime folder) or a
// cron job: the output is the export alone, and no warning of Qt's reaches
// standard error, nor is a runtime folder left in the temporary folder.
void TestCommandLine::exportSaysNothingButItsResult()
{
    QFETCH(QString, format);
    QFETCH(QString, output);
    QTemporaryDir work;
    const QString diary = work.filePath(QStringLiteral("diary"));
    // Separate from the work folder, so that anything the program leaves behind in it shows up in
    // the listing at the end.
    const QString temporary = work.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(diary) && QDir().mkpath(temporary));
    QVERIFY(writeDiaryText(diary + QStringLiteral("/db2024.txt"), lines({M15, "exported words"})));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's own session may set these, for instance an offscreen platform, and that would
    // hide the warnings a bare shell brings out.
    for (const char *name : {"XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Qt takes its temporary folder from TMPDIR, and there it would put a runtime folder of its
    // own when XDG_RUNTIME_DIR is not set.
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    // A relative output name lands in the working directory set above, which is where the size
    // check below looks for it.
    program.start(QStringLiteral(QUILLORY_PATH),
                  {QStringLiteral("--export"), format, QStringLiteral("--output"), output, diary});
    QVERIFY2(program.waitForFinished(60000), qPrintable(program.errorString()));
    const QByteArray errors = program.readAllStandardError();
    // Compared before the exit code, so a failing run shows the text of the warning and not just a
    // number.
    QCOMPARE(errors, QByteArray());
    QCOMPARE(program.exitCode(), 0);
    if (output == QLatin1String("-"))
        QVERIFY(program.readAllStandardOutput().contains("exported words"));
    else
        QVERIFY(QFileInfo(work.filePath(output)).size() > 0);
    // Hidden entries are listed too, so a folder whose name starts with a dot does not go
    // unnoticed. An empty list is the pass.
    QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TestCommandLine::everyDateOptionSaysTheSame_data()
{
    QTest::addColumn<QStringList>("arguments"); // "DATE" stands for the date typed
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fault");

    // Three commands and four dates give twelve rows. Each command takes the date through a
    // different option, and whatever else it needs is valid, so the date is its only fault.
    const struct
    {
        const char *name;
        QStringList arguments;
        const char *option;
    } commands[] = {
        {"window", {"--date", "DATE"}, "--date"},
        {"search", {"--search", "kiwi", "--from", "DATE"}, "--from"},
        {"export", {"--export", "text", "--output", "-", "--to", "DATE"}, "--to"},
    };
    const struct
    {
        const char *name;
        const char *typed;
        const char *fault;
    } dates[] = {
        {"no such day", "2027-02-30", "is not a day of the calendar."},
        {"no 13th month", "2027-13-01", "is not a day of the calendar."},
        {"short form", "2027-2-3", "is not a date of the form YYYY-MM-DD."},
        {"local form", "30.01.2027", "is not a date of the form YYYY-MM-DD."},
    };
    for (const auto &command : commands) {
        for (const auto &date : dates) {
            QStringList arguments = command.arguments;
            // The match is case-sensitive, so "DATE" is replaced while the option "--date" stays
            // whole.
            arguments.replaceInStrings(QStringLiteral("DATE"), QLatin1String(date.typed));
            // Builds names such as "search, short form", so a failure tells both the command and
            // the kind of date.
            QTest::addRow("%s, %s", command.name, date.name)
                    << arguments << command.option << date.typed << date.fault;
        }
    }
}

// The window, the search and the export each read dates of their own; a
// date that is of the form but not in the calendar is not called one of the
// wrong form, and each fault reads the same whichever option took it.
void TestCommandLine::everyDateOptionSaysTheSame()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);
    QFETCH(QString, typed);
    QFETCH(QString, fault);
    QTemporaryDir folder;
    // A readable diary with a matching word, so that nothing but the date can make the command
    // fail.
    QVERIFY(writeDiaryText(folder.filePath(QStringLiteral("db2027.txt")), lines({M15, "kiwi"})));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    // The folder goes last, as the FOLDER argument after all options.
    program.start(QStringLiteral(QUILLORY_PATH), arguments << folder.path());
    QVERIFY(program.waitForStarted());
    // Ends the program's standard input, so a command that read from it would meet the end instead
    // of waiting until the timeout.
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(30000));
    // The same status that parse() expects for a wrong command line, here seen from outside the
    // process.
    QCOMPARE(program.exitCode(), 2);
    // Holds for the export to "-" as well: a refused date must leave nothing in the stream that
    // would carry the result.
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // For the export's short form this gives: --to: "2027-2-3" is not a date of the form
    // YYYY-MM-DD. The line break belongs to the expected text, so nothing may follow the fault on
    // its line.
    const QString message = QStringLiteral("%1: \"%2\" %3\n").arg(option, typed, fault);
    QVERIFY2(errors.contains(message), qPrintable(errors));
}

// Makes only a QCoreApplication, which needs no display. The tests that need the whole program
// start it as a process of its own.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
