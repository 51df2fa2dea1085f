// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include "typed_date.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Turns the program's arguments into one CommandLine value: run, show help, show the version, or
// report an error. parseCommandLine() builds a single Options object that both feeds the parser
// and supplies descriptions for the usage text. It then checks for parser errors, help, version,
// folder and date, in that order, and the first that applies decides the result. Nothing is
// printed here: the text is left in message and the status in exitStatus for the caller. Errors go
// through failure(), so they share one form and one status.
const int usageError = 2;

// Only the last part of the path is kept, so "/usr/bin/quillory" gives "quillory". An empty list
// has no first element to read, hence the fixed name for that case.
QString programName(const QStringList &arguments)
{
    return arguments.isEmpty() ? QStringLiteral("quillory")
                               : QFileInfo(arguments.constFirst()).fileName();
}

// An error names the program first, as command-line tools do. A command line
// of the wrong form gets the usage; a folder or day that is wrong only a hint.
CommandLine failure(const QString &program, const QString &error, const QString &usage)
{
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.message = program + QStringLiteral(": ") + error + QLatin1Char('\n');
    // The caller picks the form of the error by what it passes: an empty usage gives the one-line
    // hint, any other text follows the error after a blank line.
    result.message += usage.isEmpty()
            ? QCoreApplication::translate("CommandLine", "Run \"%1 --help\" for the options.\n")
                      .arg(program)
            : QLatin1Char('\n') + usage;
    result.exitStatus = usageError;
    return result;
}

// Outside a QObject class there is no inherited tr(), so this one supplies the translation
// context. Without a matching translation the English source text comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

// The options in one place, so adding one is one entry here and one use in
// parseCommandLine().
struct Options
{
    // The texts are translated when an Options object is built, so a translator installed later
    // does not change them. Either name sets the option, and isSet() answers for both.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            tr("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               tr("Show the version and exit.")};
    // The third argument names a value, and that is what makes the option require one: a bare
    // "--date" at the end already fails in parse().
    QCommandLineOption date{QStringLiteral("date"),
                            tr("Open the diary on that day instead of today."),
                            QStringLiteral("YYYY-MM-DD")};

    void addTo(QCommandLineParser &parser) const
    {
        // The parser keeps its own copies, and the same members are used later to ask isSet() and
        // value().
        parser.addOptions({help, version, date});
    }
};

// QCommandLineParser::helpText() names the running executable (a test, in
// tests) and needs an application object; the usage is written here instead.
QString usageText(const QString &program, const Options &options)
{
    // Width of the name column. Names are padded but never cut: "--change-passphrase" has 19
    // characters and leaves one space, while a name of 20 or more would run straight into its
    // description.
    const int nameWidth = 20;
    const auto line = [](const QString &names, const QString &text) {
        // A line break inside a description is followed by 22 spaces, 2 for the margin and 20 for
        // the names, so that the next line starts under the first. Translations must therefore
        // keep their own line breaks short enough for the terminal.
        const QString indent = QStringLiteral("\n") + QString(2 + nameWidth, QLatin1Char(' '));
        return QStringLiteral("  ") + names.leftJustified(nameWidth)
                + QString(text).replace(QLatin1Char('\n'), indent) + QLatin1Char('\n');
    };
    // One arg() call replaces every %1, so the program's name appears in all four forms of the
    // command.
    QString text = tr("Usage: %1 [options] [FOLDER]\n"
                      "       %1 --export FORMAT [export options] [FOLDER]\n"
                      "       %1 --search WORDS [--from DATE] [--to DATE] [FOLDER]\n"
                      "       %1 --import PATH [--format NAME] [--dry-run] [FOLDER]\n"
                      "       (each of these three with --passphrase-fd N for an encrypted diary)\n")
                           .arg(program);
    text += tr("A diary with a light to-do tracker, kept in UTF-16 text year files.\n\n");
    text += tr("Options:\n");
    text += line(QStringLiteral("-h, --help"), options.help.description());
    text += line(QStringLiteral("-v, --version"), options.version.description());
    text += line(QStringLiteral("--date YYYY-MM-DD"), options.date.description());
    // The export is read by its own parser (command_line_export.h), before
    // any window; its options are listed here so that --help names them all.
    text += tr("\nExport options (no window, no display needed):\n");
    text += line(QStringLiteral("--export FORMAT"),
                 tr("Write days to a file instead of opening the window;\n"
                    "FORMAT is markdown, html, pdf, text, or\ndays-markdown (one file per day "
                    "into the\n--output folder)."));
    text += line(QStringLiteral("--from YYYY-MM-DD"),
                 tr("The first day (default: 1 January of the first\nyear file's year)."));
    text += line(QStringLiteral("--to YYYY-MM-DD"),
                 tr("The last day (default: 31 December of the last\nyear file's year)."));
    text += line(QStringLiteral("--output FILE|-"),
                 tr("The file to write, \"-\" for standard output (not\nfor pdf); default: "
                    "the proposed name in the\nworking directory."));
    text += line(QStringLiteral("--include-jumble"), tr("Add the jumble (notes without dates)."));
    text += line(QStringLiteral("--include-empty"), tr("Add the days without text."));
    // Like the export options, these are listed without an entry in Options. An argument list with
    // one of them that reaches parseCommandLine() therefore ends as an unknown option.
    text += tr("\nSearch and import (no window, no display needed):\n");
    text += line(QStringLiteral("--search WORDS"),
                 tr("Print each day that holds all the words, with its\nlines that hold them; "
                    "--from and --to limit the\ndays. Exit 0 found, 1 nothing found or a "
                    "file\nnot read (each is named)."));
    text += line(QStringLiteral("--import PATH"),
                 tr("Bring in days from another diary program (a\nfile, folder or .zip), with a "
                    "preview."));
    text += line(QStringLiteral("--format NAME"),
                 tr("daily-notes, jrnl-text, jrnl-json, dayone,\nrednotebook, journey or quillory "
                    "(default:\nguessed)."));
    text += line(QStringLiteral("--dry-run"), tr("Only show what the import would do."));
    text += tr("\nEncryption (no window, no display needed):\n");
    text += line(QStringLiteral("--encrypt-diary"),
                 tr("Encrypt every file of the diary with a new\npassphrase (OpenPGP; gpg opens "
                    "them)."));
    text += line(QStringLiteral("--decrypt-diary"), tr("Turn an encrypted diary into plain files."));
    text += line(QStringLiteral("--change-passphrase"), tr("Encrypt the diary again with a new passphrase."));
    text += line(QStringLiteral("--passphrase-fd N"),
                 tr("Read the passphrase as the first line of file\ndescriptor N (for a change, "
                    "the new one as\nthe second; the whole line, at most 255 bytes)\ninstead of "
                    "asking at the terminal; also for\n"
                    "--search, --export and --import\nof an encrypted diary (an export of it is "
                    "plain\ntext, and says so)."));
    text += tr("\nArguments:\n");
    text += line(QStringLiteral("FOLDER"),
                 tr("The folder of the year files, as if started there;\n"
                    "for this session it wins over the folder chosen in\n"
                    "the settings. Default: the chosen folder, else the\n"
                    "working directory; for --export, --import and the\n"
                    "encryption options, the working directory."));
    text += tr("\nExit status: 0 on success, 1 when an export could not read or write a\n"
               "file or the days hold nothing to export, 2 for a command line that\n"
               "cannot be followed.\n");
    return text;
}

} // namespace

QString versionText()
{
    // QUILLORY_VERSION must be a string literal, because QStringLiteral is applied to it.
    // qVersion() names the Qt library in use at run time, which can differ from the one the
    // program was built with.
    return QStringLiteral("quillory %1 (Qt %2)\n")
            .arg(QStringLiteral(QUILLORY_VERSION), QString::fromLatin1(qVersion()));
}

QString chosenDiaryFolder()
{
    // Where and under which key the window keeps it (MainWindow::readSettings).
    const QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    // A key that was never stored gives an invalid QVariant, which becomes the empty string that
    // stands for the working directory.
    return settings.value(QStringLiteral("dbFolder")).toString();
}

CommandLine parseCommandLine(const QStringList &arguments)
{
    const QString program = programName(arguments);
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("FOLDER"), QString(), QStringLiteral("[FOLDER]"));
    // Built before parsing, because a parse error already needs it.
    const QString usage = usageText(program, options);

    // parse() only reports failure, whereas process() would print the message and end the program
    // itself, leaving the caller no CommandLine to act on.
    if (!parser.parse(arguments))
        return failure(program, parser.errorText(), usage);

    CommandLine result;
    // Help is answered before version and before the folder is looked at, so "--help --version"
    // shows the help and "--help" with a folder that does not exist still works. An unknown option
    // beside it has already failed above.
    if (parser.isSet(options.help)) {
        result.action = CommandLine::Action::Help;
        result.message = usage;
        return result;
    }
    if (parser.isSet(options.version)) {
        result.action = CommandLine::Action::Version;
        result.message = versionText();
        return result;
    }

    const QStringList positional = parser.positionalArguments();
    // The wrong number of arguments is a wrong form and gets the full usage; the checks below
    // concern one wrong value and pass an empty usage for the hint.
    if (positional.size() > 1)
        return failure(program, tr("only one FOLDER can be given."), usage);
    if (!positional.isEmpty()) {
        const QFileInfo folder(positional.constFirst());
        const QString shown = QDir::toNativeSeparators(folder.filePath());
        // Existence is tested first, so that a path to a plain file gets the more exact message
        // below instead of "does not exist".
        if (!folder.exists())
            return failure(program, tr("the folder \"%1\" does not exist.").arg(shown), QString());
        if (!folder.isDir())
            return failure(program, tr("\"%1\" is not a folder.").arg(shown), QString());
        // Made absolute so that a later change of the working directory cannot alter its meaning.
        // From /home/work, "../diary/." becomes "/home/diary".
        result.folder = QDir::cleanPath(folder.absoluteFilePath());
    }

    // Without the option the date stays invalid, which means today. An invalid date after the
    // option was given is an error instead, and typedDate() supplies its text.
    if (parser.isSet(options.date)) {
        QString error;
        result.date = typedDate(u"--date", parser.value(options.date), &error);
        if (!result.date.isValid())
            return failure(program, error, QString());
    }
    return result;
}
