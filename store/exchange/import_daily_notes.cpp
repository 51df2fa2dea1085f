// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of daily notes: a folder of one file a day, named by its day,
// as Markdown editors, outliners and Zim's journal keep them.

#include "import_sources.h"

#include "diary_text.h"
#include "file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <mutex>

namespace importing {

namespace {

bool isNoteFile(QStringView path)
{
    for (const char *ending : {".md", ".txt", ".markdown"}) {
        if (path.endsWith(QLatin1StringView(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

enum class NoteDate { None, One, Several };

// The date a daily note's path names, in its file name or its folders: as
// YYYY-MM-DD, YYYY_MM_DD, YYYY.MM.DD, YYYY/MM/DD (a Zim journal's folders)
// or YYYYMMDD, each standing apart from other digits, with anything around
// it ("2024-01-18 Thursday.md", "daily.journal.2024.01.15.md",
// "Journal/2024/01/15/Meeting.txt"). The date is still invalid for a day
// that does not exist (2023-02-30); a path naming two different days names
// none. Matched by hand, not by a pattern: ten years of notes are thousands
// of names.
NoteDate dateOfNote(QStringView relativePath, QDate *date, QString *spelled)
{
    if (!isNoteFile(relativePath))
        return NoteDate::None;
    const qsizetype dot = relativePath.lastIndexOf(u'.');
    const QStringView path = relativePath.first(dot);
    const auto isDigit = [&](qsizetype at) {
        return at >= 0 && at < path.size() && path.at(at) >= u'0' && path.at(at) <= u'9';
    };
    const auto number = [&](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i)
            value = value * 10 + (path.at(i).unicode() - u'0');
        return value;
    };
    const auto runEnd = [&](qsizetype from) {
        while (isDigit(from))
            ++from;
        return from;
    };
    NoteDate found = NoteDate::None;
    int foundYear = 0;
    int foundMonth = 0;
    int foundDay = 0;
    for (qsizetype at = 0; at < path.size();) {
        if (!isDigit(at)) {
            ++at;
            continue;
        }
        const qsizetype end = runEnd(at);
        int year = 0;
        int month = 0;
        int day = 0;
        bool isDate = false;
        qsizetype next = end;
        if (end - at == 8) {
            isDate = true;
            year = number(at, 4);
            month = number(at + 4, 2);
            day = number(at + 6, 2);
        } else if (end - at == 4 && end < path.size()
                   && QStringView(u"-_./").contains(path.at(end))) {
            const QChar between = path.at(end);
            if (runEnd(end + 1) == end + 3 && end + 3 < path.size() && path.at(end + 3) == between
                && runEnd(end + 4) == end + 6) {
                isDate = true;
                year = number(at, 4);
                month = number(end + 1, 2);
                day = number(end + 4, 2);
                next = end + 6;
            }
        }
        at = next;
        if (!isDate)
            continue;
        if (found == NoteDate::One && (year != foundYear || month != foundMonth || day != foundDay))
            return NoteDate::Several;
        found = NoteDate::One;
        foundYear = year;
        foundMonth = month;
        foundDay = day;
    }
    if (found == NoteDate::One) {
        *date = QDate(foundYear, foundMonth, foundDay);
        *spelled = QStringLiteral("%1-%2-%3")
                           .arg(foundYear, 4, 10, QLatin1Char('0'))
                           .arg(foundMonth, 2, 10, QLatin1Char('0'))
                           .arg(foundDay, 2, 10, QLatin1Char('0'));
    }
    return found;
}

// A note's day page in a Zim journal is "YYYY/MM/DD.txt"; any other page
// under a day's folder is one of its sub-pages.
bool isZimSubPage(const QString &file)
{
    const QString name = QFileInfo(file).completeBaseName();
    return !(name.size() == 2 && name.at(0).isDigit() && name.at(1).isDigit());
}

// Zim writes a header of "Name: value" lines, ended by an empty line, above
// the page; it says nothing the diary keeps. The page's wiki markup becomes
// Markdown; a day page's heading (the date) is left out, a sub-page keeps
// its own, its name.
QString fromZimPage(const QString &file, const QString &text)
{
    if (!text.startsWith(QLatin1String("Content-Type: text/x-zim-wiki")))
        return text;
    static const QRegularExpression headerEnd(QStringLiteral("\r?\n[ \t]*(\r?\n|$)"));
    const QRegularExpressionMatch m = headerEnd.match(text);
    const QString page = m.hasMatch() ? text.mid(m.capturedEnd()) : QString();
    if (!isZimSubPage(file))
        return convertZimWiki(page, true);
    const QString converted = convertZimWiki(page, false);
    if (converted.startsWith(u'#'))
        return converted;
    const QString name = QFileInfo(file).completeBaseName().replace(u'_', u' ');
    return QStringLiteral("# ") + name + (converted.isEmpty() ? QString() : u'\n' + converted);
}

// The tags a front-matter value gives: "[a, b]", "a, b", "a b".
QStringList tagsOfValue(QStringView value)
{
    QString bare = value.trimmed().toString();
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    static const QRegularExpression comma(QStringLiteral("\\s*,\\s*"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList tags = bare.contains(u',') ? bare.split(comma, Qt::SkipEmptyParts)
                                           : bare.split(space, Qt::SkipEmptyParts);
    for (QString &tag : tags) {
        if (tag.size() >= 2 && (tag.startsWith(u'"') || tag.startsWith(u'\''))
            && tag.endsWith(tag.front()))
            tag = tag.mid(1, tag.size() - 2);
    }
    return tags;
}

// A note's front matter ("---" lines around "name: value" lines, as
// Markdown editors keep a note's properties; or "name:: value" lines
// opening the note, as outliners keep them) may say "undone: true" (or
// yes, no, false, in any letter case): the day's undone flag, as the
// days-markdown export writes it; and "tags:" (a list, inline or in
// "- item" lines): the day's #tags. Those are taken out; the other
// properties are the user's own words and stay, below the note's text.
QString withFrontMatterRead(const QString &text, bool *undone)
{
    static const QRegularExpression block(QStringLiteral(R"(^---[ \t]*\r?\n((?:.*\r?\n)*?)---[ \t]*(?:\r?\n|$))"));
    static const QRegularExpression outline(QStringLiteral(R"(^(?:[A-Za-z][\w-]*::.*(?:\r?\n|$))+)"));
    static const QRegularExpression property(QStringLiteral(R"(^([A-Za-z][\w-]*)(::?)[ \t]*(.*?)[ \t]*$)"));
    QRegularExpressionMatch m;
    bool fenced = false;
    // Most notes have no front matter: the match is not even begun for them.
    if (text.startsWith(QLatin1String("---"))) {
        m = block.match(text);
        fenced = true;
    } else if (text.contains(QLatin1String("::"))) {
        m = outline.match(text);
    }
    if (!m.hasMatch())
        return text;
    const QString properties = fenced ? m.captured(1) : m.captured(0);
    QStringList kept;
    QStringList tags;
    bool changed = false;
    bool inTags = false;
    for (QStringView line : splitLines(properties)) {
        line = withoutTrailingLineEnds(line);
        const QStringView bare = line.trimmed();
        if (inTags && bare.startsWith(QLatin1StringView("- "))) {
            tags << tagsOfValue(bare.sliced(2));
            continue;
        }
        inTags = false;
        const QRegularExpressionMatch p = property.match(line.toString());
        if (!p.hasMatch()) {
            // A block of other lines than properties is no front matter
            // but the note's own words between two rules.
            if (!bare.isEmpty() && !bare.startsWith(u'#')
                && !bare.startsWith(QLatin1StringView("- ")) && !line.startsWith(u' ')
                && !line.startsWith(u'\t'))
                return text;
            kept << line.toString();
            continue;
        }
        const QString name = p.captured(1).toLower();
        const QString value = p.captured(3);
        if (name == QLatin1String("tags")) {
            tags << tagsOfValue(value);
            inTags = value.isEmpty();
            changed = true;
            continue;
        }
        if (name == QLatin1String("undone")) {
            const QString flag = value.toLower();
            if (flag == QLatin1String("true") || flag == QLatin1String("yes")
                || flag == QLatin1String("false") || flag == QLatin1String("no")) {
                *undone = flag == QLatin1String("true") || flag == QLatin1String("yes");
                changed = true;
                continue;
            }
        }
        kept << line.toString();
    }
    if (!changed && !fenced)
        return text;
    QStringList keptLines;
    for (const QString &line : kept) {
        if (!trimmedDiary(line).isEmpty())
            keptLines << line;
    }
    QString out = text.mid(m.capturedEnd());
    if (keptLines.isEmpty() && tags.isEmpty())
        return out;
    out = trimmedDiary(out).toString();
    if (!keptLines.isEmpty()) {
        const QString below = fenced ? QStringLiteral("---\n") + keptLines.join(u'\n')
                                               + QStringLiteral("\n---")
                                     : keptLines.join(u'\n');
        out = out.isEmpty() ? below : out + QStringLiteral("\n\n") + below;
    }
    return withTags(out, tags, false);
}

// A note is listed by its name and read when the import comes to its year.
void listNote(const QString &file, QDate date, const QString &spelled, ImportSource *source)
{
    if (!date.isValid()) {
        source->problems.append(problemAt(file, QStringLiteral("%1 is not a date").arg(spelled)));
        return;
    }
    source->located.push_back({date.year(), file, QString(), date});
}

// The texts of notes the import is done with, whose memory the notes read
// after are decoded into: fresh memory costs the system a page fault for
// every page of it, and memory freed between years goes back to the system.
class SpareTexts
{
public:
    QString take()
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (spare.empty())
            return QString();
        QString text = std::move(spare.back());
        spare.pop_back();
        return text;
    }
    void keep(std::vector<ImportEntry> &&entries)
    {
        const std::lock_guard<std::mutex> lock(guard);
        // About a year of notes: no more memory is kept than one year took.
        constexpr size_t most = 400;
        for (ImportEntry &entry : entries) {
            if (spare.size() == most)
                break;
            if (entry.text.isDetached() && entry.text.capacity() > 0)
                spare.push_back(std::move(entry.text));
        }
        entries.clear();
    }

private:
    std::mutex guard;
    std::vector<QString> spare;
};

void readNote(const ImportLocator &note, const ImportLimits &limits, QString memory,
              std::vector<ImportEntry> *entries, QList<ImportProblem> *problems)
{
    QString text;
    ImportProblem problem;
    if (!readSourceText(note.file, limits, &text, &problem, std::move(memory))) {
        problems->append(problem);
        return;
    }
    ImportEntry entry;
    entry.date = note.date;
    entry.text = withFrontMatterRead(fromZimPage(note.file, text), &entry.undone);
    entries->push_back(std::move(entry));
}

} // namespace

namespace {

// Hidden files and folders (an editor's settings, its bin of deleted
// notes) and a Zim notebook's settings are no one's notes, and need no word.
bool isSettings(QStringView relativePath)
{
    return relativePath.startsWith(u'.') || relativePath.contains(QLatin1StringView("/."))
            || relativePath == QLatin1StringView("notebook.zim");
}

// A single note is named by its day, or is a page of a journal's folders
// ("Journal/2024/01/15.txt", "…/15/Meeting.txt").
NoteDate dateOfNoteFile(const QString &path, QDate *date, QString *spelled)
{
    const QFileInfo info(path);
    const NoteDate found = dateOfNote(info.fileName(), date, spelled);
    if (found != NoteDate::None)
        return found;
    const QStringList parts = QDir::fromNativeSeparators(info.absoluteFilePath()).split(u'/');
    return dateOfNote(parts.mid(std::max<qsizetype>(0, parts.size() - 4)).join(u'/'), date,
                      spelled);
}

// Why a file of the folder is not a note of a day.
QString whyNotANote(QStringView relativePath, NoteDate found)
{
    if (!isNoteFile(relativePath))
        return QStringLiteral("not a note (.md, .txt); not imported");
    if (found == NoteDate::Several)
        return QStringLiteral("its name names more than one day; not imported");
    return QStringLiteral("its name names no day (YYYY-MM-DD); not imported");
}

} // namespace

bool isDailyNoteFile(const QString &path)
{
    QDate date;
    QString spelled;
    return dateOfNoteFile(path, &date, &spelled) == NoteDate::One;
}

bool isDailyNoteName(const QString &relativePath)
{
    QDate date;
    QString spelled;
    return dateOfNote(relativePath, &date, &spelled) == NoteDate::One;
}

void readDailyNotes(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    const auto spares = std::make_shared<SpareTexts>();
    source->readLocated = [limits, spares](const ImportLocator &note,
                                           std::vector<ImportEntry> *entries,
                                           QList<ImportProblem> *problems) {
        readNote(note, limits, spares->take(), entries, problems);
    };
    source->handBack = [spares](std::vector<ImportEntry> &&entries) {
        spares->keep(std::move(entries));
    };
    // Each note is a file of its own, read with nothing shared: a year's
    // notes may be read on two threads at once.
    source->readsApart = true;
    const QFileInfo info(path);
    if (!info.isDir()) {
        QDate date;
        QString spelled;
        const NoteDate found = dateOfNoteFile(path, &date, &spelled);
        if (found == NoteDate::One)
            listNote(path, date, spelled, source);
        else
            source->problems.append(problemAt(
                    path, found == NoteDate::Several
                            ? QStringLiteral("its name names more than one day")
                            : QStringLiteral("not named by its day (YYYY-MM-DD.md)")));
        return;
    }
    const QString root = info.canonicalFilePath();
    // Ten years of notes are thousands of files: each is looked at once, with
    // what listing the folder already learnt, its name matched once, and its
    // real path asked for (a system call per folder on the way) only when it
    // is a link. Broken links and other odd files are listed too, so they
    // are reported.
    std::vector<fileio::FoundFile> files = fileio::filesBelow(path);
    // The listing names each file as the folder's path, a slash and the
    // rest: the rest is cut off, not worked out by QDir for every note, and
    // only the rest is compared in the sort.
    const qsizetype prefix = path.endsWith(QLatin1Char('/')) ? path.size() : path.size() + 1;
    std::sort(files.begin(), files.end(),
              [prefix](const fileio::FoundFile &a, const fileio::FoundFile &b) {
                  return QStringView(a.path).sliced(prefix) < QStringView(b.path).sliced(prefix);
              });
    source->located.reserve(source->located.size() + files.size());
    for (const fileio::FoundFile &listed : files) {
        const QString &file = listed.path;
        QDate date;
        QString spelled;
        const QStringView relative = QStringView(file).sliced(prefix);
        if (isSettings(relative))
            continue;
        const NoteDate found = dateOfNote(relative, &date, &spelled);
        if (found != NoteDate::One) {
            if (const QString why = whyNotANote(relative, found); !why.isEmpty())
                source->problems.append(problemAt(file, why));
            continue;
        }
        if (listed.link && !staysInFolder(root, file)) {
            source->problems.append(linkOutside(file));
            continue;
        }
        listNote(file, date, spelled, source);
    }
}

} // namespace importing
