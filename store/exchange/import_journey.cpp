// SPDX-License-Identifier: GPL-3.0-or-later
// Journey's export: a .zip of one JSON file per entry,
//   {"id": "...", "date_journal": 1705306440000, "timezone": "Europe/Berlin",
//    "text": "<p>First</p><p>Second<br>line</p>", "type": "html",
//    "tags": ["work"], ...}
// date_journal counts milliseconds since 1970 (UTC); the entry's day and
// time are those of its time zone. Text of type "html" is made plain here
// (Qt Core has no HTML reader): paragraphs and line breaks become line ends,
// other tags are dropped, character references are decoded. Photos and
// other members of the archive stay behind.

#include "import_sources.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace importing {

namespace {

QString journeyEntity(QStringView name)
{
    static const std::pair<const char *, char16_t> named[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''},
        {"nbsp", u'\u00A0'},
    };
    for (const auto &[word, character] : named) {
        if (name == QLatin1String(word))
            return QString(QChar(character));
    }
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X')
                ? name.mid(2).toUInt(&ok, 16)
                : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
            const char32_t point = code;
            return QString::fromUcs4(&point, 1);
        }
    }
    return QString();
}

// Text between tags: white space runs (line ends of the HTML source
// included) are one space, as a browser shows them; references decoded.
void appendHtmlText(QStringView text, QString *out)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() && c != QChar(0x00A0)) {
            if (!out->isEmpty() && !out->back().isSpace())
                *out += QLatin1Char(' ');
            continue;
        }
        if (c == u'&') {
            // The longest reference read is ten characters from its "&";
            // the ";" is looked for no further, so a text of "&" without
            // ";" is read in one pass.
            const qsizetype end = text.first(std::min(text.size(), i + 11)).indexOf(u';', i);
            if (end > i) {
                const QString decoded = journeyEntity(text.mid(i + 1, end - i - 1));
                if (!decoded.isEmpty()) {
                    *out += decoded;
                    i = end;
                    continue;
                }
            }
        }
        *out += c;
    }
}

void endHtmlLine(QString *out)
{
    while (out->endsWith(QLatin1Char(' ')))
        out->chop(1);
    *out += QLatin1Char('\n');
}

// The ">" that closes the tag opened at open; one inside a quoted attribute
// value does not.
qsizetype tagEnd(QStringView html, qsizetype open)
{
    QChar quote;
    for (qsizetype i = open + 1; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return -1;
}

} // namespace

QString plainTextOfHtml(QStringView html)
{
    QString out;
    qsizetype i = 0;
    bool skipping = false; // inside <script> or <style>
    while (i < html.size()) {
        const qsizetype open = html.indexOf(u'<', i);
        const qsizetype textEnd = open < 0 ? html.size() : open;
        if (!skipping)
            appendHtmlText(html.mid(i, textEnd - i), &out);
        if (open < 0)
            break;
        const qsizetype close = tagEnd(html, open);
        if (close < 0) {
            if (!skipping)
                appendHtmlText(html.mid(open), &out);
            break;
        }
        const QStringView tag = html.mid(open + 1, close - open - 1).trimmed();
        const bool closing = tag.startsWith(u'/');
        QString name = (closing ? tag.mid(1) : tag).toString().toLower();
        const auto nameEnd = std::find_if(name.cbegin(), name.cend(), [](QChar c) {
            return c.isSpace() || c == u'/';
        });
        name.truncate(nameEnd - name.cbegin());
        if (name == QLatin1String("script") || name == QLatin1String("style"))
            skipping = !closing;
        else if (!skipping) {
            static const QStringList blocks{"p", "div", "h1", "h2", "h3", "h4", "h5", "h6",
                                            "li", "ul", "ol", "blockquote", "pre", "tr"};
            if (name == QLatin1String("br"))
                endHtmlLine(&out);
            else if (blocks.contains(name)) {
                // A block starts and ends on a line of its own; a paragraph
                // ends a line, it does not add an empty one.
                if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
                    endHtmlLine(&out);
                if (!closing && name == QLatin1String("li"))
                    out += QStringLiteral("- ");
            }
        }
        i = close + 1;
    }
    // Lines lose the spaces a line break left at their start.
    QStringList lines = out.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        while (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

namespace {

// Milliseconds from 1970 to beyond the years 1 to 9999, either way, well
// within qint64.
constexpr double earliestOrLatest = 400000000000000.0;

struct JourneyEntry
{
    qint64 written = 0;
    ImportEntry entry;
};

void readJourneyEntry(const QString &file, const QByteArray &bytes, std::vector<JourneyEntry> *read,
                      QList<ImportProblem> *problems)
{
    QJsonDocument document;
    ImportProblem problem;
    if (!decodeSourceJson(file, bytes, &document, &problem)) {
        problems->append(problem);
        return;
    }
    const QJsonObject object = document.object();
    const QJsonValue date = object.value(QLatin1String("date_journal"));
    if (!document.isObject() || !date.isDouble()) {
        problems->append(problemAt(file, QStringLiteral("JSON of an unknown shape: not a Journey "
                                                        "entry (no \"date_journal\" number)")));
        return;
    }
    // Checked as a number first: a double beyond the range of qint64 has
    // no conversion to one.
    const double milliseconds = date.toDouble();
    const bool inRange = std::isfinite(milliseconds) && std::abs(milliseconds) <= earliestOrLatest;
    const qint64 written = inRange ? qint64(milliseconds) : 0;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(written, QTimeZone::utc());
    const QTimeZone zone(object.value(QLatin1String("timezone")).toString().toUtf8());
    const QDateTime local = zone.isValid() ? utc.toTimeZone(zone) : utc;
    if (!inRange || !local.isValid() || local.date().year() < 1
        || local.date().year() > 9999) {
        problems->append(problemAt(file, QStringLiteral("\"date_journal\" %1 is no time in the "
                                                        "years 1 to 9999; left out")
                                                 .arg(milliseconds, 0, 'g', QLocale::FloatingPointShortest)));
        return;
    }
    JourneyEntry journey;
    journey.written = written;
    journey.entry.date = local.date();
    journey.entry.time = QTime(local.time().hour(), local.time().minute());
    const QString words = object.value(QLatin1String("text")).toString();
    const bool html = object.value(QLatin1String("type")).toString().compare(
                              QLatin1String("html"), Qt::CaseInsensitive)
            == 0;
    QStringList tags;
    for (const QJsonValue &tag : object.value(QLatin1String("tags")).toArray())
        tags << tag.toString();
    journey.entry.text = withTags(html ? plainTextOfHtml(words) : words, tags, false);
    read->push_back(journey);
}

} // namespace

bool looksLikeJourney(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object().value(QLatin1String("date_journal")).isDouble();
}

void readJourney(const QString &path, const ImportLimits &limits, ImportSource *source)
{
    std::vector<JourneyEntry> read;
    readJsonFiles(
            path, limits,
            [&](const QString &file, const QByteArray &bytes) {
                readJourneyEntry(file, bytes, &read, &source->problems);
            },
            &source->problems);
    if (read.empty() && source->problems.isEmpty())
        source->problems.append(problemAt(path, QStringLiteral("holds no Journey entry")));
    // The archive's order is nobody's; the order written is the diary's.
    std::stable_sort(read.begin(), read.end(), [](const JourneyEntry &a, const JourneyEntry &b) {
        return a.written < b.written;
    });
    for (JourneyEntry &journey : read)
        source->entries.push_back(std::move(journey.entry));
}

} // namespace importing
