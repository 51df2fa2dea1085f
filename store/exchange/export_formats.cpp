// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_formats.h"

#include "diary_text.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool isBlank(QStringView line)
{
    return trimmedDiary(line).isEmpty();
}

// What a format writes in place of some ASCII characters. Each names them
// (special), eight at a time where SSE2 is there (specialIn), and writes
// their replacement, at most widest bytes (escape).
struct NoEscapes
{
    static constexpr qsizetype widest = 3;
    static bool special(char16_t) { return false; }
#ifdef __SSE2__
    static __m128i specialIn(__m128i) { return _mm_setzero_si128(); }
#endif
    static char *escape(char16_t c, char *out)
    {
        *out++ = char(c);
        return out;
    }
};

#ifdef __SSE2__
template<char16_t... Cs>
__m128i anyOf(__m128i chars)
{
    return (_mm_cmpeq_epi16(chars, _mm_set1_epi16(short(Cs))) | ...);
}
#endif

// Markdown: what changes text inside a line (emphasis, code, links, HTML,
// entities, table cells, strike-through) gets a backslash before it.
struct MarkdownEscapes
{
    static constexpr qsizetype widest = 3;
    static bool special(char16_t c)
    {
        switch (c) {
        case u'\\': case u'`': case u'*': case u'_': case u'[': case u']':
        case u'<': case u'&': case u'|': case u'~':
            return true;
        default:
            return false;
        }
    }
#ifdef __SSE2__
    static __m128i specialIn(__m128i chars)
    {
        return anyOf<u'\\', u'`', u'*', u'_', u'[', u']', u'<', u'&', u'|', u'~'>(chars);
    }
#endif
    static char *escape(char16_t c, char *out)
    {
        *out++ = '\\';
        *out++ = char(c);
        return out;
    }
};

struct HtmlEscapes
{
    static constexpr qsizetype widest = 6;
    static bool special(char16_t c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"'; }
#ifdef __SSE2__
    static __m128i specialIn(__m128i chars) { return anyOf<u'&', u'<', u'>', u'"'>(chars); }
#endif
    static char *escape(char16_t c, char *out)
    {
        const char *entity = c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : "&quot;";
        const size_t length = std::strlen(entity);
        std::memcpy(out, entity, length);
        return out + length;
    }
};

// UTF-16 to UTF-8 as QStringEncoder writes it, half of a surrogate pair
// becoming U+FFFD, with the format's escapes; out has room for
// Escapes::widest bytes per code unit. Most diary text is ASCII: where SSE2
// is there (every x86-64), eight characters of it at a time are narrowed to
// bytes at once.
template<class Escapes>
char *encodeUtf8(const char16_t *src, const char16_t *end, char *out)
{
    while (src != end) {
#ifdef __SSE2__
        if (end - src >= 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
            const __m128i plain = _mm_andnot_si128(
                    Escapes::specialIn(chars),
                    _mm_cmpeq_epi16(_mm_and_si128(chars, _mm_set1_epi16(short(0xFF80))),
                                    _mm_setzero_si128()));
            if (_mm_movemask_epi8(plain) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(chars, chars));
                out += 8;
                src += 8;
                continue;
            }
        }
#endif
        const char16_t c = *src++;
        if (c < 0x80) {
            if (Escapes::special(c))
                out = Escapes::escape(c, out);
            else
                *out++ = char(c);
        } else if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (!QChar::isSurrogate(c)) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && src != end && QChar::isLowSurrogate(*src)) {
            const char32_t u = QChar::surrogateToUcs4(c, *src++);
            *out++ = char(0xF0 | (u >> 18));
            *out++ = char(0x80 | ((u >> 12) & 0x3F));
            *out++ = char(0x80 | ((u >> 6) & 0x3F));
            *out++ = char(0x80 | (u & 0x3F));
        } else {
            *out++ = char(0xEF);
            *out++ = char(0xBF);
            *out++ = char(0xBD);
        }
    }
    return out;
}

// The output is written as UTF-8 straight away, in runs: a year's worth of
// text goes through without a copy in UTF-16 first.
class Utf8Out
{
public:
    // Room for the likely size is taken at once; pages never written to cost
    // nothing.
    explicit Utf8Out(qsizetype characters) { bytes.resize(characters * 3 + 65536); }

    // Each piece is encoded on its own: half of a surrogate pair left at the
    // end of one line must not join the other half at the start of the next
    // (the line break between them is added apart from the piece).
    void add(QStringView text) { addEscaped<NoEscapes>(text); }
    template<class Escapes>
    void addEscaped(QStringView text)
    {
        makeRoom(text.size() * Escapes::widest);
        used = encodeUtf8<Escapes>(text.utf16(), text.utf16() + text.size(), bytes.data() + used)
                - bytes.constData();
    }
    void add(QLatin1StringView text)
    {
        makeRoom(text.size());
        std::memcpy(bytes.data() + used, text.data(), size_t(text.size()));
        used += text.size();
    }
    template<qsizetype N>
    void add(const char (&text)[N]) { add(QLatin1StringView(text, N - 1)); }
    void add(char c)
    {
        makeRoom(1);
        bytes.data()[used++] = c;
    }
    void add(const QString &text) { add(QStringView(text)); }
    bool endsWithNewLine() const { return used == 0 || bytes.at(used - 1) == '\n'; }
    QByteArray take()
    {
        bytes.truncate(used);
        used = 0;
        return std::move(bytes);
    }

private:
    void makeRoom(qsizetype more)
    {
        if (used + more > bytes.size())
            bytes.resize(std::max(bytes.size() * 2, used + more));
    }

    QByteArray bytes;
    qsizetype used = 0;
};

qsizetype charactersIn(const DiaryExtract &extract)
{
    qsizetype size = extract.jumble.size();
    for (const ExportYear &year : extract.years)
        size += year.file.size();
    return size;
}

// Appends text with every CR LF and lone CR made an LF.
void addWithLfLineEnds(Utf8Out *out, QStringView text)
{
    qsizetype start = 0;
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', start)) {
        out->add(text.mid(start, cr - start));
        out->add('\n');
        start = cr + 1 < text.size() && text[cr + 1] == u'\n' ? cr + 2 : cr + 1;
    }
    out->add(text.mid(start));
}

void addMarkdownLine(Utf8Out *out, QStringView line)
{
    // Trailing white space would be read as a line break.
    line = withoutTrailingWhiteSpace(line);
    qsizetype i = 0;
    // Leading white space would make an indented code block or vanish;
    // non-breaking spaces keep the indentation as written.
    for (; i < line.size() && (line[i] == u' ' || line[i] == u'\t'); ++i)
        out->add(line[i] == u'\t' ? QLatin1StringView("&nbsp;&nbsp;&nbsp;&nbsp;")
                                   : QLatin1StringView("&nbsp;"));
    // What opens a block at the start of a line: headings, quotes, lists,
    // rules and setext underlines.
    if (i < line.size()) {
        const QChar c = line[i];
        if (c == u'#' || c == u'>' || c == u'-' || c == u'+' || c == u'=')
            out->add('\\');
        qsizetype digits = i;
        while (digits < line.size() && line[digits].isDigit() && digits - i < 9)
            ++digits;
        if (digits > i && digits < line.size() && (line[digits] == u'.' || line[digits] == u')')) {
            out->add(line.mid(i, digits - i));
            out->add('\\');
            i = digits;
        }
    }
    out->addEscaped<MarkdownEscapes>(line.mid(i));
}

// Consecutive lines form a paragraph; each but the last ends in a backslash,
// Markdown's hard line break, so the lines stay lines. Runs of blank lines
// become one paragraph break.
void addMarkdownText(Utf8Out *out, QStringView text)
{
    const std::vector<QStringView> lines = exportLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isBlank(lines[i])) {
            if (i > 0 && !isBlank(lines[i - 1]))
                out->add('\n');
            continue;
        }
        addMarkdownLine(out, lines[i]);
        if (i + 1 < lines.size() && !isBlank(lines[i + 1]))
            out->add('\\');
        out->add('\n');
    }
    if (!lines.empty())
        out->add('\n');
}

void addHtmlEscaped(Utf8Out *out, QStringView text)
{
    out->addEscaped<HtmlEscapes>(text);
}

void addHtmlText(Utf8Out *out, QStringView text)
{
    // The day's lines as one run: CR LF and CR become LF, which the style
    // sheet's pre-wrap shows as line breaks.
    const std::vector<QStringView> lines = exportLines(text);
    out->add("<div class=\"text\">");
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out->add('\n');
        addHtmlEscaped(out, lines[i]);
    }
    out->add("</div>\n");
}

QString monthKey(QDate date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

// Whether a month heading opens before day: shown is a day of the month
// shown last (none before the first day), moved to day when it opens.
bool opensMonth(QDate day, QDate *shown)
{
    if (shown->isValid() && shown->year() == day.year() && shown->month() == day.month())
        return false;
    *shown = day;
    return true;
}

// Anchors are the day's date; a date the files hold twice gets "-2", "-3".
// seen counts each date's anchors so far.
QString dayAnchor(QDate date, QHash<qint64, int> *seen)
{
    const int n = ++(*seen)[date.toJulianDay()];
    const QString base = QStringLiteral("d") + date.toString(Qt::ISODate);
    return n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
}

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

QString dayHeading(QDate date)
{
    return QLocale::c().dayName(date.dayOfWeek()) + QLatin1Char(' ') + date.toString(Qt::ISODate);
}

QString monthHeading(QDate date)
{
    return QLocale::c().monthName(date.month()) + QLatin1Char(' ') + QString::number(date.year());
}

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

QString markdownLine(QStringView line)
{
    Utf8Out out(line.size());
    addMarkdownLine(&out, line);
    return QString::fromUtf8(out.take());
}

QByteArray markdownExport(const DiaryExtract &extract)
{
    Utf8Out out(charactersIn(extract));
    for (const ExportYear &year : extract.years) {
        if (!isBlank(year.preface)) {
            out.add(QStringLiteral("# %1\n\n").arg(year.year));
            addMarkdownText(&out, year.preface);
        }
        QDate shownMonth;
        for (const ExportDay &day : year.days) {
            if (opensMonth(day.date, &shownMonth)) {
                out.add("# ");
                out.add(monthHeading(day.date));
                out.add("\n\n");
            }
            out.add("## ");
            out.add(dayHeading(day.date));
            out.add("\n\n");
            if (day.undone)
                out.add("- [ ] undone\n\n");
            addMarkdownText(&out, day.text);
        }
    }
    if (extract.hasJumble) {
        out.add("# Jumble\n\n");
        addMarkdownText(&out, extract.jumble);
    }
    return out.take();
}

namespace {

// The table of contents: a line per month, its days linked by number.
void addContents(Utf8Out *out, const DiaryExtract &extract)
{
    QHash<qint64, int> anchors;
    for (const ExportYear &year : extract.years) {
        QDate shownMonth;
        for (const ExportDay &day : year.days) {
            const bool first = !shownMonth.isValid();
            if (opensMonth(day.date, &shownMonth)) {
                if (!first)
                    out->add("</span></li>\n");
                out->add(QStringLiteral("<li><a href=\"#m%1\">%2</a> <span class=\"days\">")
                                 .arg(monthKey(day.date), monthHeading(day.date)));
            }
            out->add(QStringLiteral("<a href=\"#%1\">%2</a> ")
                             .arg(dayAnchor(day.date, &anchors))
                             .arg(day.date.day()));
        }
        if (shownMonth.isValid())
            out->add("</span></li>\n");
    }
    if (extract.hasJumble)
        out->add("<li><a href=\"#jumble\">Jumble</a></li>\n");
}

} // namespace

QByteArray htmlExport(const DiaryExtract &extract)
{
    const QString range = extract.from.toString(Qt::ISODate) + QStringLiteral(" to ")
            + extract.to.toString(Qt::ISODate);
    Utf8Out out(charactersIn(extract));
    out.add("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>Quillory ");
    out.add(range);
    out.add("</title>\n<style>\n");
    out.add(QLatin1StringView(htmlStyle));
    out.add("</style>\n</head>\n<body>\n<header>\n<h1>Quillory</h1>\n<p class=\"range\">");
    out.add(range);
    out.add("</p>\n</header>\n<nav>\n<h2>Contents</h2>\n<ul>\n");
    addContents(&out, extract);
    out.add("</ul>\n</nav>\n<main>\n");

    QHash<qint64, int> anchors;
    QSet<QString> months;
    for (const ExportYear &year : extract.years) {
        if (!isBlank(year.preface)) {
            out.add(QStringLiteral("<section class=\"preface\" id=\"y%1\">\n<h2>%1</h2>\n")
                            .arg(year.year));
            addHtmlText(&out, year.preface);
            out.add("</section>\n");
        }
        QDate shownMonth;
        for (const ExportDay &day : year.days) {
            const bool first = !shownMonth.isValid();
            if (opensMonth(day.date, &shownMonth)) {
                if (!first)
                    out.add("</section>\n");
                const QString key = monthKey(day.date);
                // A month the files hold twice (days out of order) is shown
                // each time, with one anchor.
                const bool seen = months.contains(key);
                months.insert(key);
                out.add(QStringLiteral("<section class=\"month\"%1>\n<h2>%2</h2>\n")
                                .arg(seen ? QString() : QStringLiteral(" id=\"m%1\"").arg(key),
                                     monthHeading(day.date)));
            }
            out.add(QStringLiteral("<section class=\"day%1\" id=\"%2\">\n<h3>%3%4</h3>\n")
                            .arg(day.undone ? QStringLiteral(" undone") : QString(),
                                 dayAnchor(day.date, &anchors), dayHeading(day.date),
                                 day.undone ? QStringLiteral(" <span class=\"flag\">undone</span>")
                                            : QString()));
            addHtmlText(&out, day.text);
            out.add("</section>\n");
        }
        if (shownMonth.isValid())
            out.add("</section>\n");
    }
    if (extract.hasJumble) {
        out.add("<section class=\"jumble\" id=\"jumble\">\n<h2>Jumble</h2>\n");
        addHtmlText(&out, extract.jumble);
        out.add("</section>\n");
    }
    out.add("</main>\n</body>\n</html>\n");
    return out.take();
}

QByteArray plainTextExport(const DiaryExtract &extract)
{
    Utf8Out out(charactersIn(extract));
    const auto endLine = [&out] {
        if (!out.endsWithNewLine())
            out.add('\n');
    };
    for (const ExportYear &year : extract.years) {
        addWithLfLineEnds(&out, year.preface);
        for (const ExportDay &day : year.days) {
            addWithLfLineEnds(&out, day.markerLine);
            addWithLfLineEnds(&out, day.text);
        }
        // The next year's first marker must start a line of its own.
        endLine();
    }
    if (extract.hasJumble) {
        endLine();
        out.add("==== Jumble ====\n");
        addWithLfLineEnds(&out, extract.jumble);
        endLine();
    }
    return out.take();
}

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
