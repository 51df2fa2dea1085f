/*
 * Turns a DiaryExtract into UTF-8 bytes of Markdown, HTML or plain text, with textFormatExport
 * choosing the writer. The Markdown and HTML writers pass each text through exportLines, which
 * splits it and drops the blank lines at both ends, and then escape it line by line. The plain
 * text writer copies marker lines and texts as they stand and changes only line ends. The writers
 * walk the years and their days in the order given, without sorting, and put the jumble last. A
 * month heading is written whenever a day's month differs from the one last shown, so days out of
 * order bring a month's heading back.
 */
#include "export_formats.h"

#include "diary_text.h"

#include <QLocale>
#include <QSet>

namespace {

bool isBlank(QStringView line)
{
    return trimmedDiary(line).isEmpty();
}

// Appends text with every CR LF and lone CR made an LF.
void appendWithLfLineEnds(QString *out, QStringView text)
{
    // start marks the first character not copied yet, so text goes over in runs. "a\r\nb\rc"
    // copies "a", writes an LF and skips the paired one, copies "b", writes an LF, and leaves "c"
    // for the append after the loop. An LF without a CR stays inside its run.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r')
            continue;
        out->append(text.mid(start, i - start));
        out->append(u'\n');
        if (i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    out->append(text.mid(start));
}

// Consecutive lines form a paragraph; each but the last ends in a backslash,
// Markdown's hard line break, so the lines stay lines. Runs of blank lines
// become one paragraph break.
void appendMarkdownText(QString *out, QStringView text)
{
    // exportLines leaves no blank line at either end, so a blank line here has text somewhere on
    // both sides. The lines "a", "", "", "b" come out as "a\n\nb\n\n": only the first blank of a
    // run writes a line end.
    const std::vector<QStringView> lines = exportLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isBlank(lines[i])) {
            if (i > 0 && !isBlank(lines[i - 1]))
                out->append(u'\n');
            continue;
        }
        out->append(markdownLine(lines[i]));
        // The last line of a paragraph gets no backslash, since Markdown would show it there as a
        // character instead of a break.
        if (i + 1 < lines.size() && !isBlank(lines[i + 1]))
            out->append(u'\\');
        out->append(u'\n');
    }
    // The empty line closes the last paragraph, so a heading written next stands apart. A text
    // that was all blank writes nothing.
    if (!lines.empty())
        out->append(u'\n');
}

QString monthKey(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

// Anchors are the day's date; a date the files hold twice gets "-2", "-3".
QString dayAnchor(QDate date, QSet<QString> *used)
{
    // Month anchors share the same set in htmlExport, and the leading "d" keeps the two kinds
    // apart. The third 2024-05-01 finds the plain anchor and "-2" taken and becomes
    // "d2024-05-01-3".
    const QString base = QStringLiteral("d") + date.toString(Qt::ISODate);
    QString anchor = base;
    for (int n = 2; used->contains(anchor); ++n)
        anchor = base + QLatin1Char('-') + QString::number(n);
    used->insert(anchor);
    return anchor;
}

// Line ends go out as plain LFs without any <br>, which works because the style sheet gives the
// text class white-space: pre-wrap. Without that rule the lines would run together.
void appendHtmlText(QString *out, QStringView text)
{
    const std::vector<QStringView> lines = exportLines(text);
    out->append(QLatin1String("<div class=\"text\">"));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out->append(u'\n');
        appendHtmlEscaped(out, lines[i]);
    }
    out->append(QLatin1String("</div>\n"));
}

// The class names must match those htmlExport writes. Colours are variables, so the dark and print
// blocks only redefine them on :root. The print block has to stay after the dark one: both have
// equal weight, and the later one wins when a dark-mode reader prints.
const char htmlStyle[] = R"(:root { color-scheme: light dark; --text: #1f1d1a; --page: #fbfaf7; --muted: #6f6a62; --accent: #8c4a12; --rule: #ddd8cf; }
@media (prefers-color-scheme: dark) { :root { --text: #e8e4dc; --page: #1c1b19; --muted: #a59f95; --accent: #f0b46a; --rule: #3a3733; } }
body { margin: 2rem auto; max-width: 44rem; padding: 0 1rem; font: 1rem/1.55 Georgia, "DejaVu Serif", serif; color: var(--text); background: var(--page); }
h1 { font-size: 1.8rem; margin: 0; }
.range { color: var(--muted); margin: 0 0 1.5rem; }
h2 { font-size: 1.4rem; color: var(--accent); border-bottom: 1px solid var(--rule); padding-bottom: .2rem; margin-top: 2.5rem; }
h3 { font-size: 1.05rem; margin: 1.6rem 0 .3rem; break-after: avoid; page-break-after: avoid; }
a { color: var(--accent); }
nav ul { list-style: none; padding: 0; columns: 2; }
nav li { margin: .15rem 0; break-inside: avoid; }
nav .days { color: var(--muted); font-size: .85rem; }
nav .days a { color: inherit; }
.text { white-space: pre-wrap; overflow-wrap: anywhere; }
.flag { font: bold .7rem sans-serif; text-transform: uppercase; letter-spacing: .05em; color: var(--page); background: var(--accent); border-radius: .6rem; padding: .1rem .5rem; margin-left: .5rem; vertical-align: middle; }
@media print {
  :root { --text: #000; --page: #fff; --muted: #444; --accent: #000; --rule: #999; }
  body { margin: 0; max-width: none; font-size: 11pt; }
  nav { break-after: page; }
  a { text-decoration: none; }
  .flag { color: #000; background: none; border: 1px solid #000; }
  .day { break-inside: auto; }
}
)";

} // namespace

// The C locale gives English names whatever the system's language, in line with the page's
// lang="en". 2024-05-01 becomes "Wednesday 2024-05-01".
QString dayHeading(QDate date)
{
    return QLocale::c().dayName(date.dayOfWeek()) + QLatin1Char(' ') + date.toString(Qt::ISODate);
}

QString monthHeading(QDate date)
{
    return QLocale::c().monthName(date.month()) + QLatin1Char(' ') + QString::number(date.year());
}

// The result holds views into text, so the characters behind it must outlive the returned lines.
// Blank lines between others stay, and so does the indentation of the first line with text. A text
// of blank lines only gives an empty list.
std::vector<QStringView> exportLines(QStringView text)
{
    std::vector<QStringView> lines;
    for (QStringView line : splitLines(text))
        lines.push_back(withoutTrailingLineEnds(line));
    // A last line ending in a line end leaves no empty line after it.
    while (!lines.empty() && isBlank(lines.back()))
        lines.pop_back();
    size_t first = 0;
    while (first < lines.size() && isBlank(lines[first]))
        ++first;
    lines.erase(lines.begin(), lines.begin() + qsizetype(first));
    return lines;
}

// Gives the line so that Markdown shows it as typed: "- 3*4" becomes "\- 3\*4". It expects a
// single line without its line end.
QString markdownLine(QStringView line)
{
    QString out;
    out.reserve(line.size() + 8);
    qsizetype i = 0;
    // Leading white space would make an indented code block or vanish;
    // non-breaking spaces keep the indentation as written.
    for (; i < line.size() && (line[i] == u' ' || line[i] == u'\t'); ++i)
        out.append(line[i] == u'\t' ? QLatin1String("&nbsp;&nbsp;&nbsp;&nbsp;")
                                    : QLatin1String("&nbsp;"));
    // What opens a block at the start of a line: headings, quotes, lists,
    // rules and setext underlines.
    if (i < line.size()) {
        // Only the backslash is written here; the character itself follows in the loop below. None
        // of these five is in inlineMarkup, so none is escaped twice. Bullets made with "*" and
        // fences of "`" or "~" are left to that set.
        const QChar c = line[i];
        if (c == u'#' || c == u'>' || c == u'-' || c == u'+' || c == u'=')
            out.append(u'\\');
        // A number opens a list only with "." or ")" behind it, and Markdown reads at most nine
        // digits as a list number. "12. May" becomes "12\. May", with i moved on to the full stop;
        // "2024 was" stays as it is.
        qsizetype digits = i;
        while (digits < line.size() && line[digits].isDigit() && digits - i < 9)
            ++digits;
        if (digits > i && digits < line.size() && (line[digits] == u'.' || line[digits] == u')')) {
            out.append(line.mid(i, digits - i));
            out.append(u'\\');
            i = digits;
        }
    }
    // What changes text inside a line: emphasis, code, links, HTML, entities,
    // table cells, strike-through.
    static const QString inlineMarkup = QStringLiteral("\\`*_[]<&|~");
    for (; i < line.size(); ++i) {
        if (inlineMarkup.contains(line[i]))
            out.append(u'\\');
        out.append(line[i]);
    }
    // Trailing white space would be read as a line break.
    while (out.endsWith(u' ') || out.endsWith(u'\t'))
        out.chop(1);
    return out;
}

// Copies the stretches between special characters whole, so "a<b" is "a", "&lt;" and "b". As the
// double quote is covered too, the result also fits inside a double-quoted attribute.
void appendHtmlEscaped(QString *out, QStringView text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char *entity = c == u'&' ? "&amp;"
                : c == u'<'            ? "&lt;"
                : c == u'>'            ? "&gt;"
                : c == u'"'            ? "&quot;"
                                       : nullptr;
        if (!entity)
            continue;
        out->append(text.mid(start, i - start));
        out->append(QLatin1String(entity));
        start = i + 1;
    }
    out->append(text.mid(start));
}

QByteArray markdownExport(const DiaryExtract &extract)
{
    QString out;
    for (const ExportYear &year : extract.years) {
        if (!isBlank(year.preface)) {
            out += QStringLiteral("# %1\n\n").arg(year.year);
            appendMarkdownText(&out, year.preface);
        }
        // Starts empty for each year, so the first day of a year always gets its month heading.
        QString shownMonth;
        for (const ExportDay &day : year.days) {
            if (monthKey(day.date) != shownMonth) {
                shownMonth = monthKey(day.date);
                out += QLatin1String("# ") + monthHeading(day.date) + QLatin1String("\n\n");
            }
            out += QLatin1String("## ") + dayHeading(day.date) + QLatin1String("\n\n");
            // An open checkbox in the task list notation, with an empty line after it so the day's
            // text starts a paragraph of its own.
            if (day.undone)
                out += QLatin1String("- [ ] undone\n\n");
            appendMarkdownText(&out, day.text);
        }
    }
    // The flag decides, not the text, so an empty jumble still gets its heading.
    if (extract.hasJumble) {
        out += QLatin1String("# Jumble\n\n");
        appendMarkdownText(&out, extract.jumble);
    }
    return out.toUtf8();
}

// Contents and body grow side by side in one walk, because the contents stand first on the page
// while their links need the anchors handed out on the way.
QByteArray htmlExport(const DiaryExtract &extract)
{
    const QString range = extract.from.toString(Qt::ISODate) + QStringLiteral(" to ")
            + extract.to.toString(Qt::ISODate);
    QString contents;
    QString body;
    QSet<QString> anchors;
    for (const ExportYear &year : extract.years) {
        if (!isBlank(year.preface)) {
            body += QStringLiteral("<section class=\"preface\" id=\"y%1\">\n<h2>%1</h2>\n")
                            .arg(year.year);
            appendHtmlText(&body, year.preface);
            body += QLatin1String("</section>\n");
        }
        // Empty also means that no month section is open in this year, which decides below whether
        // there is one to close.
        QString shownMonth;
        for (const ExportDay &day : year.days) {
            if (monthKey(day.date) != shownMonth) {
                const QString monthAnchor = QStringLiteral("m") + monthKey(day.date);
                // A new month closes the section and the list item of the month before. The last
                // month of a year has no successor and is closed after the loop; without either
                // step later sections would nest inside earlier ones.
                if (!shownMonth.isEmpty()) {
                    body += QLatin1String("</section>\n");
                    contents += QLatin1String("</span></li>\n");
                }
                shownMonth = monthKey(day.date);
                // A month the files hold twice (days out of order) is listed
                // each time, with one anchor.
                const bool seen = anchors.contains(monthAnchor);
                anchors.insert(monthAnchor);
                body += QStringLiteral("<section class=\"month\"%1>\n<h2>%2</h2>\n")
                                .arg(seen ? QString() : QStringLiteral(" id=\"%1\"").arg(monthAnchor),
                                     monthHeading(day.date));
                contents += QStringLiteral("<li><a href=\"#%1\">%2</a> <span class=\"days\">")
                                    .arg(monthAnchor, monthHeading(day.date));
            }
            const QString anchor = dayAnchor(day.date, &anchors);
            contents += QStringLiteral("<a href=\"#%1\">%2</a> ").arg(anchor).arg(day.date.day());
            body += QStringLiteral("<section class=\"day%1\" id=\"%2\">\n<h3>%3%4</h3>\n")
                            .arg(day.undone ? QStringLiteral(" undone") : QString(), anchor,
                                 dayHeading(day.date),
                                 day.undone ? QStringLiteral(" <span class=\"flag\">undone</span>")
                                            : QString());
            appendHtmlText(&body, day.text);
            body += QLatin1String("</section>\n");
        }
        if (!shownMonth.isEmpty()) {
            body += QLatin1String("</section>\n");
            contents += QLatin1String("</span></li>\n");
        }
    }
    if (extract.hasJumble) {
        contents += QLatin1String("<li><a href=\"#jumble\">Jumble</a></li>\n");
        body += QLatin1String("<section class=\"jumble\" id=\"jumble\">\n<h2>Jumble</h2>\n");
        appendHtmlText(&body, extract.jumble);
        body += QLatin1String("</section>\n");
    }

    QString out;
    out.reserve(body.size() + contents.size() + 4096);
    out += QLatin1String("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                         "<title>Quillory ");
    out += range;
    out += QLatin1String("</title>\n<style>\n");
    out += QLatin1String(htmlStyle);
    out += QLatin1String("</style>\n</head>\n<body>\n<header>\n<h1>Quillory</h1>\n<p class=\"range\">");
    out += range;
    out += QLatin1String("</p>\n</header>\n<nav>\n<h2>Contents</h2>\n<ul>\n");
    out += contents;
    out += QLatin1String("</ul>\n</nav>\n<main>\n");
    out += body;
    out += QLatin1String("</main>\n</body>\n</html>\n");
    return out.toUtf8();
}

// Writes no headings of its own for years or months. Nothing is put between markerLine and the
// day's text either, so the line end that parts them has to come with one of the two.
QByteArray plainTextExport(const DiaryExtract &extract)
{
    QString out;
    // Adds an LF only when there is text that lacks one at its end, so repeated calls leave no
    // empty lines.
    const auto endLine = [&out] {
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out.append(u'\n');
    };
    for (const ExportYear &year : extract.years) {
        appendWithLfLineEnds(&out, year.preface);
        for (const ExportDay &day : year.days) {
            appendWithLfLineEnds(&out, day.markerLine);
            appendWithLfLineEnds(&out, day.text);
        }
        // The next year's first marker must start a line of its own.
        endLine();
    }
    if (extract.hasJumble) {
        endLine();
        out += QLatin1String("==== Jumble ====\n");
        appendWithLfLineEnds(&out, extract.jumble);
        endLine();
    }
    return out.toUtf8();
}

// Pdf gives an empty array, as it is no text format. Without a default label, a compiler can warn
// when a new format is not handled here.
QByteArray textFormatExport(const DiaryExtract &extract, ExportFormat format)
{
    switch (format) {
    case ExportFormat::Markdown:
        return markdownExport(extract);
    case ExportFormat::Html:
        return htmlExport(extract);
    case ExportFormat::Text:
        return plainTextExport(extract);
    case ExportFormat::Pdf:
        break;
    }
    return QByteArray();
}
