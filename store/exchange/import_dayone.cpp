// SPDX-License-Identifier: GPL-3.0-or-later
// Day One's JSON export: one or more "<journal>.json" files, alone, in a
// folder or in a .zip beside the photos. Each holds
//   {"metadata": {...}, "entries": [{"creationDate": "2024-01-15T08:14:00Z",
//    "timeZone": "Europe/Berlin", "text": "...", "tags": [...],
//    "starred": false, ...}]}
// The text is Markdown in which Day One escapes punctuation with a backslash;
// photos stand in it as "![](dayone-moment://...)" and stay as they are.

#include "import_sources.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <algorithm>

namespace importing {

namespace {

// Markdown's escapable characters: ASCII punctuation.
bool isAsciiPunctuation(QChar c)
{
    return QStringView(u"!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~").contains(c);
}

// "\." and the like become the character itself, as Markdown reads them.
QString withoutEscapes(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()
            && isAsciiPunctuation(text.at(i + 1)))
            ++i;
        out += text.at(i);
    }
    return out;
}

struct DatedEntry
{
    QDateTime created;
    ImportEntry entry;
};

void readEntries(const QString &file, const QJsonArray &entries, std::vector<DatedEntry> *read,
                 QList<ImportProblem> *problems)
{
    int index = 0;
    for (const QJsonValue &value : entries) {
        ++index;
        const QJsonObject object = value.toObject();
        const QString created = object.value(QLatin1String("creationDate")).toString();
        QDateTime utc = QDateTime::fromString(created, Qt::ISODate);
        if (!value.isObject() || !utc.isValid()) {
            problems->append(problemAt(file, QStringLiteral("entry %1: creationDate \"%2\" is not "
                                                            "a date and time; left out")
                                                     .arg(index)
                                                     .arg(created)));
            continue;
        }
        // The day and time the writer saw: creationDate on the clock of the
        // entry's time zone (UTC when it names none the system knows).
        const QTimeZone zone(object.value(QLatin1String("timeZone")).toString().toUtf8());
        const QDateTime local = zone.isValid() ? utc.toTimeZone(zone) : utc.toUTC();
        if (local.date().year() < 1 || local.date().year() > 9999) {
            problems->append(problemAt(file, QStringLiteral("entry %1: creationDate \"%2\" lies "
                                                            "outside the years 1 to 9999; left out")
                                                     .arg(index)
                                                     .arg(created)));
            continue;
        }
        DatedEntry dated;
        dated.created = utc;
        dated.entry.date = local.date();
        dated.entry.time = QTime(local.time().hour(), local.time().minute());
        QStringList tags;
        for (const QJsonValue &tag : object.value(QLatin1String("tags")).toArray())
            tags << tag.toString();
        dated.entry.text = withTags(withoutEscapes(object.value(QLatin1String("text")).toString()),
                                    tags, object.value(QLatin1String("starred")).toBool());
        read->push_back(dated);
    }
}

void readExport(const QString &file, const QByteArray &bytes, std::vector<DatedEntry> *read,
                QList<ImportProblem> *problems)
{
    QJsonDocument document;
    ImportProblem problem;
    if (!decodeSourceJson(file, bytes, &document, &problem)) {
        problems->append(problem);
        return;
    }
    const QJsonValue entries = document.object().value(QLatin1String("entries"));
    if (!document.isObject() || !entries.isArray()) {
        problems->append(problemAt(file, QStringLiteral("JSON of an unknown shape: not a Day One "
                                                        "export (no \"entries\" list)")));
        return;
    }
    readEntries(file, entries.toArray(), read, problems);
}

} // namespace

bool looksLikeDayOne(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonValue entries = document.object().value(QLatin1String("entries"));
    if (!entries.isArray())
        return false;
    const QJsonArray list = entries.toArray();
    return list.isEmpty() ? document.object().contains(QLatin1String("metadata"))
                          : list.first().toObject().contains(QLatin1String("creationDate"));
}

void readDayOne(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    std::vector<DatedEntry> read;
    const int found = readJsonFiles(
            path, limits,
            [&](const QString &file, const QByteArray &bytes) {
                readExport(file, bytes, &read, &source->problems);
            },
            &source->problems);
    if (found == 0 && !isArchive(path) && QFileInfo(path).isDir())
        source->problems.append(problemAt(path, QStringLiteral("holds no .json file")));
    // In the order they were written; entries of the same second keep the
    // export's order.
    std::stable_sort(read.begin(), read.end(), [](const DatedEntry &a, const DatedEntry &b) {
        return a.created < b.created;
    });
    for (DatedEntry &dated : read)
        source->entries.push_back(std::move(dated.entry));
}

} // namespace importing
