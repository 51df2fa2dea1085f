// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_import.h"

#include "day_iterator.h"
#include "day_merge.h"
#include "day_text.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "markers.h"
#include "merge_base.h"
#include "year_text_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

namespace {

struct ImportFormatName
{
    ImportFormat format;
    const char *name;
    const char *source;
};

const ImportFormatName importFormatTable[] = {
        {ImportFormat::DailyNotes, "daily-notes", "daily notes"},
        {ImportFormat::JrnlText, "jrnl-text", "jrnl"},
        {ImportFormat::JrnlJson, "jrnl-json", "jrnl"},
        {ImportFormat::DayOne, "dayone", "Day One"},
        {ImportFormat::Quillory, "quillory", "Quillory"},
        {ImportFormat::RedNotebook, "rednotebook", "RedNotebook"},
        {ImportFormat::Journey, "journey", "Journey"},
};

// Four broken bars: they look like the bars that were there, and a reader
// sees that the line was changed, but the file no longer takes the line for a
// marker.
const QString escapedMarkerOpening = QStringLiteral("\u00A6\u00A6\u00A6\u00A6 ");

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The lines of a text without their line ends and trailing white space: the
// form in which an entry is looked for in a day, as a save may have trimmed
// the ends of lines.
QStringList comparableLines(QStringView text)
{
    QStringList lines;
    for (QStringView line : splitLines(text))
        lines << withoutTrailingWhiteSpace(withoutTrailingLineEnds(line)).toString();
    return lines;
}

// The lines of a day as entries are added to it, and whether an entry's
// lines stand in them one after the other. A suffix automaton over the
// lines (each line a number) answers in the length of the entry, so a day
// of a hundred thousand entries takes time in its lines, not in their
// square.
class DayLines
{
public:
    DayLines() { states.emplace_back(); }

    void append(const QStringList &lines)
    {
        for (const QString &line : lines) {
            auto id = ids.constFind(line);
            if (id == ids.cend()) {
                id = ids.insert(line, int(ids.size()));
                counts.push_back(0);
            }
            ++counts[size_t(*id)];
            extend(*id);
        }
    }

    // The entry's lines that the day does not hold, each line of the day
    // standing for one of the entry's; empty lines are neither. known
    // counts those it holds.
    QStringList newLines(const QStringList &lines, int *known) const
    {
        QStringList fresh;
        QHash<int, int> used;
        *known = 0;
        for (const QString &line : lines) {
            if (line.trimmed().isEmpty())
                continue;
            const auto id = ids.constFind(line);
            if (id != ids.cend() && used[*id] < counts[size_t(*id)]) {
                ++used[*id];
                ++*known;
            } else {
                fresh << line;
            }
        }
        return fresh;
    }

    bool holdsInARow(const QStringList &lines) const
    {
        int state = 0;
        for (const QString &line : lines) {
            const auto id = ids.constFind(line);
            if (id == ids.cend())
                return false;
            const auto next = states[size_t(state)].next.find(*id);
            if (next == states[size_t(state)].next.end())
                return false;
            state = next->second;
        }
        return true;
    }

private:
    struct State
    {
        int length = 0;
        int link = -1;
        std::map<int, int> next;
    };

    void extend(int line)
    {
        const int added = int(states.size());
        states.push_back({states[size_t(last)].length + 1, 0, {}});
        int p = last;
        last = added;
        for (; p != -1 && !states[size_t(p)].next.count(line); p = states[size_t(p)].link)
            states[size_t(p)].next[line] = added;
        if (p == -1)
            return;
        const int q = states[size_t(p)].next[line];
        if (states[size_t(p)].length + 1 == states[size_t(q)].length) {
            states[size_t(added)].link = q;
            return;
        }
        const int clone = int(states.size());
        State copy = states[size_t(q)];
        copy.length = states[size_t(p)].length + 1;
        states.push_back(std::move(copy));
        for (; p != -1; p = states[size_t(p)].link) {
            const auto to = states[size_t(p)].next.find(line);
            if (to == states[size_t(p)].next.end() || to->second != q)
                break;
            to->second = clone;
        }
        states[size_t(q)].link = clone;
        states[size_t(added)].link = clone;
    }

    QHash<QString, int> ids;
    std::vector<int> counts;
    std::vector<State> states;
    int last = 0;
};

// The source's name is a file name for a merged copy, which may hold any
// character: it is kept on one line, and its "|||| " escaped as an entry's
// text is, so the separator line can neither open a day nor end one.
QString separatorLine(const ImportEntry &entry)
{
    QString name = entry.source;
    for (QChar &c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            c = QChar::ReplacementCharacter;
    }
    if (entry.merged)
        return importedText(QStringLiteral("-- merged from %1 --").arg(name));
    return importedText(entry.time.isValid()
                                ? QStringLiteral("-- imported from %1, %2 --")
                                          .arg(name, entry.time.toString(QStringLiteral("HH:mm")))
                                : QStringLiteral("-- imported from %1 --").arg(name));
}

bool isFrontMatterFence(QStringView line)
{
    return line.startsWith(QLatin1String("---")) && trimmedDiary(line.sliced(3)).isEmpty();
}

// Where the text proper begins after a note's front matter ("---" lines
// around the note's properties, as Markdown editors keep them); 0 when it
// has none.
qsizetype afterFrontMatter(QStringView text)
{
    if (!text.startsWith(QLatin1String("---")))
        return 0;
    qsizetype start = nextLineStart(text, 0);
    if (!isFrontMatterFence(text.first(start)))
        return 0;
    while (start < text.size()) {
        const qsizetype next = nextLineStart(text, start);
        if (isFrontMatterFence(text.sliced(start, next - start)))
            return next;
        start = next;
    }
    return 0;
}

QString firstLineOf(QStringView text)
{
    // A note's front matter is not what the user wrote that day: its first
    // line is the "---" every such note begins with. Only a note that holds
    // nothing else is shown by a line of its properties.
    const qsizetype from = afterFrontMatter(text);
    if (from > 0 && !trimmedDiary(text.sliced(from)).isEmpty())
        text = text.sliced(from);
    // Line by line, not cut into lines first: the first line is nearly
    // always the one.
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype next = nextLineStart(text, start);
        const QStringView trimmed = trimmedDiary(text.sliced(start, next - start));
        start = next;
        if (!trimmed.isEmpty() && !isFrontMatterFence(trimmed))
            return trimmed.size() > 80 ? trimmed.left(79).toString() + QChar(0x2026)
                                       : trimmed.toString();
    }
    return QString();
}

// A day as the year file holds it: the first line that begins with its
// marker, as loading finds it.
struct StoredDay
{
    bool found = false;
    bool flagged = false;
    QStringView text;
};

struct DayMerge
{
    PlannedDay planned;
    QString content;
    bool flagged = false;
};

DayMerge mergeDay(const StoredDay &stored, const std::vector<const ImportEntry *> &entries)
{
    DayMerge merge;
    merge.planned.date = entries.front()->date;
    merge.planned.entries = int(entries.size());
    merge.flagged = stored.flagged;
    const QStringView existing = withoutTrailingWhiteSpace(stored.text);
    const bool wasEmpty = trimmedDiary(existing).isEmpty();
    QStringList parts;
    if (!wasEmpty)
        parts << existing.toString();
    // The lines of the parts so far, cut only when an entry is to be looked
    // for in them: a note imported into an empty day needs none.
    DayLines dayLines;
    qsizetype partsInLines = 0;
    bool anyText = false;
    bool wantsFlag = false;
    for (const ImportEntry *entry : entries) {
        wantsFlag = wantsFlag || entry->undone;
        QString text = entry->cleaned ? entry->text : importedText(entry->text);
        if (text.isEmpty())
            continue;
        anyText = true;
        if (!parts.isEmpty()) {
            for (; partsInLines < parts.size(); ++partsInLines)
                dayLines.append(comparableLines(parts.at(partsInLines)));
            const QStringList lines = comparableLines(text);
            if (dayLines.holdsInARow(lines))
                continue;
            // An entry of some length most of whose lines the day holds is
            // the day as the other program keeps it, changed there since an
            // earlier import: only its new lines come in, in their order.
            int known = 0;
            const QStringList fresh = dayLines.newLines(lines, &known);
            if (known + int(fresh.size()) >= 3 && 2 * known > known + int(fresh.size())) {
                if (fresh.isEmpty())
                    continue;
                text = fresh.join(QLatin1Char('\n'));
            }
        }
        if (merge.planned.firstLine.isNull())
            merge.planned.firstLine = firstLineOf(text);
        const bool named = !parts.isEmpty() || entry->time.isValid();
        parts << (named ? separatorLine(*entry) + QLatin1Char('\n') + text : text);
    }
    const bool textAdded = !merge.planned.firstLine.isNull();
    const bool flagAdded = wantsFlag && !stored.flagged;
    if (textAdded)
        merge.planned.outcome = wasEmpty ? DayOutcome::New : DayOutcome::Merged;
    else if (flagAdded)
        merge.planned.outcome = DayOutcome::Merged;
    else if (anyText)
        merge.planned.outcome = DayOutcome::Identical;
    else
        merge.planned.reason = QStringLiteral("no text");
    if (flagAdded) {
        merge.flagged = true;
        if (!textAdded)
            merge.planned.firstLine = QStringLiteral("(marked undone)");
    }
    if (textAdded)
        merge.content = parts.size() == 1 ? std::move(parts.first())
                                          : parts.join(QStringLiteral("\n\n"));
    else if (flagAdded)
        merge.content = stored.text.toString();
    return merge;
}

// A day of a conflict copy (another version of the same year file) merged
// with the year file's day line by line, against the base when there is
// one (merge_base.h): nothing the two share comes in twice.
DayMerge mergeCopyDay(const StoredDay &stored, const std::vector<const ImportEntry *> &entries,
                      const std::optional<DayVersion> &base)
{
    DayMerge merge;
    merge.planned.date = entries.front()->date;
    merge.planned.entries = int(entries.size());
    DayVersion day{stored.text.toString(), stored.flagged};
    const QString existing = day.text;
    bool changed = false;
    for (const ImportEntry *entry : entries) {
        // The copy's "|||| " inside its day is written as an entry's is
        // (importedText) before the days are compared: merged once, the
        // line stands so in the year file, and merging again adds nothing.
        const QString theirs = QString(entry->text).replace(QStringLiteral("|||| "),
                                                              escapedMarkerOpening);
        const MergedDay merged = mergeDayVersions(base, day, {theirs, entry->undone});
        if (merged.failed) {
            merge.planned.reason = QStringLiteral("the day could not be merged");
            return merge;
        }
        if (merged.changed) {
            day = merged.day;
            changed = true;
        }
    }
    if (!changed) {
        merge.flagged = stored.flagged;
        const bool anyText = !trimmedDiary(stored.text).isEmpty()
                || std::any_of(entries.begin(), entries.end(), [](const ImportEntry *entry) {
                       return !trimmedDiary(entry->text).isEmpty();
                   });
        // A day empty on both sides is no day of the copy's.
        merge.planned.outcome = anyText || stored.flagged ? DayOutcome::Identical
                                                          : DayOutcome::Skipped;
        return merge;
    }
    merge.flagged = day.flagged;
    merge.content = mergeableText(day.text);
    const bool wasEmpty = trimmedDiary(existing).isEmpty();
    merge.planned.outcome = wasEmpty && !merge.content.isEmpty() ? DayOutcome::New
                                                                : DayOutcome::Merged;
    merge.planned.firstLine = mergeableText(day.text) != mergeableText(existing)
            ? firstLineOf(merge.content)
            : (day.flagged ? QStringLiteral("(marked undone)") : QStringLiteral("(marked done)"));
    return merge;
}

// The base of a copy's merge, when it is one: a base that is one side's
// version (this computer wrote it, or the copy is of it) tells nothing of
// what the other side changed, and the merge goes without it.
std::optional<QString> usableBase(const QString &file, const QString *base,
                                  const std::map<QDate, std::vector<const ImportEntry *>> &byDay)
{
    if (!base || mergeableText(*base) == mergeableText(file))
        return std::nullopt;
    const std::map<QDate, DaySpan> spans = firstDaySpans(*base);
    for (const auto &[date, entries] : byDay) {
        const auto found = spans.find(date);
        const QString baseDay = found == spans.end() ? QString()
                                                     : mergeableText(found->second.text(*base));
        const bool baseFlagged = found != spans.end() && found->second.flagged;
        for (const ImportEntry *entry : entries) {
            if (!entry->merged || mergeableText(entry->text) != baseDay
                || entry->undone != baseFlagged)
                return *base;
        }
    }
    return std::nullopt;
}

// The entries grouped by day, in the source's order within a day.
std::map<QDate, std::vector<const ImportEntry *>>
byDayOf(const std::vector<const ImportEntry *> &entries)
{
    std::map<QDate, std::vector<const ImportEntry *>> byDay;
    for (const ImportEntry *entry : entries)
        byDay[entry->date].push_back(entry);
    return byDay;
}

// Plans one year from its file's text as it stands; newText, when given,
// receives the year file's new text when the import changes it, made in
// the memory newText holds when it can be.
void planYearIn(const QString &file, const std::vector<const ImportEntry *> &entries,
                PlannedYear *planned, QString *newText, const QString *base = nullptr)
{
    // The stored year is walked once and its new text built once: a year of
    // daily notes would otherwise copy the whole file for every day.
    const std::map<QDate, DaySpan> spans = firstDaySpans(file);
    std::vector<DayReplacement> replacements;
    const auto byDay = byDayOf(entries);
    const std::optional<QString> copysBase = usableBase(file, base, byDay);
    std::map<QDate, DaySpan> baseSpans;
    if (copysBase)
        baseSpans = firstDaySpans(*copysBase);
    for (const auto &[date, dayEntries] : byDay) {
        StoredDay stored;
        if (const auto found = spans.find(date); found != spans.end())
            stored = {true, found->second.flagged, found->second.text(file)};
        const bool fromCopy = std::all_of(dayEntries.begin(), dayEntries.end(),
                                          [](const ImportEntry *entry) { return entry->merged; });
        std::optional<DayVersion> baseDay;
        if (copysBase) {
            baseDay = DayVersion{};
            if (const auto found = baseSpans.find(date); found != baseSpans.end())
                baseDay = DayVersion{found->second.text(*copysBase).toString(),
                                     found->second.flagged};
        }
        DayMerge merge = fromCopy ? mergeCopyDay(stored, dayEntries, baseDay)
                                  : mergeDay(stored, dayEntries);
        if (fromCopy && merge.planned.outcome == DayOutcome::Skipped
            && merge.planned.reason.isEmpty())
            continue;
        if (!merge.content.isNull())
            replacements.push_back({date, merge.flagged ? notDoneMarker : QString(),
                                    std::move(merge.content)});
        planned->days.push_back(std::move(merge.planned));
    }
    // A new file only for days that bring something.
    const bool anyDayChanges = std::any_of(planned->days.begin(), planned->days.end(),
                                           [](const PlannedDay &day) {
                                               return day.outcome == DayOutcome::New
                                                       || day.outcome == DayOutcome::Merged;
                                           });
    planned->changesFile = anyDayChanges && (!planned->exists || !replacements.empty());
    if (!planned->changesFile)
        return;
    if (newText) {
        *newText = replacements.empty()
                ? file
                : replaceDayTexts(file, spans, std::move(replacements), std::move(*newText));
        planned->newBytes = diaryFileBytes(newText->size());
    } else {
        planned->newBytes = diaryFileBytes(
                replacements.empty() ? file.size()
                                     : replacedDayTextsSize(file, spans, replacements));
    }
}

bool tooLargeToWrite(const PlannedYear &planned)
{
    return planned.changes() && planned.newBytes > fileio::largestDiaryFile();
}

QString tooLargeToImport(const PlannedYear &planned)
{
    return tooLargeForDiaryFile(planned.path, planned.newBytes) + QLatin1Char(' ')
            + QStringLiteral("Nothing was imported.");
}

// Plans one year of the diary's; newText, when given, receives the year
// file's new text when the import changes it. The preview asks for none, so
// it holds no year's text beyond the reading of it.
void planYear(const DiaryFolder &folder, int year,
              const std::vector<const ImportEntry *> &entries, PlannedYear *planned,
              QList<ImportProblem> *problems, QString *newText = nullptr)
{
    planned->year = year;
    planned->path = folder.yearFilePath(year);
    planned->exists = fileio::exists(planned->path);
    QString file;
    if (planned->exists && !folder.readText(planned->path, &file, &planned->error)) {
        problems->append({shown(planned->path), planned->error});
        for (const auto &[date, dayEntries] : byDayOf(entries)) {
            PlannedDay day;
            day.date = date;
            day.entries = int(dayEntries.size());
            day.reason = QStringLiteral("the year file cannot be read");
            planned->days.push_back(day);
        }
        return;
    }
    // A year file still to be made holds only empty days, as a day that is
    // not found reads; they are there for the size of its text.
    if (!planned->exists)
        file = newYearFileText(year);
    // A conflict copy is merged against the version of the year file that
    // this computer last took from the folder.
    QString base;
    const bool anyFromCopy = std::any_of(entries.begin(), entries.end(),
                                         [](const ImportEntry *entry) { return entry->merged; });
    const bool hasBase = anyFromCopy && planned->exists
            && readMergeBase(planned->path, folder.passphrase().get(), &base);
    planYearIn(file, entries, planned, newText, hasBase ? &base : nullptr);
}

bool inYearFileRange(int year)
{
    // Year files are named for the years 1 to 9999 only.
    return year >= 1 && year <= 9999;
}

const char *outcomeName(DayOutcome outcome)
{
    switch (outcome) {
    case DayOutcome::New:
        return "new";
    case DayOutcome::Merged:
        return "merged";
    case DayOutcome::Identical:
        return "identical";
    case DayOutcome::Skipped:
        return "skipped";
    }
    return "";
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).path();
}

// A session backup of one year file, named as createBackup names them (which
// copies the current year's file only).
bool backUpYearFile(const DiaryFolder &folder, const PlannedYear &year, const QDateTime &now,
                    QString *error)
{
    // An encrypted year file's backup is its bytes as they are, named so.
    const QString stamped =
            fileNameOf(folder.path(), FileKind::Backup, year.year, now, folder.isEncrypted());
    const QString ending = folder.isEncrypted() ? QStringLiteral(".bak") + encryptedEnding
                                                : QStringLiteral(".bak");
    const QString stem = stamped.chopped(ending.size());
    const auto nameFor = [&](int n) {
        return n == 1 ? stamped : stem + QLatin1Char('-') + QString::number(n) + ending;
    };
    const QString scratch = folderOf(stamped) + QLatin1Char('/')
            + QFileInfo(fileNameOf(folder.path(), FileKind::Scratch, 0, now)).fileName();
    fileio::removeLeftoverScratch(folderOf(stamped), {QFileInfo(scratch).fileName()});
    return fileio::copyToNewFile(year.path, nameFor, scratch, nullptr, error);
}

} // namespace

std::optional<ImportFormat> importFormatNamed(QStringView name)
{
    for (const ImportFormatName &entry : importFormatTable) {
        if (name == QLatin1String(entry.name))
            return entry.format;
    }
    return std::nullopt;
}

QString importFormatName(ImportFormat format)
{
    for (const ImportFormatName &entry : importFormatTable) {
        if (entry.format == format)
            return QLatin1String(entry.name);
    }
    return QString();
}

QStringList importFormatNames()
{
    QStringList names;
    for (const ImportFormatName &entry : importFormatTable)
        names << QLatin1String(entry.name);
    return names;
}

QString importSourceName(ImportFormat format)
{
    for (const ImportFormatName &entry : importFormatTable) {
        if (entry.format == format)
            return QLatin1String(entry.source);
    }
    return QString();
}

QString importedText(QString text)
{
    // Ten years of notes are thousands of texts: each is looked through once
    // for a CR or a bar, eight characters at a time, and changed where it
    // stands, since nothing grows: CR LF and CR become LF, and the bars are
    // as many broken bars. A text that needs no change is handed back as it
    // came, without a copy.
    const QStringView trimmed = trimmedDiary(text);
    const qsizetype begin = trimmed.isEmpty() ? 0 : trimmed.data() - text.constData();
    const qsizetype end = begin + trimmed.size();
    const QStringView marker(dateMarkerOpening);
    const char16_t opening = marker.front().unicode();
    // Where the next change is: a CR, or bars that open a marker.
    const auto nextChange = [&](QStringView in, qsizetype from) {
        qsizetype at = indexOfEither(in, u'\r', opening, from);
        while (at < in.size() && in[at] != u'\r' && !in.sliced(at).startsWith(marker))
            at = indexOfEither(in, u'\r', opening, at + 1);
        return at;
    };
    qsizetype at = begin + nextChange(trimmed, 0);
    if (at == end && begin == 0 && end == text.size())
        return text;
    char16_t *data = reinterpret_cast<char16_t *>(text.data());
    qsizetype to = 0;
    qsizetype copied = begin;
    const auto keep = [&](qsizetype upTo) {
        if (to != copied)
            std::copy(data + copied, data + upTo, data + to);
        to += upTo - copied;
    };
    while (at < end) {
        keep(at);
        if (data[at] == u'\r') {
            data[to++] = u'\n';
            at += at + 1 < end && data[at + 1] == u'\n' ? 2 : 1;
        } else {
            for (const QChar c : escapedMarkerOpening)
                data[to++] = c.unicode();
            at += marker.size();
        }
        copied = at;
        at = nextChange(QStringView(data, end), at);
    }
    keep(end);
    text.truncate(to);
    return text;
}

int ImportPlan::count(DayOutcome outcome) const
{
    int n = 0;
    for (const PlannedYear &year : years)
        n += int(std::count_if(year.days.begin(), year.days.end(),
                               [&](const PlannedDay &day) { return day.outcome == outcome; }));
    return n;
}

bool ImportPlan::changesAnything() const
{
    return std::any_of(years.begin(), years.end(),
                       [](const PlannedYear &year) { return year.changes(); });
}

QList<int> importYears(const ImportSource &source, QList<ImportProblem> *problems)
{
    QList<int> years;
    const auto add = [&](int year) {
        const auto at = std::lower_bound(years.begin(), years.end(), year);
        if (at == years.end() || *at != year)
            years.insert(at, year);
    };
    for (const ImportEntry &entry : source.entries) {
        if (!entry.date.isValid() || !inYearFileRange(entry.date.year())) {
            problems->append({QString(), QStringLiteral("An entry of %1 lies outside the years "
                                                        "1 to 9999 and is left out.")
                                                 .arg(entry.date.toString(Qt::ISODate))});
            continue;
        }
        add(entry.date.year());
    }
    for (const ImportLocator &locator : source.located) {
        if (inYearFileRange(locator.year))
            add(locator.year);
    }
    return years;
}

namespace {

// Reads locators into owned, in their order; an entry of another year than
// the one asked for is a problem.
void readLocatedOfYear(const ImportSource &source, int year,
                       const std::vector<const ImportLocator *> &locators,
                       std::vector<ImportEntry> *owned, QList<ImportProblem> *problems)
{
    std::vector<ImportEntry> read;
    for (const ImportLocator *locator : locators) {
        read.clear();
        source.readLocated(*locator, &read, problems);
        for (ImportEntry &entry : read) {
            if (!entry.date.isValid() || entry.date.year() != year) {
                const QString file = locator->member.isEmpty()
                        ? locator->file
                        : locator->file + QLatin1Char('/') + locator->member;
                problems->append({shown(file),
                                  QStringLiteral("\"%1\": the day %2 stands among the days of "
                                                 "%3, where it is never shown; left out")
                                          .arg(shown(file), entry.date.toString(Qt::ISODate))
                                          .arg(year)});
                continue;
            }
            if (entry.source.isEmpty())
                entry.source = importSourceName(source.format);
            owned->push_back(std::move(entry));
        }
    }
}

// Runs a piece of work on another thread, and says when it is done.
using Aside = std::function<std::future<void>(std::function<void()> work)>;

std::vector<const ImportEntry *> entriesOfYear(const ImportSource &source, int year,
                                               std::vector<ImportEntry> *owned,
                                               QList<ImportProblem> *problems,
                                               const Aside &aside)
{
    std::vector<const ImportEntry *> entries;
    for (const ImportEntry &entry : source.entries) {
        if (entry.date.isValid() && entry.date.year() == year)
            entries.push_back(&entry);
    }
    owned->clear();
    std::vector<const ImportLocator *> locators;
    if (source.readLocated) {
        for (const ImportLocator &locator : source.located) {
            if (locator.year == year)
                locators.push_back(&locator);
        }
    }
    // A year of daily notes is hundreds of files to open and read, which is
    // most of an import's time: when each file stands on its own, the later
    // half of the year is read on a second thread meanwhile, and what it
    // found is put after what the first half found.
    constexpr size_t fewestToShare = 64;
    if (source.readsApart && locators.size() >= fewestToShare) {
        const auto middle = locators.begin() + qsizetype(locators.size() / 2);
        const std::vector<const ImportLocator *> later(middle, locators.end());
        locators.erase(middle, locators.end());
        std::vector<ImportEntry> laterOwned;
        QList<ImportProblem> laterProblems;
        std::future<void> laterRead = aside([&] {
            readLocatedOfYear(source, year, later, &laterOwned, &laterProblems);
        });
        readLocatedOfYear(source, year, locators, owned, problems);
        laterRead.get();
        owned->reserve(owned->size() + laterOwned.size());
        std::move(laterOwned.begin(), laterOwned.end(), std::back_inserter(*owned));
        *problems << laterProblems;
    } else {
        readLocatedOfYear(source, year, locators, owned, problems);
    }
    // Pointers taken only now: the owned entries no longer move.
    for (const ImportEntry &entry : *owned)
        entries.push_back(&entry);
    return entries;
}

} // namespace

std::vector<const ImportEntry *> importEntriesOf(const ImportSource &source, int year,
                                                 std::vector<ImportEntry> *owned,
                                                 QList<ImportProblem> *problems)
{
    return entriesOfYear(source, year, owned, problems, [](std::function<void()> work) {
        return std::async(std::launch::async, std::move(work));
    });
}

namespace {

// A few threads of an import's own, kept for all its years. A thread made
// afresh for every year and for every half of one costs more than the work
// it does, above all in a fresh process, where each starts on memory new to
// it. Without threads, work is done on the caller's thread when handed in.
// Standard threads, not a QThreadPool as the search keeps: ThreadSanitizer
// sees how work is handed to these, and cannot in a Qt not built for it.
class Crew
{
public:
    explicit Crew(int size)
    {
        for (int i = 0; i < size; ++i)
            threads.emplace_back([this] { serve(); });
    }
    ~Crew()
    {
        {
            const std::lock_guard<std::mutex> lock(guard);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread &thread : threads)
            thread.join();
    }
    Crew(const Crew &) = delete;
    Crew &operator=(const Crew &) = delete;

    template<typename Work>
    std::future<std::invoke_result_t<Work>> run(Work work)
    {
        using Result = std::invoke_result_t<Work>;
        const auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
        std::future<Result> done = task->get_future();
        if (threads.empty()) {
            (*task)();
            return done;
        }
        {
            const std::lock_guard<std::mutex> lock(guard);
            tasks.push_back([task] { (*task)(); });
        }
        wake.notify_one();
        return done;
    }

private:
    // Work left when the crew is let go is done first.
    void serve()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(guard);
                wake.wait(lock, [this] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }

    std::mutex guard;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::vector<std::thread> threads;
};

// One year's entries of the source, read: entries point into owned and into
// the source's entries read already. built, when set, is the year planned
// already, with its new text.
struct YearEntries
{
    int year = 0;
    std::vector<ImportEntry> owned;
    std::vector<const ImportEntry *> entries;
    QList<ImportProblem> problems;
    std::optional<PlannedYear> built;
    QString newText;
};

// The entries read are given to the source again, to read later years'
// texts into their memory.
void handBack(const ImportSource &source, YearEntries *year)
{
    year->entries.clear();
    source.handBack(std::move(year->owned));
    year->owned.clear();
}

// Reads the entries of the years given, in their order, on other threads
// while the caller plans and writes the year before: reading ten years of
// notes is about a third of an import. Two years are in hand ahead of the
// caller's: one being read, and the one before it, which build, when given,
// may plan on its thread after the reading. So at most three years are held
// at a time. The source is read a year after the other, one call at a time
// or, when its calls stand apart, in two halves at once (importEntriesOf);
// the year files themselves are read by the caller only. The years are read
// by a crew of three threads: two for the years in hand, one for the later
// half of the year being read. A source with nothing to read a year at a
// time is read on the caller's thread, when the year is asked for.
class YearsAhead
{
public:
    using Build = std::function<void(YearEntries *)>;

    YearsAhead(const ImportSource &source, std::vector<int> years, Build build = {})
        : source(source), years(std::move(years)), build(std::move(build)),
          policy(source.located.empty() || !source.readLocated ? std::launch::deferred
                                                               : std::launch::async),
          crew(policy == std::launch::async && !this->years.empty() ? int(inHand) + 1 : 0)
    {
        while (startNext()) {
        }
    }
    ~YearsAhead()
    {
        // A year not begun yet is not read for nothing.
        for (std::future<YearEntries> &year : pending) {
            if (year.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
                year.wait();
        }
    }
    YearsAhead(const YearsAhead &) = delete;
    YearsAhead &operator=(const YearsAhead &) = delete;

    // The next year's entries, in place of the ones given out before, which
    // the source is handed back; false after the last year.
    bool next(YearEntries *year)
    {
        if (source.handBack && !year->owned.empty())
            handBack(source, year);
        if (pending.empty())
            return false;
        *year = pending.front().get();
        pending.pop_front();
        startNext();
        return true;
    }

private:
    bool startNext()
    {
        if (at == years.size() || pending.size() == inHand)
            return false;
        const size_t turn = at++;
        const auto readYear = [this, turn] {
            YearEntries read;
            read.year = years[turn];
            {
                std::unique_lock<std::mutex> lock(reading);
                turns.wait(lock, [&] { return readTurn == turn; });
                read.entries = entriesOfYear(source, read.year, &read.owned, &read.problems,
                                             [this](std::function<void()> work) {
                                                 return crew.run(std::move(work));
                                             });
                ++readTurn;
            }
            turns.notify_all();
            // Cleaned on this thread, where the texts read are still their
            // own and are changed in place; planning them then copies none.
            for (ImportEntry &entry : read.owned) {
                entry.text = importedText(std::move(entry.text));
                entry.cleaned = true;
            }
            if (build)
                build(&read);
            return read;
        };
        pending.push_back(policy == std::launch::async ? crew.run(readYear)
                                                       : std::async(policy, readYear));
        return true;
    }

    static constexpr size_t inHand = 2;
    const ImportSource &source;
    const std::vector<int> years;
    const Build build;
    const std::launch policy;
    size_t at = 0;
    std::mutex reading;
    std::condition_variable turns;
    size_t readTurn = 0;
    Crew crew;
    std::deque<std::future<YearEntries>> pending;
};

} // namespace

ImportPlan planImport(const DiaryFolder &folder, const ImportSource &source,
                      const ImportProgress &progress)
{
    ImportPlan plan;
    plan.problems = source.problems;
    const QList<int> years = importYears(source, &plan.problems);
    YearsAhead ahead(source, {years.begin(), years.end()});
    int step = 0;
    for (YearEntries read; ahead.next(&read);) {
        if (progress && !progress(step++, int(years.size()))) {
            plan.cancelled = true;
            break;
        }
        plan.problems << read.problems;
        if (read.entries.empty())
            continue;
        PlannedYear planned;
        planYear(folder, read.year, read.entries, &planned, &plan.problems);
        if (tooLargeToWrite(planned))
            plan.problems.append({shown(planned.path), tooLargeToImport(planned)});
        plan.years.push_back(std::move(planned));
    }
    return plan;
}

QString importPreview(const ImportPlan &plan, ImportListing listing)
{
    QString text;
    for (const PlannedYear &year : plan.years) {
        int counts[4] = {};
        for (const PlannedDay &day : year.days)
            ++counts[int(day.outcome)];
        text += QStringLiteral("%1 (%2%3): %4 new, %5 merged, %6 identical, %7 skipped\n")
                        .arg(year.year)
                        .arg(QDir::toNativeSeparators(year.path),
                             year.exists ? QString() : QStringLiteral(", to be created"))
                        .arg(counts[0])
                        .arg(counts[1])
                        .arg(counts[2])
                        .arg(counts[3]);
        if (listing == ImportListing::YearsOnly)
            continue;
        // Days that already hold their text are only counted: a merged copy
        // of a whole year would otherwise list every day of it.
        for (const PlannedDay &day : year.days) {
            if (day.outcome == DayOutcome::Identical)
                continue;
            text += QStringLiteral("  %1 %2").arg(day.date.toString(Qt::ISODate),
                                                 QLatin1String(outcomeName(day.outcome)));
            if (day.entries > 1)
                text += QStringLiteral(" (%1 entries)").arg(day.entries);
            if (day.outcome == DayOutcome::Skipped)
                text += QStringLiteral(": ") + day.reason;
            else if (!day.firstLine.isEmpty())
                text += QStringLiteral(": ") + day.firstLine;
            text += QLatin1Char('\n');
        }
    }
    if (!plan.problems.isEmpty()) {
        text += QStringLiteral("Not imported:\n");
        for (const ImportProblem &problem : plan.problems)
            text += QStringLiteral("  ") + problem.text + QLatin1Char('\n');
    }
    if (plan.years.empty() && plan.problems.isEmpty())
        text += QStringLiteral("Nothing to import.\n");
    return text;
}

QString importTotals(const ImportPlan &done)
{
    return QStringLiteral("Imported: %1 new and %2 merged days.\n")
            .arg(done.count(DayOutcome::New))
            .arg(done.count(DayOutcome::Merged));
}

bool writeImport(const DiaryFolder &folder, const ImportSource &source, const QDateTime &now,
                 QString *error, ImportPlan *done, const ImportProgress &progress)
{
    int step = 0;
    int steps = 0;
    const auto goOn = [&] { return !progress || progress(step++, steps); };
    const auto stop = [&] {
        if (error)
            *error = QStringLiteral("The import was cancelled; nothing was written.");
        if (done) {
            *done = ImportPlan{};
            done->cancelled = true;
        }
        return false;
    };
    const QString yearFolder = folderOf(folder.yearFilePath(1));
    fileio::FolderLock lock;
    if (!lock.lock(yearFolder, error))
        return false;
    const QString scratch = fileNameOf(folder.path(), FileKind::Scratch, 0, now);
    fileio::removeLeftoverScratch(yearFolder, {QFileInfo(scratch).fileName()});
    ImportPlan plan;
    plan.problems = source.problems;
    // Which year files change is known before any is written, so that every
    // backup is taken first; a year file still to be made needs none, and is
    // planned only when it is written. The source is read a year at a time
    // in both rounds, the next year while one is planned, so at most two
    // years' entries are held at a time.
    bool backupFolderMade = false;
    const QList<int> years = importYears(source, &plan.problems);
    std::vector<int> existing;
    for (const int year : years) {
        if (fileio::exists(folder.yearFilePath(year)))
            existing.push_back(year);
    }
    YearsAhead existingAhead(source, existing);
    YearEntries existingRead; // the year before's, handed back when the next is read
    steps = int(years.size()) * 2;
    for (const int year : years) {
        if (!goOn())
            return stop();
        PlannedYear planned;
        planned.year = year;
        if (std::binary_search(existing.begin(), existing.end(), year)) {
            existingAhead.next(&existingRead);
            QList<ImportProblem> &problems = existingRead.problems;
            if (existingRead.entries.empty()) {
                plan.problems << problems;
                continue;
            }
            planYear(folder, year, existingRead.entries, &planned, &problems);
            if (tooLargeToWrite(planned)) {
                if (error)
                    *error = tooLargeToImport(planned);
                return false;
            }
            if (!planned.changes() || !planned.exists) {
                // Not planned again: what this round found is final.
                plan.problems << problems;
            }
        }
        plan.years.push_back(std::move(planned));
    }
    existingRead = {}; // not held while the years are written
    // Backed up before the first of them is written, once the year files
    // made before it are known to fit.
    bool backedUp = false;
    const auto backUpAll = [&] {
        backedUp = true;
        for (const PlannedYear &planned : plan.years) {
            if (!planned.changes() || !planned.exists)
                continue;
            if (!backupFolderMade && !fileio::makePath(backupFolderIn(folder.path()), error))
                return false;
            backupFolderMade = true;
            if (!backUpYearFile(folder, planned, now, error))
                return false;
        }
        return true;
    };
    // Planned again with its text: the plan above kept none.
    const auto toWrite = [](const PlannedYear &planned) {
        return planned.path.isEmpty() || planned.changes();
    };
    // The year files still to be made go first: the size of their texts is
    // known only once they are made, and when one is too large, those made
    // before it are removed again, while the year files that were there
    // are not touched yet.
    std::vector<size_t> order;
    for (const bool existingYears : {false, true}) {
        for (size_t i = 0; i < plan.years.size(); ++i) {
            if (toWrite(plan.years[i])
                && std::binary_search(existing.begin(), existing.end(), plan.years[i].year)
                        == existingYears)
                order.push_back(i);
        }
    }
    std::vector<int> written;
    for (const size_t i : order)
        written.push_back(plan.years[i].year);
    steps = step + int(order.size());
    // The memory of a year's text, once written, is handed back and the text
    // of a year after it made in it: ten years of text need no fresh memory
    // each.
    std::mutex spareLock;
    std::vector<QString> spare;
    // A year file still to be made needs nothing of the diary: it is planned
    // and its text built on the reading's thread, while the year before is
    // written.
    const auto buildNewYear = [&folder, &source, &existing, &spareLock, &spare](YearEntries *read) {
        if (read->entries.empty()
            || std::binary_search(existing.begin(), existing.end(), read->year))
            return;
        {
            const std::lock_guard<std::mutex> lock(spareLock);
            if (!spare.empty()) {
                read->newText = std::move(spare.back());
                spare.pop_back();
            }
        }
        PlannedYear planned;
        planned.year = read->year;
        planned.path = folder.yearFilePath(read->year);
        planYearIn(newYearFileText(read->year), read->entries, &planned, &read->newText);
        read->built = std::move(planned);
        // The year's notes are needed no more, unless its file is made
        // meanwhile: they are then read again. Their memory goes to the
        // notes of the years after now, not once the year is written.
        if (source.handBack && source.readsApart)
            handBack(source, read);
    };
    YearsAhead writtenAhead(source, written, buildNewYear);
    YearEntries read;
    std::vector<QString> made; // year files this import made
    const auto removeMade = [&made] {
        for (const QString &path : made) {
            QString ignored;
            fileio::removeFile(path, &ignored);
        }
    };
    std::vector<bool> readNothing(plan.years.size(), false);
    for (const size_t i : order) {
        PlannedYear *const planned = &plan.years[i];
        if (!goOn() && !backedUp) {
            removeMade();
            return stop();
        }
        if (!backedUp && planned->exists && !backUpAll())
            return false;
        writtenAhead.next(&read);
        plan.problems << read.problems;
        if (read.entries.empty() && !read.built) {
            readNothing[i] = true;
            continue;
        }
        PlannedYear again;
        QString newText;
        QList<ImportProblem> problems;
        // Unless the year file has been made since.
        if (read.built && !fileio::exists(read.built->path)) {
            again = std::move(*read.built);
            newText = std::move(read.newText);
        } else {
            if (read.entries.empty()) {
                // Handed back once built; what could not be read is told
                // already.
                QList<ImportProblem> toldAlready;
                read.entries = importEntriesOf(source, planned->year, &read.owned, &toldAlready);
            }
            planYear(folder, planned->year, read.entries, &again, &problems, &newText);
        }
        if (!again.error.isEmpty()) {
            if (error)
                *error = again.error;
            return false;
        }
        if (tooLargeToWrite(again)) {
            removeMade();
            if (error)
                *error = tooLargeToImport(again);
            return false;
        }
        *planned = std::move(again);
        // The years written are not kept among the texts read last: ten
        // of them would be held at once, and their memory is made use of
        // again.
        if (planned->changes()) {
            if (!writeDiaryFile(nullptr, planned->path, newText, scratch, error,
                                folder.passphrase().get()))
                return false;
            // What this computer wrote is no base for a later merge: the
            // other computer does not have it yet.
            noteFileWritten(planned->path);
            if (!planned->exists)
                made.push_back(planned->path);
            if (folder.texts())
                folder.texts()->forget(planned->path);
            const std::lock_guard<std::mutex> lock(spareLock);
            spare.push_back(std::move(newText));
        }
    }
    for (size_t i = plan.years.size(); i-- > 0;) {
        if (readNothing[i])
            plan.years.erase(plan.years.begin() + qsizetype(i));
    }
    if (done)
        *done = std::move(plan);
    return true;
}
