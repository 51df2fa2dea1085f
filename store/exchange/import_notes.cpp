// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of plain files: jrnl's text and JSON exports, and another diary
// of this program's own year files.

#include "import_sources.h"

#include "conflict_copies.h"
#include "diary_encryption.h"
#include "day_iterator.h"
#include "diary_store.h"
#include "diary_text.h"
#include "markers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace importing {

namespace {

const QRegularExpression &jrnlHeading()
{
    // "[2024-01-15 09:14] Title"; jrnl's time may also carry seconds or
    // "AM"/"PM", as its time format allows.
    static const QRegularExpression heading(QStringLiteral(
            R"(^\[((\d{4})-(\d{2})-(\d{2}))(?: (\d{1,2}):(\d{2})(?::(\d{2}))?(?: ?([AaPp][Mm]))?)?\][ \t]?(.*)$)"));
    return heading;
}

QTime timeOf(const QRegularExpressionMatch &m)
{
    if (m.captured(5).isEmpty())
        return QTime();
    int hour = m.captured(5).toInt();
    const QString half = m.captured(8).toLower();
    if (half == QLatin1String("pm") && hour < 12)
        hour += 12;
    else if (half == QLatin1String("am") && hour == 12)
        hour = 0;
    return QTime(hour, m.captured(6).toInt(), m.captured(7).toInt());
}

QString entryText(const QString &title, const QString &body)
{
    const QString trimmedBody = trimmedDiary(body).toString();
    if (trimmedBody.isEmpty())
        return title;
    return title.isEmpty() ? trimmedBody : title + QLatin1Char('\n') + trimmedBody;
}

} // namespace

bool looksLikeJrnlText(QStringView text)
{
    for (QStringView line : splitLines(text)) {
        line = withoutTrailingLineEnds(line);
        if (!trimmedDiary(line).isEmpty())
            return jrnlHeading().match(line.toString()).hasMatch();
    }
    return false;
}

void readJrnlText(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    QString text;
    ImportProblem problem;
    if (!readSourceText(path, limits, &text, &problem)) {
        source->problems.append(problem);
        return;
    }
    bool inEntry = false;
    bool skipping = false;
    QString title;
    QString body;
    ImportEntry entry;
    const auto finish = [&] {
        if (inEntry && !skipping) {
            entry.text = entryText(title, body);
            source->entries.push_back(entry);
        }
    };
    int lineNumber = 0;
    bool textBeforeFirst = false;
    for (QStringView line : splitLines(text)) {
        ++lineNumber;
        const QStringView bare = withoutTrailingLineEnds(line);
        const QRegularExpressionMatch m = jrnlHeading().match(bare.toString());
        if (!m.hasMatch()) {
            if (inEntry) {
                body += bare;
                body += QLatin1Char('\n');
            } else if (!trimmedDiary(bare).isEmpty())
                textBeforeFirst = true;
            continue;
        }
        finish();
        inEntry = true;
        entry = ImportEntry();
        entry.date = QDate(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        entry.time = timeOf(m);
        title = m.captured(9);
        body.clear();
        skipping = !entry.date.isValid() || (!m.captured(5).isEmpty() && !entry.time.isValid());
        if (skipping)
            source->problems.append(problemAt(
                    path, QStringLiteral("line %1: \"%2\" is not a date and time; the entry is "
                                         "left out")
                                  .arg(lineNumber)
                                  .arg(bare.left(bare.indexOf(u']') + 1))));
    }
    finish();
    if (textBeforeFirst)
        source->problems.append(problemAt(path, QStringLiteral("the text before the first "
                                                               "\"[YYYY-MM-DD HH:MM]\" line "
                                                               "belongs to no entry; left out")));
    if (!inEntry && !textBeforeFirst)
        source->problems.append(problemAt(path, QStringLiteral("no entries")));
}

namespace {

bool parseJson(const QByteArray &bytes, QJsonObject *root, QString *reason)
{
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isNull()) {
        *reason = QStringLiteral("not valid JSON (%1 at byte %2)")
                          .arg(error.errorString())
                          .arg(error.offset);
        return false;
    }
    if (!document.isObject()) {
        *reason = QStringLiteral("JSON of an unknown shape: not an object");
        return false;
    }
    *root = document.object();
    return true;
}

QStringList stringsOf(const QJsonValue &value)
{
    QStringList strings;
    for (const QJsonValue &item : value.toArray()) {
        if (item.isString())
            strings << item.toString();
    }
    return strings;
}

} // namespace

bool looksLikeJrnlJson(const QByteArray &json)
{
    QJsonObject root;
    QString reason;
    if (!parseJson(json, &root, &reason) || !root.value(QLatin1String("entries")).isArray())
        return false;
    const QJsonArray entries = root.value(QLatin1String("entries")).toArray();
    return !entries.isEmpty() && entries.first().toObject().contains(QLatin1String("date"))
            && entries.first().toObject().contains(QLatin1String("body"));
}

void readJrnlJson(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    QByteArray bytes;
    QString text;
    ImportProblem problem;
    if (!readSourceFile(path, limits, &bytes, &problem)
        || !decodeSourceText(path, bytes, &text, &problem)) {
        source->problems.append(problem);
        return;
    }
    QJsonObject root;
    QString reason;
    if (!parseJson(text.toUtf8(), &root, &reason)) {
        source->problems.append(problemAt(path, reason));
        return;
    }
    const QJsonValue entries = root.value(QLatin1String("entries"));
    if (!entries.isArray()) {
        source->problems.append(problemAt(
                path, QStringLiteral("JSON of an unknown shape: no \"entries\" list")));
        return;
    }
    int index = 0;
    for (const QJsonValue &value : entries.toArray()) {
        ++index;
        const QJsonObject object = value.toObject();
        const QString dateText = object.value(QLatin1String("date")).toString();
        const QString timeText = object.value(QLatin1String("time")).toString();
        ImportEntry entry;
        entry.date = QDate::fromString(dateText, QStringLiteral("yyyy-MM-dd"));
        entry.time = QTime::fromString(timeText, QStringLiteral("HH:mm"));
        if (!entry.time.isValid())
            entry.time = QTime::fromString(timeText, QStringLiteral("HH:mm:ss"));
        // Qt reads "-2024-01-15" as a year before Christ.
        if (!value.isObject() || !entry.date.isValid() || entry.date.year() < 1) {
            source->problems.append(problemAt(
                    path, QStringLiteral("entry %1: \"%2\" is not a date of the form YYYY-MM-DD; "
                                         "the entry is left out")
                                  .arg(index)
                                  .arg(dateText)));
            continue;
        }
        entry.text = withTags(entryText(object.value(QLatin1String("title")).toString(),
                                        object.value(QLatin1String("body")).toString()),
                              stringsOf(object.value(QLatin1String("tags"))),
                              object.value(QLatin1String("starred")).toBool());
        source->entries.push_back(entry);
    }
}

// Entries hold lines ending in LF, as every other source gives them.
QString linesEndingInLf(QStringView text)
{
    return text.toString().replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

namespace {

// One year file of another diary, or a conflict copy of one.
void readQuilloryYearFile(const QString &file, const Passphrase *key,
                          std::vector<ImportEntry> *entries, QList<ImportProblem> *problems)
{
    QString text;
    QString error;
    const QString name = QFileInfo(file).fileName();
    const bool encrypted = key && plainNameOf(name) != name;
    if (!readDiaryFile(nullptr, file, &text, &error, encrypted ? key : nullptr)) {
        problems->append({QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()), error});
        return;
    }
    // A conflict copy's words come in under its own name, so the day shows
    // which copy they came from.
    const QString copyName = QFileInfo(file).fileName();
    const bool conflictCopy = yearOfConflictCopy(encrypted ? plainNameOf(copyName) : copyName) > 0;
    // A day is the first line that begins with its marker, as loading
    // finds it. A line that opens no day (a marker naming no date, one
    // inside a line, a later copy of a day's marker) stays, with the
    // lines under it, in the day above it, as export keeps it: no line
    // of the other diary is left behind. The merge writes its "|||| "
    // so that it opens no day here either.
    QSet<qint64> seen;
    std::vector<ImportEntry> yearEntries;
    DayIterator days(text);
    for (DaySpan day; days.next(&day);) {
        const bool opensDay =
                day.atLineStart && day.date.isValid() && !seen.contains(day.dayNumber);
        if (!opensDay) {
            if (yearEntries.empty())
                continue;
            // Appended where the day's text stands, not copied whole for
            // every such line: a copy of thousands of them stays linear.
            QString &into = yearEntries.back().text;
            const QString kept = linesEndingInLf(
                    QStringView(text).mid(day.lineStart, day.textEnd - day.lineStart));
            if (into.isEmpty()) {
                into = trimmedDiary(kept).toString();
            } else {
                into += QLatin1Char('\n');
                into += withoutTrailingWhiteSpace(kept);
            }
            continue;
        }
        seen.insert(day.dayNumber);
        ImportEntry entry;
        entry.date = day.date;
        entry.undone = day.flagged;
        if (conflictCopy) {
            // Merged line by line with the year file's day: white space at
            // the start of a line is the user's, and the same in both.
            entry.text = linesEndingInLf(withoutTrailingWhiteSpace(day.text(text)));
            entry.source = copyName;
            entry.merged = true;
        } else {
            entry.text = linesEndingInLf(trimmedDiary(day.text(text)));
        }
        yearEntries.push_back(entry);
    }
    // A copy's empty or done days count too: its side may have emptied a
    // day or marked it done.
    for (ImportEntry &entry : yearEntries) {
        if (!entry.text.isEmpty() || entry.undone || entry.merged)
            entries->push_back(std::move(entry));
    }
}

} // namespace

void readQuillory(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    // A year file holds one year, so it is read when the import comes to
    // that year.
    source->readLocated = [key = limits.key](const ImportLocator &yearFile,
                                             std::vector<ImportEntry> *entries,
                                             QList<ImportProblem> *problems) {
        readQuilloryYearFile(yearFile.file, key.get(), entries, problems);
    };
    // One file: a year file of another diary, or a conflict copy that a
    // sync tool left beside one.
    if (QFileInfo(path).isFile()) {
        const QString name = QFileInfo(path).fileName();
        const QString plainName = limits.key ? plainNameOf(name) : name;
        const int year = std::max(yearOfFileName(name), yearOfConflictCopy(plainName));
        if (year == 0) {
            source->problems.append(problemAt(path, QStringLiteral("is neither a year file "
                                                                   "(db<year>.txt) nor a "
                                                                   "conflict copy of one")));
            return;
        }
        source->located.push_back({year, path, QString(), QDate()});
        return;
    }
    const QList<int> years = yearsInFolder(path);
    if (years.isEmpty()) {
        source->problems.append(problemAt(path, QStringLiteral("holds no year files "
                                                               "(db<year>.txt)")));
        return;
    }
    const QString root = QFileInfo(path).canonicalFilePath();
    for (const int year : years) {
        const QString file = fileNameOf(path, FileKind::Year, year, {});
        if (staysInFolder(root, file))
            source->located.push_back({year, file, QString(), QDate()});
        else
            source->problems.append(linkOutside(file));
    }
}

} // namespace importing
