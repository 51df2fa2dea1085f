// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_search.h"

#include "command_line.h"

#include "day_text.h"
#include "diary_encryption.h"
#include "diary_folder.h"
#include "diary_search.h"
#include "passphrase.h"
#include "passphrase_input.h"
#include "typed_date.h"
#include "markers.h"
#include "year_text_cache.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

// Prints the days of a diary that match the search words, oldest first, each with its matching
// lines. parse() checks the words, the dates and the folder; searchFromCommandLine() then finds
// out what kind of diary the folder holds, gets a passphrase if needed, and searches. The search
// covers the whole diary, and inRange() applies the date limits to its results afterwards. Files
// that cannot be read are collected along the way, named on stderr, and decide the exit status
// together with the number of days found.
const char *const usage =
        "Usage: quillory --search WORDS [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
        "                [--passphrase-fd N] [FOLDER]\n";

// An invalid from or to leaves that end of the range open, and an empty folder stands for the
// working directory.
struct SearchCommand
{
    QString words;
    QString folder;
    QDate from;
    QDate to;
    int passphraseFd = -1; // -1: an encrypted diary's passphrase is asked at the terminal
};

QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLineSearch", text);
}

std::optional<SearchCommand> parse(const QStringList &arguments, QString *error)
{
    SearchCommand command;
    bool wordsGiven = false;
    bool folderGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Fetches the value of the current option and moves i past it, or sets the error and
        // returns nothing. The reference argument still names the option afterwards, because it
        // was bound before i moved.
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                *error = tr("%1 needs a value.").arg(argument);
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        if (argument == QLatin1String("--search")) {
            const std::optional<QString> words = value();
            if (!words)
                return std::nullopt;
            command.words = *words;
            wordsGiven = true;
        } else if (argument == QLatin1String("--from") || argument == QLatin1String("--to")) {
            const std::optional<QString> text = value();
            if (!text)
                return std::nullopt;
            // The option's name is passed along so that the error can say which of the two dates
            // is wrong.
            const QDate date = typedDate(argument, *text, error);
            if (!date.isValid())
                return std::nullopt;
            (argument == QLatin1String("--from") ? command.from : command.to) = date;
        } else if (argument == QLatin1String("--passphrase-fd")) {
            const std::optional<QString> text = value();
            if (!text)
                return std::nullopt;
            bool number = false;
            command.passphraseFd = text->toInt(&number);
            if (!number || command.passphraseFd < 0) {
                *error = tr("--passphrase-fd takes a file descriptor number.");
                return std::nullopt;
            }
        } else if (argument.startsWith(QLatin1Char('-')) || folderGiven) {
            *error = tr("Unexpected argument \"%1\".").arg(argument);
            return std::nullopt;
        } else {
            command.folder = argument;
            folderGiven = true;
        }
    }
    // Words that leave no search term count as missing. The two flags must stay the same as in
    // searchFromCommandLine(), or this check would judge another query than the one that is run.
    if (!wordsGiven || parseSearchQuery(command.words, false, false).terms.isEmpty()) {
        *error = tr("--search needs the words to look for.");
        return std::nullopt;
    }
    // Equal dates are allowed and limit the search to that one day.
    if (command.from.isValid() && command.to.isValid() && command.from > command.to) {
        *error = tr("--from comes after --to.");
        return std::nullopt;
    }
    if (!folderGiven) {
        // The folder the window would open, as --help says.
        command.folder = chosenDiaryFolder();
        // This folder was not typed by the user, so its message says where it comes from. An empty
        // one passes, and the next check then tests the working directory.
        if (!command.folder.isEmpty() && !QDir(command.folder).exists()) {
            *error = tr("The DB folder \"%1\" chosen in the window does not exist; give FOLDER.")
                             .arg(QDir::toNativeSeparators(command.folder));
            return std::nullopt;
        }
    }
    if (!QDir(command.folder.isEmpty() ? QStringLiteral(".") : command.folder).exists()) {
        *error = tr("There is no folder \"%1\".").arg(QDir::toNativeSeparators(command.folder));
        return std::nullopt;
    }
    return command;
}

// Both ends count as inside: with --from 2024-03-01 alone, 29 February 2024 is left out and 1
// March is kept. The jumble has no date to compare, so it is shown only when neither limit is
// given.
bool inRange(const DayMatch &match, const SearchCommand &command)
{
    if (match.jumble)
        return !command.from.isValid() && !command.to.isValid();
    return (!command.from.isValid() || match.date >= command.from)
            && (!command.to.isValid() || match.date <= command.to);
}

// Every line of the found day's text (or of the jumble) that holds a word;
// the line the search found when the day cannot be read again.
QStringList matchingLines(const DiaryFolder &folder, const DayMatch &match,
                          const SearchQuery &query)
{
    QString file;
    QString error;
    QStringList found;
    // Reads the file again because a DayMatch carries just one line, while the output is to show
    // all that match.
    if (folder.readText(match.path, &file, &error)) {
        const QString text =
                match.jumble ? file : findDayText(file, dateMarker(match.date)).text;
        // The tokens are views into text, so text has to stay alive and unchanged during the loop.
        for (QStringView line : QStringView(text).tokenize(u'\n')) {
            // Splitting at the line feed leaves the carriage return of a Windows line ending
            // behind; it must not reach the output.
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (firstMatchIn(line, query).length > 0)
                found << line.toString();
        }
    }
    if (found.isEmpty())
        found << match.line;
    return found;
}

} // namespace

bool isSearchCommand(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--search"));
}

int searchFromCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QString error;
    const std::optional<SearchCommand> command = parse(arguments, &error);
    if (!command) {
        err << "quillory: " << error << '\n' << usage;
        err.flush();
        return 2;
    }
    // An encrypted diary is searched with its passphrase, read from the
    // terminal without echo or from a file descriptor, never an argument.
    std::shared_ptr<const Passphrase> key;
    QStringList diaryFiles;
    // Yields the kind of diary and fills the list of its files in one call. An empty list is dealt
    // with first, since the kind means nothing without files.
    const DiaryKind kind = diaryKindOf(command->folder, &diaryFiles);
    if (diaryFiles.isEmpty()) {
        err << "quillory: "
            << tr("\"%1\" holds no year files; nothing was searched.")
                       .arg(QDir::toNativeSeparators(
                               DiaryFolder(command->folder, nullptr).absolutePath()))
            << '\n';
        err.flush();
        return 1;
    }
    if (kind == DiaryKind::Mixed) {
        err << "quillory: " << refusalForMixed(command->folder, QStringLiteral("--search"))
            << '\n';
        err.flush();
        return 1;
    }
    if (kind == DiaryKind::Encrypted) {
        key = command->passphraseFd >= 0 ? readPassphraseLine(command->passphraseFd)
                                         : readPassphraseFromTerminal("Passphrase: ");
        if (!key || !key->isValid()) {
            err << "quillory: " << tr("No passphrase was given; nothing was searched.") << '\n';
            err.flush();
            return 1;
        }
    }
    const DiaryFolder folder(command->folder, std::make_shared<YearTextCache>(), Clock(), key);
    // A wrong passphrase is refused before anything is printed; a right one
    // searches the files it opens and names the others, once (the search
    // meets the files after the first it opens itself). A file left out
    // makes the search fail even when it found days: what it printed may
    // not be all there is.
    QStringList unopened;
    // Holds the paths that belong to the lines in unopened, so that a file is recognised as
    // already named whatever its message says.
    QStringList unopenedFiles;
    if (key) {
        // A plain diary has no key and skips this check; its unreadable files come to light in the
        // search below.
        const PassphraseCheck check = checkPassphrase(folder, FilesChecked::UntilOneOpens);
        if (!check.opensDiary()) {
            for (const QString &line : std::as_const(check.unopened))
                err << "quillory: " << line << '\n';
            err << "quillory: "
                << tr("The passphrase does not open the diary in \"%1\"; nothing was searched.")
                           .arg(QDir::toNativeSeparators(folder.absolutePath()))
                << '\n';
            err.flush();
            return 1;
        }
        unopened = check.unopened;
        unopenedFiles = check.unopenedFiles;
    }
    const SearchQuery query = parseSearchQuery(command->words, false, false);
    DiarySearcher searcher(folder.texts());
    std::vector<DayMatch> results = searcher.search({folder, query, {}});

    // A file the search could not read comes back as a match with an error. Those the passphrase
    // check has already named are passed over, which keeps both the list and the count below free
    // of repeats.
    for (const DayMatch &match : results) {
        if (match.error.isEmpty() || unopenedFiles.contains(match.path))
            continue;
        // With a key the error is reworded for a diary under a passphrase; without one it is shown
        // as it came.
        unopened << (key ? unopenedByDiaryPassphrase(match.error) : match.error);
        unopenedFiles << match.path;
    }
    for (const QString &line : std::as_const(unopened))
        err << "quillory: " << line << '\n';
    if (!unopened.isEmpty()) {
        err << "quillory: "
            << (unopened.size() == 1
                        ? tr("1 file of the diary was not searched.")
                        : tr("%1 files of the diary were not searched.").arg(unopened.size()))
            << '\n';
    }
    // Must come after the loop above, which still needs the matches with errors. Such a file
    // counts as not searched even if its days might lie outside --from and --to.
    results.erase(std::remove_if(results.begin(), results.end(),
                                 [&](const DayMatch &match) {
                                     return !match.error.isEmpty() || !inRange(match, *command);
                                 }),
                  results.end());
    // Oldest first, as a diary is read; the jumble last.
    std::stable_sort(results.begin(), results.end(), [](const DayMatch &a, const DayMatch &b) {
        // When just one of the two is the jumble, a goes first exactly if b is the jumble;
        // otherwise the earlier date wins. The stable sort keeps matches with equal dates in the
        // order they were found.
        return a.jumble != b.jumble ? b.jumble : a.date < b.date;
    });
    bool first = true;
    for (const DayMatch &match : results) {
        if (!first)
            out << '\n';
        first = false;
        // The C locale keeps the heading the same on every system, for example "2024-03-01
        // Friday", so that scripts can rely on it.
        out << (match.jumble ? QStringLiteral("jumble")
                             : QLocale::c().toString(match.date, QStringLiteral("yyyy-MM-dd dddd")))
            << '\n';
        for (const QString &line : matchingLines(folder, match, query))
            out << "  " << line << '\n';
    }
    out.flush();
    err.flush();
    // 0 needs both at least one day shown and no file left out. A run that printed days still
    // returns 1 when a file could not be searched.
    return results.empty() || !unopened.isEmpty() ? 1 : 0;
}

int runHeadlessSearch(int argc, char **argv)
{
    // Has to be created first, as QCoreApplication::arguments() takes the list from it.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return searchFromCommandLine(QCoreApplication::arguments(), out, err);
}
