// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_import.h"

#include "conflict_copies.h"
#include "diary_folder.h"
#include "diary_encryption.h"
#include "diary_import.h"
#include "file_io.h"
#include "import_sources.h"
#include "passphrase.h"
#include "passphrase_input.h"
#include "year_text_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <optional>

namespace {

// Brings another program's diary into this one, or with a dry run only shows what would happen.
// parse() settles every question about the arguments, including the source's format, before the
// diary is touched. importFromCommandLine() then refuses a mixed diary, obtains and tests the
// passphrase of an encrypted one, opens the source, and either plans or writes the import. It
// takes its streams as parameters, and runHeadlessImport() connects them to stdout and stderr.
const char usage[] =
        "Usage: quillory --import PATH [--format NAME] [--dry-run] [--passphrase-fd N] [FOLDER]\n";

QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLineImport", text);
}

struct ImportCommand
{
    QString path;
    // Empty until named or guessed. parse() does not succeed while it is empty, which is why the
    // caller can dereference it without a test.
    std::optional<ImportFormat> format;
    bool dryRun = false;
    QString folder;
    int passphraseFd = -1; // -1: an encrypted diary's passphrase is asked at the terminal
};

std::optional<ImportCommand> parse(const QStringList &arguments, QString *error)
{
    ImportCommand command;
    bool pathGiven = false;
    bool folderGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The check for a missing value is made once for these options, so their branches can read
        // arguments.at(++i) directly. A new option with a value must be added here as well, or it
        // could read past the end of the list.
        const bool takesValue = argument == QLatin1String("--import")
                || argument == QLatin1String("--format")
                || argument == QLatin1String("--passphrase-fd");
        if (takesValue && i + 1 >= arguments.size()) {
            *error = tr("%1 needs a value.").arg(argument);
            return std::nullopt;
        }
        if (argument == QLatin1String("--import")) {
            // The increment steps over the value, so a path that begins with "-" is taken as the
            // path and not as an option.
            command.path = arguments.at(++i);
            pathGiven = true;
        } else if (argument == QLatin1String("--format")) {
            // A repeated --format replaces the earlier one. In the message below, i already points
            // at the name that was typed.
            command.format = importFormatNamed(arguments.at(++i));
            if (!command.format) {
                *error = tr("Unknown import format \"%1\"; use %2.")
                                 .arg(arguments.at(i),
                                      importFormatNames().join(QStringLiteral(", ")));
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--passphrase-fd")) {
            bool number = false;
            command.passphraseFd = arguments.at(++i).toInt(&number);
            if (!number || command.passphraseFd < 0) {
                *error = tr("--passphrase-fd takes a file descriptor number.");
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--dry-run")) {
            command.dryRun = true;
        } else if (argument.startsWith(QLatin1Char('-')) || folderGiven) {
            *error = tr("Unexpected argument \"%1\".").arg(argument);
            return std::nullopt;
        } else {
            command.folder = argument;
            folderGiven = true;
        }
    }
    // An empty value, as in --import "", is refused like a missing one.
    if (!pathGiven || command.path.isEmpty()) {
        *error = tr("--import needs the file or folder to import.");
        return std::nullopt;
    }
    if (!QFileInfo::exists(command.path)) {
        *error = tr("There is no file or folder \"%1\".")
                         .arg(QDir::toNativeSeparators(command.path));
        return std::nullopt;
    }
    if (!fileio::isDirectory(command.folder.isEmpty() ? QStringLiteral(".") : command.folder)) {
        *error = tr("There is no folder \"%1\".").arg(QDir::toNativeSeparators(command.folder));
        return std::nullopt;
    }
    // Guessing comes last because it needs a path already known to exist. The reason for a failed
    // guess becomes the first sentence of the error.
    if (!command.format) {
        QString reason;
        command.format = guessImportFormat(command.path, &reason);
        if (!command.format) {
            *error = reason + QLatin1Char(' ')
                    + tr("Name the format with --format (%1).")
                              .arg(importFormatNames().join(QStringLiteral(", ")));
            return std::nullopt;
        }
    }
    return command;
}

} // namespace

bool isImportCommand(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--import"));
}

int importFromCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString error;
    const std::optional<ImportCommand> command = parse(arguments, &error);
    if (!command) {
        // Only wrong arguments get the usage and status 2; the later failures concern the diary or
        // its files and return 1.
        err << "quillory: " << error << '\n' << usage;
        err.flush();
        return 2;
    }
    // An empty refusal means the diary is not mixed and the import may go on.
    if (const QString refusal = refusalForMixed(command->folder, QStringLiteral("--import"));
        !refusal.isEmpty()) {
        err << "quillory: " << refusal << '\n';
        err.flush();
        return 1;
    }
    // An encrypted diary gets encrypted year files and backups, with its
    // passphrase, which must open every file before anything is written.
    std::shared_ptr<const Passphrase> key;
    // For a plain diary the key stays null, and that null is passed on to the folder and the
    // import limits.
    if (diaryKindOf(command->folder) == DiaryKind::Encrypted) {
        key = command->passphraseFd >= 0 ? readPassphraseLine(command->passphraseFd)
                                         : readPassphraseFromTerminal("Passphrase: ");
        if (!key || !key->isValid()) {
            // This DiaryFolder has neither cache nor key; it serves only to spell out the absolute
            // path for the message.
            err << "quillory: "
                << tr("\"%1\" holds an encrypted diary, and no passphrase was given; nothing "
                      "was imported.")
                           .arg(QDir::toNativeSeparators(
                                   DiaryFolder(command->folder, nullptr).absolutePath()))
                << '\n';
            err.flush();
            return 1;
        }
    }
    // Built only now because it takes the key.
    const DiaryFolder folder(command->folder, std::make_shared<YearTextCache>(), Clock(), key);
    QStringList unopened;
    // One file that does not open stops the whole import, and each is named, so that the user sees
    // them all in one run.
    if (key && !opensEveryFile(folder, &unopened)) {
        for (const QString &line : std::as_const(unopened))
            err << "quillory: " << line << '\n';
        err << "quillory: " << tr("Nothing was imported.") << '\n';
        err.flush();
        return 1;
    }
    // The diary's own encrypted conflict copies open with its passphrase.
    ImportLimits limits;
    limits.key = key;
    const ImportSource source = openImportSource(command->path, *command->format, limits);
    out << tr("Importing %1 (%2) into %3\n")
                    .arg(QDir::toNativeSeparators(QFileInfo(command->path).absoluteFilePath()),
                         importFormatName(*command->format),
                         QDir::toNativeSeparators(folder.absolutePath()));
    if (command->dryRun) {
        // Planning alone yields the same kind of ImportPlan that writing fills in, so both ways
        // share the preview and the rule for the exit status.
        const ImportPlan plan = planImport(folder, source);
        out << importPreview(plan) << tr("Dry run: nothing was written.\n");
        out.flush();
        return plan.problems.isEmpty() ? 0 : 1;
    }
    ImportPlan done;
    // The plan in done comes from the write itself, so the preview printed afterwards tells of
    // this import and not of an earlier estimate.
    if (!writeImport(folder, source, QDateTime::currentDateTime(), &error, &done)) {
        // Flushed first so that the "Importing" line comes out before the error.
        out.flush();
        err << "quillory: " << error << '\n';
        err.flush();
        return 1;
    }
    out << importPreview(done) << importTotals(done);
    // Nothing is removed without a question, and here is no one to ask.
    if (isConflictCopyIn(folder, command->path))
        out << tr("The copy \"%1\" is left where it is; merging it again adds nothing.\n")
                        .arg(QDir::toNativeSeparators(QFileInfo(command->path).absoluteFilePath()));
    out.flush();
    // Problems do not undo the import: the rest has been written, and status 1 only says that
    // something was left out.
    return done.problems.isEmpty() ? 0 : 1;
}

int runHeadlessImport(int argc, char **argv)
{
    // Must exist before QCoreApplication::arguments() is called below.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return importFromCommandLine(QCoreApplication::arguments(), out, err);
}
