// SPDX-License-Identifier: GPL-3.0-or-later
#include "import_sources.h"

#include "conflict_copies.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "tags.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <memory>

namespace importing {

// Turns a path holding another program's diary into an ImportSource. A format is guessed from
// names and contents, then openImportSource hands the path to that format's reader and checks the
// dates and source names of what comes back, and readImportSource also reads the entries that were
// merely listed by year. The helpers the readers share read files and zip members within
// ImportLimits, decode them to text or JSON, and write tags as words. A failure in one file or
// member becomes an ImportProblem beside the results, so the rest of the source still gets read.
ImportProblem problemAt(const QString &path, const QString &reason)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return {file, QStringLiteral("\"%1\": %2").arg(file, reason)};
}

namespace {

// Whole megabytes from 1048576 bytes up, rounded down by the shift: 1572864 gives "1 MB", while
// 1048575 still gives "1048575 bytes".
QString sizeText(qint64 bytes)
{
    return bytes >= (qint64(1) << 20) ? QStringLiteral("%1 MB").arg(bytes >> 20)
                                      : QStringLiteral("%1 bytes").arg(bytes);
}

// The limit comes first and the file's own size in brackets: a 70 MB file against a limit of 64 MB
// reads "larger than 64 MB (70 MB), not read".
QString tooLarge(qint64 size, qint64 limit)
{
    return QStringLiteral("larger than %1 (%2), not read").arg(sizeText(limit), sizeText(size));
}

} // namespace

bool staysInFolder(const QString &root, const QString &file)
{
    // The canonical path has its links and ".." resolved, so the comparison sees where the file
    // really lies; it is empty when the target does not exist.
    const QString real = QFileInfo(file).canonicalFilePath();
    // The closing slash makes the prefix end at a folder's name: with root "/a/notes", the file
    // "/a/notes2/x.md" does not count as inside. A root that ends in a slash already, such as "/",
    // gets no second one.
    return real.isEmpty()
            || real.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

ImportProblem linkOutside(const QString &file)
{
    return problemAt(file, QStringLiteral("a link to a file outside the folder, left out"));
}

// On success bytes is replaced and problem left alone; on failure it is the other way round, so a
// caller may look at problem after false and at bytes after true.
bool readSourceFile(const QString &path, const ImportLimits &limits, QByteArray *bytes,
                    ImportProblem *problem)
{
    // One open, one look at its size and one read: ten years of notes are
    // thousands of files, and a look of its own before would cost a system
    // call and a path's parsing more for each.
    QByteArray read;
    // Marks the first call of grow, the one that is held against the limit. Later calls get the
    // room they ask for, and the size reached in the end is checked after the read.
    bool opened = false;
    const auto grow = [&](qint64 size) -> char * {
        const bool tooLargeOnOpening = !opened && size > limits.largestFile;
        opened = true;
        if (tooLargeOnOpening)
            return nullptr;
        // Resizing may move the buffer, so the pointer is taken anew after each resize.
        read.resize(qsizetype(size));
        return read.data();
    };
    qint64 size = 0;
    QString error;
    // Failure with an empty error is taken as grow having turned the size down, and the message is
    // built from size. A filled error becomes the problem's text as it stands, without problemAt
    // putting the path in front.
    if (!fileio::readAll(path, grow, &size, &error)) {
        *problem = error.isEmpty()
                ? problemAt(path, tooLarge(size, limits.largestFile))
                : ImportProblem{QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                                error};
        return false;
    }
    // The file may have grown since it was opened.
    if (size > limits.largestFile) {
        *problem = problemAt(path, tooLarge(size, limits.largestFile));
        return false;
    }
    // The buffer has the length grow last gave it, which may be more than was read; the surplus
    // must not reach the decoder.
    read.truncate(qsizetype(size));
    *bytes = std::move(read);
    return true;
}

// Goes through decodeSourceText and back to UTF-8, because QJsonDocument parses UTF-8 alone while
// a source file may also be UTF-16.
bool decodeSourceJson(const QString &path, const QByteArray &bytes, QJsonDocument *document,
                      ImportProblem *problem)
{
    QString text;
    if (!decodeSourceText(path, bytes, &text, problem))
        return false;
    QJsonParseError error;
    *document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A null document means the parse failed, as it does for empty input. An empty object or array
    // is not null and passes.
    if (document->isNull()) {
        *problem = problemAt(path, QStringLiteral("not valid JSON (%1 at byte %2)")
                                           .arg(error.errorString())
                                           .arg(error.offset));
        return false;
    }
    return true;
}

// memory is taken by value and moved on, so a caller who wants its buffer reused has to hand it
// over with std::move; a plain copy would still share the buffer with the original.
bool decodeSourceText(const QString &path, const QByteArray &bytes, QString *text,
                      ImportProblem *problem, QString memory)
{
    QString reason;
    if (!decodeDiaryFile(bytes, text, &reason, std::move(memory))) {
        *problem = problemAt(path, reason);
        return false;
    }
    return true;
}

bool readSourceText(const QString &path, const ImportLimits &limits, QString *text,
                    ImportProblem *problem, QString memory)
{
    QByteArray bytes;
    // Decoding is skipped when the read failed, so problem keeps the reason of the step that went
    // wrong.
    return readSourceFile(path, limits, &bytes, problem)
            && decodeSourceText(path, bytes, text, problem, std::move(memory));
}

namespace {

// jrnl's tags in its text: "@" at the start or after white space, then
// letters, digits and "-+*#/_".
QSet<QString> jrnlTagsIn(QStringView text)
{
    QSet<QString> tags;
    // Letters and digits of any script count, and combining marks too, so that a tag with a
    // separately encoded accent is not cut short at it.
    const auto inTag = [](QChar c) {
        return c.isLetterOrNumber() || c.isMark() || QStringView(u"-+*#/_").contains(c);
    };
    for (qsizetype at = text.indexOf(u'@'); at >= 0; at = text.indexOf(u'@', at + 1)) {
        // An "@" inside a word, as in "me@home", opens no tag.
        if (at > 0 && !text.at(at - 1).isSpace())
            continue;
        qsizetype end = at + 1;
        while (end < text.size() && inTag(text.at(end)))
            ++end;
        // A lone "@" with no tag character after it is not a tag.
        if (end > at + 1)
            tags.insert(text.sliced(at, end - at).toString());
        // Puts at on the last character looked at, so the next search starts at end and does not
        // go over the tag again.
        at = end - 1;
    }
    return tags;
}

} // namespace

// An example where tagsIn finds nothing in the text: "Met @anna" with the tags "@anna", "Big
// Trip", "big trip" and a star. "@anna" is in the text and is passed over, "Big Trip" becomes
// "#Big-Trip", "big trip" folds to the same key and is dropped, and the result is "Met @anna", an
// empty line, then "#Big-Trip #starred".
QString withTags(const QString &text, const QStringList &tags, bool starred)
{
    // Looked up in sets: an entry may come with tens of thousands of tags.
    QStringList words;
    // Holds the case-folded tags of the text and then each word added, so "#Work" and "#work"
    // count as one and the first spelling stays.
    QSet<QString> known;
    for (const QString &tag : tagsIn(text))
        known.insert(tag.toCaseFolded());
    // Filled at the first tag that starts with "@", so the text is scanned at most once, and not
    // at all for sources without such tags.
    std::optional<QSet<QString>> jrnlTags;
    const auto add = [&](const QString &word) {
        const QString key = word.toCaseFolded();
        if (known.contains(key))
            return;
        known.insert(key);
        words << word;
    };
    for (const QString &tag : tags) {
        QString name = tag.trimmed();
        // jrnl writes its tags as "@work" inside the text: such a tag is
        // there already.
        if (name.startsWith(QLatin1Char('@'))) {
            if (!jrnlTags)
                jrnlTags = jrnlTagsIn(text);
            // Compared with its "@" and its exact case; a tag not found in the text goes on to
            // become a "#" word.
            if (jrnlTags->contains(name))
                continue;
        }
        // Counts all leading marks, so "#work", "@work" and "##work" each come down to "work"
        // before the one "#" is put in front.
        qsizetype marks = 0;
        while (marks < name.size() && (name.at(marks) == u'#' || name.at(marks) == u'@'))
            ++marks;
        name.remove(0, marks);
        // simplified() turns each run of white space, line breaks included, into one space, so the
        // hyphens make a single word: "big   trip" gives "big-trip".
        name = name.simplified().replace(QLatin1Char(' '), QLatin1Char('-'));
        // A tag of nothing but marks or spaces would leave a bare "#".
        if (name.isEmpty())
            continue;
        add(QLatin1Char('#') + name);
    }
    if (starred)
        add(QStringLiteral("#starred"));
    // Without new words the text goes back unchanged, with no empty line added at its end.
    if (words.isEmpty())
        return text;
    // An entry without text consists of its tags alone, with no empty lines before them.
    return text.isEmpty() ? words.join(QLatin1Char(' '))
                          : text + QStringLiteral("\n\n") + words.join(QLatin1Char(' '));
}

// Goes by the file's kind and its ending, in any case, without opening it; a folder named
// "notes.zip" is still treated as a folder.
bool isArchive(const QString &path)
{
    return QFileInfo(path).isFile() && path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

namespace {

// zip_discard closes the archive without writing anything back, which suits one opened for
// reading.
struct ZipCloser
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
// Closes one member. Its owner lives within a single turn of readArchive's loop, so each member is
// closed before the archive is discarded.
struct ZipFileCloser
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// A member's name as a path inside the archive, or false when it would
// reach outside it: absolute, with a drive, or climbing with "..".
bool staysInside(const QString &name)
{
    // A backslash counts as a separator, as it does on Windows, and a colon in second place as a
    // drive, so "C:notes.json" is refused too.
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return false;
    // Compares whole parts, not substrings: "a/..b.json" passes, while "a/../b.json" and the same
    // path with backslashes do not.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                      .split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

} // namespace

// False means that the archive itself could not be read or opened. A member that is refused or
// fails to unpack adds a problem and leaves the result true, so members may hold fewer than were
// wanted.
bool readArchive(const QString &path, const ImportLimits &limits,
                 const std::function<bool(const QString &name)> &wanted,
                 std::vector<ArchiveMember> *members, QList<ImportProblem> *problems)
{
    // libzip reads straight from this buffer, as the 0 passed to zip_source_buffer_create leaves
    // ownership here. It has to be declared before archive, so that it is destroyed after it, and
    // must not change while the archive is open.
    QByteArray bytes;
    QString error;
    if (!fileio::readAll(path, &bytes, &error)) {
        problems->append({QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), error});
        return false;
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()),
                                                    0, &zipError);
    std::unique_ptr<zip_t, ZipCloser> archive;
    if (source) {
        archive.reset(zip_open_from_source(source, ZIP_RDONLY, &zipError));
        // zip_open_from_source takes over the source only when it succeeds; after a failure it is
        // still ours to free.
        if (!archive)
            zip_source_free(source);
    }
    if (!archive) {
        problems->append(problemAt(path, QStringLiteral("not a readable zip archive (%1)")
                                                 .arg(QString::fromLocal8Bit(
                                                         zip_error_strerror(&zipError)))));
        // The text from zip_error_strerror belongs to zipError, so the problem is built before
        // this releases it.
        zip_error_fini(&zipError);
        return false;
    }
    zip_error_fini(&zipError);
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // valid tells which fields libzip filled in. The name and size are needed for the checks
        // and the buffer below, so an entry lacking either is passed over.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0
            || !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE))
            continue;
        const QString name = QString::fromUtf8(stat.name);
        // Names the member in problems as if the archive were a folder.
        const QString where = path + QLatin1Char('/') + name;
        // Checked before wanted is asked, so a name that reaches outside is reported even when the
        // caller would not have taken that member.
        if (!staysInside(name)) {
            problems->append(problemAt(path, QStringLiteral("the member \"%1\" lies outside the "
                                                            "archive's folder and is left out")
                                                     .arg(name)));
            continue;
        }
        // A name ending in a slash is a folder's own entry and has no content.
        if (name.endsWith(QLatin1Char('/')) || !wanted(name))
            continue;
        // Checked on the size the archive states, before any memory is set aside for the member.
        if (qint64(stat.size) > limits.largestFile
            || total + qint64(stat.size) > limits.largestArchiveContent) {
            // Names the tighter of the two limits. With 500 MB read of 512 MB and 64 MB per file,
            // a 20 MB member is "larger than 12 MB (20 MB), not read"; a later one of 10 MB still
            // fits, since the loop goes on.
            problems->append(problemAt(where, tooLarge(qint64(stat.size),
                                                       std::min(limits.largestFile,
                                                                limits.largestArchiveContent
                                                                        - total))));
            continue;
        }
        std::unique_ptr<zip_file_t, ZipFileCloser> file(
                zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        // The bytes start uninitialized because zip_fread overwrites them all; a member that comes
        // up short is dropped below, so unset bytes do not get out.
        ArchiveMember member{name, QByteArray(qsizetype(stat.size), Qt::Uninitialized)};
        const zip_int64_t read = file ? zip_fread(file.get(), member.bytes.data(), stat.size) : -1;
        // Covers a member that did not open (-1), a read error and content shorter than stated.
        // The reason comes from the member when it opened, otherwise from the archive.
        if (read != zip_int64_t(stat.size)) {
            const char *reason = file ? zip_file_strerror(file.get())
                                      : zip_strerror(archive.get());
            problems->append(problemAt(where, QStringLiteral("cannot be unpacked (%1)")
                                                      .arg(QString::fromLocal8Bit(reason))));
            continue;
        }
        // Only members actually unpacked use up the archive's allowance.
        total += read;
        members->push_back(std::move(member));
    }
    return true;
}

int readJsonFiles(const QString &path, const ImportLimits &limits,
                  const std::function<void(const QString &file, const QByteArray &bytes)> &read,
                  QList<ImportProblem> *problems)
{
    if (isArchive(path)) {
        std::vector<ArchiveMember> members;
        // The result can be ignored: an archive that does not open leaves members empty and its
        // reason in problems. The names' ending is matched at any depth of the archive, whereas a
        // folder below is searched at its top level.
        readArchive(path, limits,
                    [](const QString &name) { return name.endsWith(QLatin1String(".json")); },
                    &members, problems);
        for (const ArchiveMember &member : members)
            read(path + QLatin1Char('/') + member.name, member.bytes);
        // Counts the members that were unpacked; those refused show up in problems alone.
        return int(members.size());
    }
    QStringList files;
    int leftOut = 0;
    if (QFileInfo(path).isDir()) {
        const QDir folder(path);
        const QString root = QFileInfo(path).canonicalFilePath();
        for (const QString &name :
             folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QString file = folder.filePath(name);
            if (staysInFolder(root, file)) {
                files << file;
            } else {
                problems->append(linkOutside(file));
                ++leftOut;
            }
        }
    } else {
        // A single file is taken whatever its ending, and counts as one even if it then cannot be
        // read.
        files << path;
    }
    for (const QString &file : files) {
        QByteArray bytes;
        ImportProblem problem;
        if (readSourceFile(file, limits, &bytes, &problem))
            read(file, bytes);
        else
            problems->append(problem);
    }
    // Files that failed to read and links left out count as well: three .json files, one a link
    // outside and one too large, give 2 + 1 = 3 though read was called once.
    return int(files.size()) + leftOut;
}

} // namespace importing

using namespace importing;

// The first match wins, so the order of the tests is part of the result. reason is written only
// when no format is returned.
std::optional<ImportFormat> guessImportFormat(const QString &path, QString *reason,
                                              const ImportLimits &limits)
{
    const QFileInfo info(path);
    const QString shownPath = QDir::toNativeSeparators(info.absoluteFilePath());
    if (!info.exists()) {
        *reason = QStringLiteral("\"%1\" does not exist.").arg(shownPath);
        return std::nullopt;
    }
    if (info.isDir()) {
        if (!yearsInFolder(path).isEmpty())
            return ImportFormat::Quillory;
        const QStringList json = QDir(path).entryList({QStringLiteral("*.json")}, QDir::Files);
        // Unreadable files and .json files of another kind are passed over, so one stray file does
        // not hide an export beside it.
        for (const QString &name : json) {
            QByteArray bytes;
            ImportProblem ignored;
            if (!readSourceFile(QDir(path).filePath(name), limits, &bytes, &ignored))
                continue;
            if (looksLikeDayOne(bytes))
                return ImportFormat::DayOne;
            if (looksLikeJourney(bytes))
                return ImportFormat::Journey;
        }
        if (looksLikeRedNotebook(path))
            return ImportFormat::RedNotebook;
        // A Zim notebook, whatever its journal's pages are (day, week or
        // month pages): its pages of no day are named as not imported.
        if (QFileInfo(QDir(path).filePath(QStringLiteral("notebook.zim"))).isFile())
            return ImportFormat::DailyNotes;
        // Comes last among the folder tests because it may walk the whole tree; it stops at the
        // first name that fits.
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // The path relative to the folder is tested, as the day may be spread over folder
            // names ("2024/05/17.md"), and folders above the chosen one must not count towards it.
            if (isDailyNoteName(QDir(path).relativeFilePath(it.filePath())))
                return ImportFormat::DailyNotes;
        }
        *reason = QStringLiteral("\"%1\" holds no diary this program can read: no year files, "
                                 "no Day One or Journey export, no RedNotebook months, no notes named by "
                                 "their day.")
                          .arg(shownPath);
        return std::nullopt;
    }
    if (isArchive(path)) {
        std::vector<ArchiveMember> members;
        QList<ImportProblem> problems;
        // Problems met while guessing are dropped; the reader meets them again when the source is
        // opened.
        readArchive(path, limits,
                    [](const QString &name) { return name.endsWith(QLatin1String(".json")); },
                    &members, &problems);
        for (const ArchiveMember &member : members) {
            if (looksLikeDayOne(member.bytes))
                return ImportFormat::DayOne;
            if (looksLikeJourney(member.bytes))
                return ImportFormat::Journey;
        }
        if (looksLikeRedNotebook(path))
            return ImportFormat::RedNotebook;
        *reason = QStringLiteral("\"%1\" holds no Day One or Journey export and no RedNotebook "
                                 "backup.")
                          .arg(shownPath);
        return std::nullopt;
    }
    // Decided by the name alone, before the file is read, so neither its size nor its content
    // matters here.
    if (yearOfConflictCopy(info.fileName()) > 0)
        return ImportFormat::Quillory;
    QByteArray bytes;
    ImportProblem problem;
    // A file that cannot be read may still be recognised by its name; failing that, the reason for
    // the failed read is the answer.
    if (!readSourceFile(path, limits, &bytes, &problem)) {
        if (isDailyNoteFile(path))
            return ImportFormat::DailyNotes;
        *reason = problem.text;
        return std::nullopt;
    }
    if (looksLikeDayOne(bytes))
        return ImportFormat::DayOne;
    if (looksLikeJrnlJson(bytes))
        return ImportFormat::JrnlJson;
    if (looksLikeJourney(bytes))
        return ImportFormat::Journey;
    if (looksLikeRedNotebook(path))
        return ImportFormat::RedNotebook;
    QString text;
    // A file that does not decode as text is not an error at this point; it goes on to the test by
    // name.
    if (decodeSourceText(path, bytes, &text, &problem) && looksLikeJrnlText(text))
        return ImportFormat::JrnlText;
    // A note named by its day, or a page of a journal's day folders.
    if (isDailyNoteFile(path))
        return ImportFormat::DailyNotes;
    *reason = QStringLiteral("Cannot tell what kind of diary \"%1\" is; name it with --format.")
                      .arg(shownPath);
    return std::nullopt;
}

ImportSource openImportSource(const QString &path, ImportFormat format, const ImportLimits &limits)
{
    ImportSource source;
    source.format = format;
    // A missing path returns before any reader runs, with this one problem and no entries.
    if (!QFileInfo::exists(path)) {
        source.problems.append(problemAt(path, QStringLiteral("does not exist")));
        return source;
    }
    // There is no default: a format added to ImportFormat needs its case here, or its source would
    // come back empty without a problem.
    switch (format) {
    case ImportFormat::DailyNotes:
        readDailyNotes(path, limits, &source);
        break;
    case ImportFormat::JrnlText:
        readJrnlText(path, limits, &source);
        break;
    case ImportFormat::JrnlJson:
        readJrnlJson(path, limits, &source);
        break;
    case ImportFormat::DayOne:
        readDayOne(path, limits, &source);
        break;
    case ImportFormat::Quillory:
        readQuillory(path, limits, &source);
        break;
    case ImportFormat::RedNotebook:
        readRedNotebook(path, limits, &source);
        break;
    case ImportFormat::Journey:
        readJourney(path, limits, &source);
        break;
    }
    const QString name = importSourceName(format);
    // Each reader names the file of an entry it cannot date; one it let
    // through outside the years a diary holds is named by the source.
    const auto outside = std::remove_if(source.entries.begin(), source.entries.end(),
                                        [&](const ImportEntry &entry) {
                                            // An invalid QDate has year 0, so an entry without a
                                            // usable date is left out here too, with an empty day
                                            // in its message.
                                            if (entry.date.year() >= 1 && entry.date.year() <= 9999)
                                                return false;
                                            source.problems.append(problemAt(
                                                    path, QStringLiteral("an entry dated \"%1\" "
                                                                         "lies outside the years "
                                                                         "1 to 9999; left out")
                                                                  .arg(entry.date.toString(
                                                                          Qt::ISODate))));
                                            return true;
                                        });
    // remove_if merely moves the kept entries to the front, in their order; this drops the
    // leftovers behind them.
    source.entries.erase(outside, source.entries.end());
    for (ImportEntry &entry : source.entries) {
        // A source name the reader set itself is kept; the format's name fills the gaps.
        if (entry.source.isEmpty())
            entry.source = name;
    }
    return source;
}

ImportSource readImportSource(const QString &path, ImportFormat format, const ImportLimits &limits)
{
    ImportSource source = openImportSource(path, format, limits);
    // What importYears reports lands here and is dropped, while problems from reading each year's
    // entries join source.problems.
    QList<ImportProblem> reportedByThePlan;
    for (const int year : importYears(source, &reportedByThePlan)) {
        std::vector<ImportEntry> owned;
        importEntriesOf(source, year, &owned, &source.problems);
        // Appends behind the entries openImportSource had read already, one year after another.
        std::move(owned.begin(), owned.end(), std::back_inserter(source.entries));
    }
    // The files listed for later have now been read into entries, so the list of them is emptied.
    source.located.clear();
    return source;
}
