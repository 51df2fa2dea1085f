// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_crypt.h"

#include "diary_encryption.h"
#include "diary_lists.h"
#include "folder_claim.h"
#include "passphrase.h"
#include "passphrase_input.h"
#include "recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>
#include <memory>

namespace {

// Encrypts a diary, decrypts it, or gives it a new passphrase, depending on which of three options
// was given. runHeadlessEncryption() parses the arguments, claims the folder, looks for recovery
// copies still in use and collects the passphrases; only then does it call convertDiary(). Each of
// the earlier steps can end the run before the conversion begins. The direction is carried by two
// pointers: no old passphrase means the diary is plain now, no new one means it is to become
// plain. Errors go to stderr, the closing summary to stdout.
const QString encryptOption = QStringLiteral("--encrypt-diary");
const QString decryptOption = QStringLiteral("--decrypt-diary");
const QString changeOption = QStringLiteral("--change-passphrase");

void say(const QString &text)
{
    // The text is an argument and not the format, so a percent sign in a path is printed as it
    // stands. The temporary byte array lives until fprintf() has returned.
    std::fprintf(stderr, "quillory: %s\n", text.toLocal8Bit().constData());
}

struct Command
{
    // Holds the option exactly as typed and is compared with the three constants above. An empty
    // folder stands for the working directory, a descriptor of -1 for asking at the terminal.
    QString action;
    QString folder;
    int passphraseFd = -1;
};

// Expects that isEncryptionCommand() has already found one of the options in the list, as a
// missing action is not reported here.
bool parse(const QStringList &arguments, Command *command, QString *error)
{
    bool folderGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == encryptOption || argument == decryptOption || argument == changeOption) {
            // The same option given twice is refused too, since only the presence of an earlier
            // one is tested.
            if (!command->action.isEmpty()) {
                *error = QStringLiteral("only one of %1, %2 and %3 at a time")
                                 .arg(encryptOption, decryptOption, changeOption);
                return false;
            }
            command->action = argument;
        } else if (argument == QLatin1String("--passphrase-fd") && i + 1 < arguments.size()) {
            // Reached only when a value follows. A "--passphrase-fd" at the very end falls to the
            // next branch and is reported as unexpected.
            bool ok = false;
            command->passphraseFd = arguments.at(++i).toInt(&ok);
            if (!ok || command->passphraseFd < 0) {
                *error = QStringLiteral("--passphrase-fd takes a file descriptor number");
                return false;
            }
        } else if (argument.startsWith(QLatin1Char('-')) || folderGiven) {
            *error = QStringLiteral("unexpected argument \"%1\"").arg(argument);
            return false;
        } else {
            command->folder = argument;
            folderGiven = true;
        }
    }
    if (!QDir(command->folder.isEmpty() ? QStringLiteral(".") : command->folder).exists()) {
        *error = QStringLiteral("there is no folder \"%1\"")
                         .arg(QDir::toNativeSeparators(command->folder));
        return false;
    }
    return true;
}

// The prompt is used only at the terminal; a descriptor is read without one.
std::unique_ptr<Passphrase> ask(const Command &command, const char *prompt)
{
    return command.passphraseFd >= 0 ? readPassphraseLine(command.passphraseFd)
                                     : readPassphraseFromTerminal(prompt);
}

// A new passphrase: typed twice at a terminal; from a descriptor once.
std::unique_ptr<Passphrase> askNew(const Command &command)
{
    // For a change, the old passphrase has been asked for first, so with a descriptor this call is
    // the second read and gets the new one.
    std::unique_ptr<Passphrase> first = ask(command, "New passphrase: ");
    if (!first || command.passphraseFd >= 0)
        return first;
    std::unique_ptr<Passphrase> again = ask(command, "The same again: ");
    // The null result makes the caller stop as well, so its own message follows this one.
    if (!again || !again->sameAs(*first)) {
        say(QStringLiteral("the two passphrases differ; nothing was changed"));
        return nullptr;
    }
    return first;
}

} // namespace

// Looks for an exact match at any position, not just the first.
bool isEncryptionCommand(const QStringList &arguments)
{
    return arguments.contains(encryptOption) || arguments.contains(decryptOption)
            || arguments.contains(changeOption);
}

int runHeadlessEncryption(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Command command;
    QString error;
    if (!parse(app.arguments(), &command, &error)) {
        say(error);
        return 2;
    }
    const QString shownFolder = QDir::toNativeSeparators(
            QDir(command.folder.isEmpty() ? QStringLiteral(".") : command.folder).absolutePath());
    // A window on the diary would go on writing the old kind of file beside
    // the new ones; the mark held here for the conversion's length warns a
    // window that starts meanwhile.
    FolderClaim claim(FolderClaim::defaultMarkFolder());
    if (!claim.claim(command.folder)) {
        say(QStringLiteral("the diary in \"%1\" is open in a Quillory window on this computer; "
                           "close that window first. Nothing was changed.")
                    .arg(shownFolder));
        return 1;
    }
    QStringList inUse;
    // The list is also handed to convertDiary() below, so the copies are converted along with the
    // diary's own files.
    const QStringList copies =
            recovery::copiesToConvert(recovery::defaultFolder(), command.folder, &inUse);
    if (!inUse.isEmpty()) {
        say(QStringLiteral("a running Quillory keeps unsaved words of the diary in \"%1\": %2. "
                           "Close it first. Nothing was changed.")
                    .arg(shownFolder, inUse.join(QStringLiteral(", "))));
        return 1;
    }
    // Encrypting leaves from null, decrypting leaves to null, and a change sets both. The old
    // passphrase must be asked for before the new one, because that is the order of the lines in
    // the descriptor.
    std::unique_ptr<Passphrase> from;
    std::unique_ptr<Passphrase> to;
    if (command.action != encryptOption) {
        from = ask(command, "Passphrase: ");
        if (!from || !from->isValid()) {
            say(QStringLiteral("no passphrase was given; nothing was changed"));
            return 1;
        }
    }
    if (command.action != decryptOption) {
        to = askNew(command);
        if (!to || !to->isValid()) {
            say(QStringLiteral("no usable new passphrase (1 to %1 bytes); nothing was changed")
                        .arg(Passphrase::maxBytes));
            return 1;
        }
    }
    ConversionCount count;
    QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    // Holds a pointer to settings, which must therefore outlive the conversion.
    const PlainLists lists{&settings, userPersonalWordsPath()};
    const ConversionOutcome outcome =
            convertDiary(command.folder, from.get(), to.get(), &error, &count, copies, &lists);
    if (outcome != ConversionOutcome::Done) {
        say(error);
        return 1;
    }
    QString summary = count.summary();
    // Capitalises the phrase to begin a sentence; this needs a summary of at least one character.
    summary[0] = summary[0].toUpper();
    std::fprintf(stdout, "%s in \"%s\".\n", summary.toLocal8Bit().constData(),
                 shownFolder.toLocal8Bit().constData());
    if (!count.lists.isEmpty())
        std::fprintf(stdout, "%s\n", count.lists.toLocal8Bit().constData());
    return 0;
}
