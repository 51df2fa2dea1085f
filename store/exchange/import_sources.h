// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_import.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Passphrase;

// Readers of other programs' diaries, each written from the format's
// published description. Each gives the entries it could read and, per file
// (or entry) it could not, a problem that names the file and the reason; the
// rest of the source is still read.
//
// daily-notes  a folder (searched at any depth) of one file (.md, .txt,
//              .markdown) per day whose name or folders hold the day as
//              YYYY-MM-DD, YYYY_MM_DD, YYYY.MM.DD, YYYYMMDD or YYYY/MM/DD
//              (a Zim journal, whose header lines up to the first empty line
//              and page heading are left out, its wiki markup made Markdown,
//              and whose pages under a day's folder come into that day); or
//              one such file. Other files, and those naming two days, are
//              listed as not imported; hidden ones pass unsaid. Front matter
//              "undone: true" (or yes) marks the day undone, "tags:" (or
//              "tags::") gives its #tags, and other properties stay, below
//              the text
// jrnl-text    a text file of entries opening "[YYYY-MM-DD HH:MM] Title",
//              each running to the next such line
// jrnl-json    {"tags": {...}, "entries": [{"date", "time", "title", "body",
//              "starred", "tags"}]}
// dayone       a Day One JSON export: a .json file, a folder of them, or a
//              .zip; each entry's day is its creationDate (UTC) on the clock
//              of its timeZone
// quillory     another folder of year files, or one year file, or a sync
//              tool's conflict copy of one (conflict_copies.h), whose words
//              come in "merged from" the copy's name; undone flags come along
// rednotebook  a folder whose data/ holds month files "YYYY-MM.txt", each a
//              YAML mapping of day numbers to {text: ..., Category: {entry:
//              null}}; or one such file; or RedNotebook's backup .zip of
//              them. Categories become lines of the day, "Tags" its #tags,
//              txt2tags markup Markdown
// journey      a .zip (or folder) of one JSON file per entry: date_journal
//              (milliseconds since 1970), timezone, text (HTML when type is
//              "html", made plain), tags
//
// Tags become "#tag" words and a starred entry "#starred", on a last line
// of the entry, unless its text has them already.

struct ImportLimits
{
    // Larger files (and archive members) are refused, not read.
    qint64 largestFile = qint64(64) << 20;
    // What all the members read from one archive may add up to.
    qint64 largestArchiveContent = qint64(512) << 20;
    // The passphrase of the encrypted diary being imported into: its own
    // encrypted conflict copies ("….gpg", diary_encryption.h) are read with
    // it; plain files are read as they are.
    std::shared_ptr<const Passphrase> key;
};

// The format of the file or folder at path, guessed from what it holds; none,
// with reason, when it looks like none of them.
std::optional<ImportFormat> guessImportFormat(const QString &path, QString *reason,
                                              const ImportLimits &limits = {});

// Opens path as format for the import. Where a file's year is known from
// its name (daily notes, year files) the source only lists the files, and the
// import reads them a year at a time; a source of one file (jrnl, Day One)
// or of files that must be read to know their day (RedNotebook months,
// Journey) is read now, each file up to the size limit. A path that cannot
// be read at all gives no entries and a problem.
ImportSource openImportSource(const QString &path, ImportFormat format,
                              const ImportLimits &limits = {});

// The same source with every entry read, in order of year (for tests and
// tools that look at the entries themselves).
ImportSource readImportSource(const QString &path, ImportFormat format,
                              const ImportLimits &limits = {});

// The pieces the readers share.
namespace importing {

ImportProblem problemAt(const QString &path, const QString &reason);

// Whether file, found in the source folder whose canonical path is root,
// leads to a file inside that folder. A link out of the folder (planted by
// another user, to their files or the system's) is not followed: it is
// left out with linkOutside. A broken link counts as inside, so that
// reading it fails and says why.
bool staysInFolder(const QString &root, const QString &file);
ImportProblem linkOutside(const QString &file);

// A source file's text: a regular file up to the size limit, in UTF-8 or
// UTF-16; anything else gives false and a problem.
bool readSourceFile(const QString &path, const ImportLimits &limits, QByteArray *bytes,
                    ImportProblem *problem);
// memory: a text the caller is done with, whose memory the file's text is
// decoded into when it can be (decodeDiaryFile).
bool readSourceText(const QString &path, const ImportLimits &limits, QString *text,
                    ImportProblem *problem, QString memory = {});
bool decodeSourceText(const QString &path, const QByteArray &bytes, QString *text,
                      ImportProblem *problem, QString memory = {});
// The same text read as JSON; a document that does not parse is a problem.
bool decodeSourceJson(const QString &path, const QByteArray &bytes, QJsonDocument *document,
                      ImportProblem *problem);

// The entry's text with its tags and star as words on a last line, those it
// does not hold already.
QString withTags(const QString &text, const QStringList &tags, bool starred);

// Members of a .zip archive whose names wanted accepts, read into memory.
// Members whose names would lie outside the archive's root ("..", absolute
// paths) are refused with a problem, as are those over the size limit.
struct ArchiveMember
{
    QString name;
    QByteArray bytes;
};
bool readArchive(const QString &path, const ImportLimits &limits,
                 const std::function<bool(const QString &name)> &wanted,
                 std::vector<ArchiveMember> *members, QList<ImportProblem> *problems);
bool isArchive(const QString &path);

// Hands read every .json file of path: the members of a .zip, the files of a
// folder (by name), or the file itself; what cannot be read is a problem.
// Gives the number of .json files found.
int readJsonFiles(const QString &path, const ImportLimits &limits,
                  const std::function<void(const QString &file, const QByteArray &bytes)> &read,
                  QList<ImportProblem> *problems);

void readDailyNotes(const QString &path, const ImportLimits &limits, ImportSource *source);
void readJrnlText(const QString &path, const ImportLimits &limits, ImportSource *source);
void readJrnlJson(const QString &path, const ImportLimits &limits, ImportSource *source);
void readDayOne(const QString &path, const ImportLimits &limits, ImportSource *source);
void readQuillory(const QString &path, const ImportLimits &limits, ImportSource *source);
void readRedNotebook(const QString &path, const ImportLimits &limits, ImportSource *source);
void readJourney(const QString &path, const ImportLimits &limits, ImportSource *source);

// HTML as the plain text a reader sees: paragraphs, other blocks and <br> end
// lines, other tags are dropped, character references decoded.
QString plainTextOfHtml(QStringView html);

// Other programs' markup as the Markdown this diary's days are written in:
// headings, bold, italic, lists, tasks, links and pictures; what has no
// Markdown form stays as written, and nothing inside verbatim blocks is
// changed. txt2tags is RedNotebook's ("= Heading =", "//italic//",
// "[label URL]", "[""picture"".png]"); Zim's wiki ("====== Heading ======",
// "[ ] task", "[[link|label]]", "{{./picture.png}}"), without its page
// heading when withoutTitle (a journal day's heading is its date).
QString convertTxt2tags(const QString &text);
QString convertZimWiki(const QString &text, bool withoutTitle);

// For the guess: whether the JSON is a Day One or a jrnl export.
bool looksLikeDayOne(const QByteArray &json);
bool looksLikeJrnlJson(const QByteArray &json);
bool looksLikeJrnlText(QStringView text);
bool isDailyNoteName(const QString &relativePath);
bool isDailyNoteFile(const QString &path);
bool looksLikeJourney(const QByteArray &json);
bool looksLikeRedNotebook(const QString &path);

} // namespace importing
