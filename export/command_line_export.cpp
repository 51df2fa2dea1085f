// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_export.h"

#include "day_files_export.h"
#include "diary_encryption.h"
#include "diary_folder.h"
#include "diary_text.h"
#include "export_formats.h"
#include "file_io.h"
#include "passphrase.h"
#include "printed_diary.h"
#include "typed_date.h"
#include "year_text_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Turns a command line into an export that runs without a window and gives back an exit code. The
// entry point creates the Qt application object that the format needs, then arguments are parsed
// into one CommandLineExport, with every range and output rule checked before the diary's texts
// are read. Running it first settles how the diary opens: a plain one goes on unchanged, while an
// encrypted one gets a request whose folder carries the key. After that the request takes one of
// three ways: day notes into a folder, text to the output stream, or a single file. Parse errors
// give 2, later failures 1.
const char usage[] = "usage: quillory --export markdown|html|pdf|text [--from YYYY-MM-DD] "
                     "[--to YYYY-MM-DD] [--output FILE|-] [--include-jumble] [--include-empty] "
                     "[--passphrase-fd N] [FOLDER]\n"
                     "       quillory --export days-markdown --output FOLDER [--from YYYY-MM-DD] "
                     "[--to YYYY-MM-DD] [--include-jumble] [--include-empty] [--passphrase-fd N] "
                     "[FOLDER]";

const QString dayNotesFormat = QStringLiteral("days-markdown");

// Free functions have no class to take a translation context from, so all messages here share this
// one.
QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLineExport", text);
}

std::optional<QDate> dateArgument(const QString &option, const QString &value, QString *error)
{
    const QDate date = typedDate(option, value, error);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

bool isExportCommand(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--export"));
}

std::optional<CommandLineExport> parseExportArguments(const QStringList &arguments,
                                                      QString *error)
{
    CommandLineExport command;
    std::optional<ExportFormat> format;
    std::optional<QDate> from;
    std::optional<QDate> to;
    bool folderGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // These options take the next argument whatever it looks like. That is how "--output -"
        // reaches the output branch, although a lone "-" elsewhere is refused as unexpected.
        const bool takesValue = argument == QLatin1String("--export")
                || argument == QLatin1String("--from") || argument == QLatin1String("--to")
                || argument == QLatin1String("--output")
                || argument == QLatin1String("--passphrase-fd");
        // With this check done, the branches below may read arguments[i + 1] without a bounds
        // check of their own.
        if (takesValue && i + 1 >= arguments.size()) {
            *error = tr("%1 needs a value.").arg(argument);
            return std::nullopt;
        }
        if (argument == QLatin1String("--export")) {
            // Day notes are Markdown files, one a day, with no format of
            // their own in the export dialog.
            command.dayNotes = arguments[i + 1] == dayNotesFormat;
            // Both fields are set afresh for each --export, so when the option is repeated the
            // last one decides. The index moves on before the format is tested, which is why the
            // error message reads the value at arguments[i].
            format = command.dayNotes ? ExportFormat::Markdown : exportFormatNamed(arguments[i + 1]);
            ++i;
            if (!format) {
                *error = tr("Unknown export format \"%1\"; use markdown, html, pdf, text or "
                            "days-markdown.")
                                 .arg(arguments[i]);
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--from")) {
            // The assignment is meant: an empty result ends the parse, and dateArgument has
            // already filled in error.
            if (!(from = dateArgument(argument, arguments[++i], error)))
                return std::nullopt;
        } else if (argument == QLatin1String("--to")) {
            if (!(to = dateArgument(argument, arguments[++i], error)))
                return std::nullopt;
        } else if (argument == QLatin1String("--output")) {
            command.output = arguments[++i];
        } else if (argument == QLatin1String("--passphrase-fd")) {
            bool number = false;
            // Negative numbers are refused since -1 already means asking at the terminal.
            command.passphraseFd = arguments[++i].toInt(&number);
            if (!number || command.passphraseFd < 0) {
                *error = tr("--passphrase-fd takes a file descriptor number.");
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--include-jumble")) {
            command.request.includeJumble = true;
        } else if (argument == QLatin1String("--include-empty")) {
            command.request.includeEmptyDays = true;
        } else if (argument.startsWith(QLatin1Char('-')) || folderGiven) {
            *error = tr("Unexpected argument \"%1\".").arg(argument);
            return std::nullopt;
        } else {
            // This folder has neither cache nor key. It is enough for finding the year files by
            // name; openDiary builds another one for an encrypted diary.
            command.request.folder = DiaryFolder(argument, nullptr);
            folderGiven = true;
        }
    }
    if (!format) {
        *error = tr("--export needs a format.");
        return std::nullopt;
    }
    command.request.format = *format;
    const QString folder = command.request.folder.path();
    // An empty path stands for the working directory, but the directory test needs a name for it.
    if (!fileio::isDirectory(folder.isEmpty() ? QStringLiteral(".") : folder)) {
        *error = tr("There is no folder \"%1\".").arg(QDir::toNativeSeparators(folder));
        return std::nullopt;
    }
    // The years of an encrypted diary are known by their files' names,
    // before its passphrase is asked; a folder of both kinds is refused when
    // the export runs, not taken for one without year files.
    const DiaryKind kind = diaryKindOf(folder);
    if ((!from || !to) && kind != DiaryKind::Mixed) {
        const QList<int> years = yearsInFolder(folder, kind == DiaryKind::Encrypted);
        // One given date is enough to go on without year files, since the other end can be taken
        // from it below.
        if (years.isEmpty() && (!from && !to)) {
            *error = tr("No year files in \"%1\"; give --from and --to.")
                             .arg(QDir::toNativeSeparators(
                                     command.request.folder.absolutePath()));
            return std::nullopt;
        }
        if (!from)
            from = years.isEmpty() ? QDate(to->year(), 1, 1) : QDate(years.first(), 1, 1);
        // With no year files at least one date was given, so the one read here is set: --from
        // 2024-03-05 alone ends on 2024-12-31. With files for 2019 to 2023, --to 2021-06-30 alone
        // starts on 2019-01-01. Taking the first and last entries relies on the years being in
        // ascending order.
        if (!to)
            to = years.isEmpty() ? QDate(from->year(), 12, 31) : QDate(years.last(), 12, 31);
    }
    // A folder of both kinds leaves the range open; the export refuses it.
    if (!from || !to)
        from = to = QDate::currentDate();
    // Equal dates pass and export a single day. A range completed from the year files is checked
    // too: with 2022 as the first year, --to 2021-06-30 alone ends here.
    if (*from > *to) {
        *error = tr("--from %1 comes after --to %2.")
                         .arg(from->toString(Qt::ISODate), to->toString(Qt::ISODate));
        return std::nullopt;
    }
    command.request.from = *from;
    command.request.to = *to;
    if (command.output == QLatin1String("-") && command.request.format == ExportFormat::Pdf) {
        *error = tr("A PDF cannot go to the standard output; give --output FILE.");
        return std::nullopt;
    }
    // This must come before a name is proposed below; otherwise a missing folder would be filled
    // with the name of a single Markdown file.
    if (command.dayNotes && (command.output.isEmpty() || command.output == QLatin1String("-"))) {
        *error = tr("days-markdown needs --output FOLDER, the folder the notes go to.");
        return std::nullopt;
    }
    if (command.output.isEmpty())
        command.output = proposedExportName(*from, *to, command.request.format);
    return command;
}

namespace {

// The request for the diary as it is: an encrypted one opened with its
// passphrase, which must open every file before anything is written.
std::optional<ExportRequest> openDiary(const CommandLineExport &command, QTextStream &err,
                                       const PassphraseSource &askPassphrase)
{
    const QString folder = command.request.folder.path();
    const DiaryKind kind = diaryKindOf(folder);
    // A plain diary returns before the passphrase source is called, so scripts exporting one are
    // never prompted.
    if (kind == DiaryKind::Plain)
        return command.request;
    if (kind == DiaryKind::Mixed) {
        err << "quillory: " << refusalForMixed(folder, QStringLiteral("--export")) << Qt::endl;
        return std::nullopt;
    }
    const QString shownFolder = QDir::toNativeSeparators(command.request.folder.absolutePath());
    // The source may be an empty std::function, as the default argument gives; that counts as no
    // passphrase, just as a null or invalid key does.
    std::shared_ptr<const Passphrase> key =
            askPassphrase ? askPassphrase(command.passphraseFd) : nullptr;
    if (!key || !key->isValid()) {
        err << "quillory: "
            << tr("\"%1\" holds an encrypted diary, and no passphrase was given; nothing was "
                  "exported.")
                       .arg(shownFolder)
            << Qt::endl;
        return std::nullopt;
    }
    ExportRequest request = command.request;
    // Only the folder is replaced in the copy. The range, format and flags stay as parsed, and the
    // key travels with the folder to whatever reads the request later.
    request.folder = DiaryFolder(folder, std::make_shared<YearTextCache>(), Clock(), key);
    QStringList unopened;
    if (!opensEveryFile(request.folder, &unopened)) {
        for (const QString &line : std::as_const(unopened))
            err << "quillory: " << line << Qt::endl;
        err << "quillory: " << tr("Nothing was exported.") << Qt::endl;
        return std::nullopt;
    }
    const QString target = command.output == QLatin1String("-")
            ? tr("the standard output")
            : QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(
                      QFileInfo(command.output).absoluteFilePath()));
    // The notice goes to err, so it cannot end up inside an export that is written to the standard
    // output.
    err << "quillory: "
        << tr("The diary is encrypted, but the export is not: %1 receives the days as plain "
              "text.")
                   .arg(target)
        << Qt::endl;
    return request;
}

// Whether the days asked for hold anything to write: a day with words (any
// day, with --include-empty), a year's text before its first day, or the
// jumble's words when it is asked for. An export of none would be a file of
// headings, or empty, that looks like one of days. False with error set
// when the diary could not be read.
bool holdsSomething(const ExportRequest &request, QString *error)
{
    DiaryExtract extract;
    if (readForExport(request, &extract, error) != ExportOutcome::Done)
        return false;
    return !extract.years.empty()
            || (extract.hasJumble && !trimmedDiary(extract.jumble).isEmpty());
}

} // namespace

int runCommandLineExport(const CommandLineExport &command, QTextStream &out, QTextStream &err,
                         const PassphraseSource &askPassphrase)
{
    std::optional<ExportRequest> request = openDiary(command, err, askPassphrase);
    if (!request)
        return 1;
    // The days are read once to see that they hold something, and the
    // export reads them again from this cache.
    if (!request->folder.texts())
        request->folder = DiaryFolder(request->folder.path(), std::make_shared<YearTextCache>());
    QString error;
    if (!holdsSomething(*request, &error)) {
        if (error.isEmpty()) {
            err << "quillory: "
                << tr("The days from %1 to %2 hold nothing to export; nothing was written.")
                           .arg(request->from.toString(Qt::ISODate),
                                request->to.toString(Qt::ISODate))
                << Qt::endl;
        } else {
            err << error << Qt::endl;
        }
        return 1;
    }
    if (command.dayNotes) {
        int written = 0;
        if (exportDayNotes(*request, command.output, &error, &written)
            != ExportOutcome::Done) {
            err << error << Qt::endl;
            return 1;
        }
        out << tr("Files written to \"%1\": %2")
                        .arg(QDir::toNativeSeparators(QFileInfo(command.output).absoluteFilePath()))
                        .arg(written)
            << Qt::endl;
        return 0;
    }
    if (command.output == QLatin1String("-")) {
        DiaryExtract extract;
        if (readForExport(*request, &extract, &error) != ExportOutcome::Done) {
            err << error << Qt::endl;
            return 1;
        }
        out << QString::fromUtf8(textFormatExport(extract, request->format));
        out.flush();
        if (out.status() != QTextStream::Ok) {
            err << tr("Could not write to the standard output.") << Qt::endl;
            return 1;
        }
        return 0;
    }
    const ExportOutcome outcome = exportToFile(*request, command.output,
                                               pageSizeForLocale(QLocale::system()), &error);
    if (outcome != ExportOutcome::Done) {
        err << error << Qt::endl;
        return 1;
    }
    return 0;
}

int exportFromCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err,
                          const PassphraseSource &askPassphrase)
{
    QString error;
    const std::optional<CommandLineExport> command = parseExportArguments(arguments, &error);
    if (!command) {
        err << error << Qt::endl << usage << Qt::endl;
        return 2;
    }
    return runCommandLineExport(*command, out, err, askPassphrase);
}

int runHeadlessExport(int argc, char **argv, const PassphraseSource &askPassphrase)
{
    // The format is looked up in the raw arguments because it decides which application class is
    // created, and QCoreApplication::arguments() needs that object first.
    const QStringList arguments(argv, argv + argc);
    // This is the index of the value, not of the option: for "quillory --export pdf" it is 2. A
    // missing option gives -1 + 1 = 0, which the test for format > 0 rules out.
    const qsizetype format = arguments.indexOf(QStringLiteral("--export")) + 1;
    const bool drawsPages = format > 0 && format < arguments.size()
            && exportFormatNamed(arguments.at(format)) == ExportFormat::Pdf;
    // Qt's platform start looks into the session's runtime folder (for the
    // mark of a sandbox); a root shell has none, and Qt would warn and make
    // one in the temporary folder. An export uses no runtime folder, so it
    // is given a private one of its own for as long as it runs.
    std::unique_ptr<QTemporaryDir> runtime;
    // Declared after the temporary folder, so it is destroyed before it and the application never
    // outlives its runtime folder.
    std::unique_ptr<QCoreApplication> app;
    if (drawsPages) {
        // No window opens; without a display the fonts that the pages are
        // drawn with still need a platform.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The environment has to be complete before QGuiApplication is constructed, since the
        // platform is chosen and started there. If the folder could not be made, the variable
        // stays unset.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            runtime = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                      + QStringLiteral("/quillory-runtime-XXXXXX"));
            if (runtime->isValid())
                qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        }
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        // Text formats need no fonts, and so no platform.
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QTextStream out(stdout);
    QTextStream err(stderr);
    // The list is read again from the application, which has taken out the options that Qt handles
    // itself, such as -platform; the parser would refuse those.
    return exportFromCommandLine(QCoreApplication::arguments(), out, err, askPassphrase);
}
