// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_formats.h"

#include "diary_text.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <memory>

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

#ifdef __SSE2__
// One character of the Basic Multilingual Plane outside the surrogates, in
// one, two or three bytes, without a branch to mispredict: text in Cyrillic,
// Greek, Arabic or Japanese mixes lengths from one character to the next.
// Four bytes are stored (x86 is little-endian); the caller has room for them.
inline char *putBmpCharacter(char16_t c, char *out)
{
    const quint32 u = c;
    const quint32 two = (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8);
    const quint32 three = (0xE0 | (u >> 12)) | ((0x80 | ((u >> 6) & 0x3F)) << 8)
            | ((0x80 | (u & 0x3F)) << 16);
    const quint32 bytes = u < 0x80 ? u : u < 0x800 ? two : three;
    std::memcpy(out, &bytes, 4);
    return out + 1 + (u >= 0x80) + (u >= 0x800);
}
#endif

// UTF-16 to UTF-8 as QStringEncoder writes it, half of a surrogate pair
// becoming U+FFFD, with the format's escapes; out has room for
// Escapes::widest bytes per code unit and one more. Most diary text is
// ASCII: where SSE2 is there (every x86-64), eight characters of it at a
// time are narrowed to bytes at once, and eight that hold no surrogate and
// nothing to escape are encoded without looking at each twice.
template<class Escapes>
char *encodeUtf8(const char16_t *src, const char16_t *end, char *out)
{
    while (src != end) {
#ifdef __SSE2__
        if (end - src >= 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
            const __m128i special = Escapes::specialIn(chars);
            const __m128i ascii = _mm_cmpeq_epi16(
                    _mm_and_si128(chars, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
            if (_mm_movemask_epi8(_mm_andnot_si128(special, ascii)) == 0xFFFF) {
                _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(chars, chars));
                out += 8;
                src += 8;
                continue;
            }
            const __m128i surrogate =
                    _mm_cmpeq_epi16(_mm_and_si128(chars, _mm_set1_epi16(short(0xF800))),
                                    _mm_set1_epi16(short(0xD800)));
            if (_mm_movemask_epi8(_mm_or_si128(special, surrogate)) == 0) {
                for (int i = 0; i < 8; ++i)
                    out = putBmpCharacter(src[i], out);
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
        makeRoom(text.size() * Escapes::widest + 1);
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

// exportLines into a list kept from one day to the next, so that a day's
// lines cost no allocation of their own.
void exportLinesInto(QStringView text, std::vector<QStringView> *lines)
{
    lines->clear();
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype next = nextLineStart(text, start);
        lines->push_back(withoutTrailingLineEnds(text.mid(start, next - start)));
        start = next;
    }
    // A last line ending in a line end leaves no empty line after it.
    while (!lines->empty() && isBlank(lines->back()))
        lines->pop_back();
    size_t first = 0;
    while (first < lines->size() && isBlank((*lines)[first]))
        ++first;
    lines->erase(lines->begin(), lines->begin() + qsizetype(first));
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
void addMarkdownText(Utf8Out *out, QStringView text, std::vector<QStringView> *lines)
{
    exportLinesInto(text, lines);
    const std::vector<QStringView> &all = *lines;
    for (size_t i = 0; i < all.size(); ++i) {
        if (isBlank(all[i])) {
            if (i > 0 && !isBlank(all[i - 1]))
                out->add('\n');
            continue;
        }
        addMarkdownLine(out, all[i]);
        if (i + 1 < all.size() && !isBlank(all[i + 1]))
            out->add('\\');
        out->add('\n');
    }
    if (!all.empty())
        out->add('\n');
}

void addHtmlText(Utf8Out *out, QStringView text, std::vector<QStringView> *lines)
{
    // The day's lines as one run: CR LF and CR become LF, which the style
    // sheet's pre-wrap shows as line breaks.
    exportLinesInto(text, lines);
    out->add("<div class=\"text\">");
    for (size_t i = 0; i < lines->size(); ++i) {
        if (i > 0)
            out->add('\n');
        out->addEscaped<HtmlEscapes>((*lines)[i]);
    }
    out->add("</div>\n");
}

void addNumber(Utf8Out *out, qint64 number)
{
    char digits[24];
    char *end = digits + sizeof digits;
    char *begin = end;
    quint64 rest = number < 0 ? 0 - quint64(number) : quint64(number);
    do {
        *--begin = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (number < 0)
        *--begin = '-';
    out->add(QLatin1StringView(begin, end - begin));
}

const char *const weekdayNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                    "Friday", "Saturday", "Sunday"};
const char *const monthNames[] = {"January", "February", "March",     "April",
                                  "May",     "June",     "July",      "August",
                                  "September", "October", "November", "December"};

// Dates are written thousands of times per export; a year of four digits
// (every diary's) is written straight as bytes, any other through Qt, whose
// forms for it these must match.
bool hasFourDigitYear(QDate date)
{
    const int year = date.year();
    return year >= 1000 && year <= 9999;
}

void addTwoDigits(char *out, int number)
{
    out[0] = char('0' + number / 10);
    out[1] = char('0' + number % 10);
}

// "yyyy-MM-dd" (Qt::ISODate) or "yyyy-MM" (monthKey).
void addIsoDate(Utf8Out *out, QDate date, bool withDay = true)
{
    if (!hasFourDigitYear(date)) {
        out->add(withDay ? date.toString(Qt::ISODate) : date.toString(QStringLiteral("yyyy-MM")));
        return;
    }
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    char text[10];
    addTwoDigits(text, year / 100);
    addTwoDigits(text + 2, year % 100);
    text[4] = '-';
    addTwoDigits(text + 5, month);
    text[7] = '-';
    addTwoDigits(text + 8, day);
    out->add(QLatin1StringView(text, withDay ? 10 : 7));
}

// dayHeading and monthHeading, written straight as bytes.
void addDayHeading(Utf8Out *out, QDate date)
{
    out->add(QLatin1StringView(weekdayNames[date.dayOfWeek() - 1]));
    out->add(' ');
    addIsoDate(out, date);
}

void addMonthHeading(Utf8Out *out, QDate date)
{
    out->add(QLatin1StringView(monthNames[date.month() - 1]));
    out->add(' ');
    addNumber(out, date.year());
}

// Anchors are the day's date; a date the files hold twice gets "-2", "-3".
// number counts the date's anchors up to this one.
void addDayAnchor(Utf8Out *out, QDate date, int number)
{
    out->add('d');
    addIsoDate(out, date);
    if (number > 1) {
        out->add('-');
        addNumber(out, number);
    }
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
    exportLinesInto(text, &lines);
    return lines;
}

QString markdownLine(QStringView line)
{
    Utf8Out out(line.size());
    addMarkdownLine(&out, line);
    return QString::fromUtf8(out.take());
}

struct TextExportPieces::Plan
{
    // Days firstDay to endDay of one year, after the year's preface when it
    // opens the year; or the page's head, or its tail with the jumble.
    struct Stretch
    {
        enum Kind { Head, Days, Tail };
        Kind kind = Days;
        int year = -1;
        size_t firstDay = 0;
        size_t endDay = 0;
        bool opensYear = false;
        bool closesYear = false;
        qsizetype characters = 0;
    };

    Plan(const DiaryExtract &extract, ExportFormat format) : extract(extract), format(format) {}

    const DiaryExtract &extract;
    ExportFormat format;
    std::vector<Stretch> stretches;
    // For HTML, by year and day: the number of the day's anchor, and whether
    // the month it opens gets its id.
    std::vector<std::vector<int>> anchorNumbers;
    std::vector<std::vector<bool>> monthIds;
};

namespace {

using Plan = TextExportPieces::Plan;
using Stretch = Plan::Stretch;

// A date the files hold twice has one anchor per time, numbered in the order
// of the page, and a month they hold twice (days out of order) its id once;
// worked out for all days first, so that each piece can be made on its own.
void planHtmlAnchors(Plan *plan)
{
    const DiaryExtract &extract = plan->extract;
    auto &anchorNumbers = plan->anchorNumbers;
    auto &monthIds = plan->monthIds;
    QHash<qint64, int> anchorsOfDay;
    QSet<qint64> monthsWithId;
    anchorNumbers.resize(extract.years.size());
    monthIds.resize(extract.years.size());
    for (size_t y = 0; y < extract.years.size(); ++y) {
        const std::vector<ExportDay> &days = extract.years[y].days;
        anchorNumbers[y].reserve(days.size());
        monthIds[y].assign(days.size(), false);
        QDate shownMonth;
        for (size_t d = 0; d < days.size(); ++d) {
            const QDate date = days[d].date;
            anchorNumbers[y].push_back(++anchorsOfDay[date.toJulianDay()]);
            if (opensMonth(date, &shownMonth)) {
                const qint64 month = qint64(date.year()) * 16 + date.month();
                monthIds[y][d] = !monthsWithId.contains(month);
                monthsWithId.insert(month);
            }
        }
    }
}

qsizetype charactersIn(const DiaryExtract &extract)
{
    qsizetype size = extract.jumble.size();
    for (const ExportYear &year : extract.years)
        size += year.file.size();
    return size;
}

void addMarkdown(const Plan &plan, Utf8Out *out, const Stretch &stretch,
                 std::vector<QStringView> *lines)
{
    if (stretch.kind == Stretch::Tail) {
        out->add("# Jumble\n\n");
        addMarkdownText(out, plan.extract.jumble, lines);
        return;
    }
    const ExportYear &year = plan.extract.years[size_t(stretch.year)];
    if (stretch.opensYear && !isBlank(year.preface)) {
        out->add("# ");
        addNumber(out, year.year);
        out->add("\n\n");
        addMarkdownText(out, year.preface, lines);
    }
    QDate shownMonth = stretch.firstDay > 0 ? year.days[stretch.firstDay - 1].date : QDate();
    for (size_t d = stretch.firstDay; d < stretch.endDay; ++d) {
        const ExportDay &day = year.days[d];
        if (opensMonth(day.date, &shownMonth)) {
            out->add("# ");
            addMonthHeading(out, day.date);
            out->add("\n\n");
        }
        out->add("## ");
        addDayHeading(out, day.date);
        out->add("\n\n");
        if (day.undone)
            out->add("- [ ] undone\n\n");
        addMarkdownText(out, day.text, lines);
    }
}

// The page up to its main part, with the table of contents: a line per
// month, its days linked by number.
void addHtmlHead(const Plan &plan, Utf8Out *out)
{
    const QString range = plan.extract.from.toString(Qt::ISODate) + QStringLiteral(" to ")
            + plan.extract.to.toString(Qt::ISODate);
    out->add("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
             "<title>Quillory ");
    out->add(range);
    out->add("</title>\n<style>\n");
    out->add(QLatin1StringView(htmlStyle));
    out->add("</style>\n</head>\n<body>\n<header>\n<h1>Quillory</h1>\n<p class=\"range\">");
    out->add(range);
    out->add("</p>\n</header>\n<nav>\n<h2>Contents</h2>\n<ul>\n");
    for (size_t y = 0; y < plan.extract.years.size(); ++y) {
        const std::vector<ExportDay> &days = plan.extract.years[y].days;
        QDate shownMonth;
        for (size_t d = 0; d < days.size(); ++d) {
            const QDate date = days[d].date;
            const bool first = !shownMonth.isValid();
            if (opensMonth(date, &shownMonth)) {
                if (!first)
                    out->add("</span></li>\n");
                out->add("<li><a href=\"#m");
                addIsoDate(out, date, false);
                out->add("\">");
                addMonthHeading(out, date);
                out->add("</a> <span class=\"days\">");
            }
            out->add("<a href=\"#");
            addDayAnchor(out, date, plan.anchorNumbers[y][d]);
            out->add("\">");
            addNumber(out, date.day());
            out->add("</a> ");
        }
        if (shownMonth.isValid())
            out->add("</span></li>\n");
    }
    if (plan.extract.hasJumble)
        out->add("<li><a href=\"#jumble\">Jumble</a></li>\n");
    out->add("</ul>\n</nav>\n<main>\n");
}

void addHtml(const Plan &plan, Utf8Out *out, const Stretch &stretch,
                 std::vector<QStringView> *lines)
{
    if (stretch.kind == Stretch::Head) {
        addHtmlHead(plan, out);
        return;
    }
    if (stretch.kind == Stretch::Tail) {
        if (plan.extract.hasJumble) {
            out->add("<section class=\"jumble\" id=\"jumble\">\n<h2>Jumble</h2>\n");
            addHtmlText(out, plan.extract.jumble, lines);
            out->add("</section>\n");
        }
        out->add("</main>\n</body>\n</html>\n");
        return;
    }
    const size_t y = size_t(stretch.year);
    const ExportYear &year = plan.extract.years[y];
    if (stretch.opensYear && !isBlank(year.preface)) {
        out->add("<section class=\"preface\" id=\"y");
        addNumber(out, year.year);
        out->add("\">\n<h2>");
        addNumber(out, year.year);
        out->add("</h2>\n");
        addHtmlText(out, year.preface, lines);
        out->add("</section>\n");
    }
    QDate shownMonth = stretch.firstDay > 0 ? year.days[stretch.firstDay - 1].date : QDate();
    for (size_t d = stretch.firstDay; d < stretch.endDay; ++d) {
        const ExportDay &day = year.days[d];
        const bool first = !shownMonth.isValid();
        if (opensMonth(day.date, &shownMonth)) {
            if (!first)
                out->add("</section>\n");
            out->add("<section class=\"month\"");
            if (plan.monthIds[y][d]) {
                out->add(" id=\"m");
                addIsoDate(out, day.date, false);
                out->add('"');
            }
            out->add(">\n<h2>");
            addMonthHeading(out, day.date);
            out->add("</h2>\n");
        }
        out->add(day.undone ? QLatin1StringView("<section class=\"day undone\" id=\"")
                            : QLatin1StringView("<section class=\"day\" id=\""));
        addDayAnchor(out, day.date, plan.anchorNumbers[y][d]);
        out->add("\">\n<h3>");
        addDayHeading(out, day.date);
        if (day.undone)
            out->add(" <span class=\"flag\">undone</span>");
        out->add("</h3>\n");
        addHtmlText(out, day.text, lines);
        out->add("</section>\n");
    }
    if (stretch.closesYear && !year.days.empty())
        out->add("</section>\n");
}

void addPlainText(const Plan &plan, Utf8Out *out, const Stretch &stretch)
{
    // Each year's text, and the jumble, ends a line of its own; every piece
    // that ends one holds text of its own (a marker line at least), so
    // whether it ends in a line end is known within the piece.
    const auto endLine = [out] {
        if (!out->endsWithNewLine())
            out->add('\n');
    };
    if (stretch.kind == Stretch::Tail) {
        endLine();
        out->add("==== Jumble ====\n");
        addWithLfLineEnds(out, plan.extract.jumble);
        endLine();
        return;
    }
    const ExportYear &year = plan.extract.years[size_t(stretch.year)];
    if (stretch.opensYear)
        addWithLfLineEnds(out, year.preface);
    for (size_t d = stretch.firstDay; d < stretch.endDay; ++d) {
        addWithLfLineEnds(out, year.days[d].markerLine);
        addWithLfLineEnds(out, year.days[d].text);
    }
    // The next year's first marker must start a line of its own.
    if (stretch.closesYear)
        endLine();
}

void addPiece(const Plan &plan, Utf8Out *out, const Stretch &stretch,
                 std::vector<QStringView> *lines)
{
    switch (plan.format) {
    case ExportFormat::Markdown:
        addMarkdown(plan, out, stretch, lines);
        break;
    case ExportFormat::Html:
        addHtml(plan, out, stretch, lines);
        break;
    case ExportFormat::Text:
        addPlainText(plan, out, stretch);
        break;
    case ExportFormat::Pdf:
        break;
    }
}

std::unique_ptr<const TextExportPieces::Plan> makePlan(const DiaryExtract &extract,
                                                      ExportFormat format,
                                                      qsizetype pieceCharacters)
{
    auto plan = std::make_unique<TextExportPieces::Plan>(extract, format);
    std::vector<Stretch> &stretches = plan->stretches;
    if (format == ExportFormat::Html) {
        stretches.push_back({Stretch::Head});
        planHtmlAnchors(plan.get());
    }
    for (int y = 0; y < int(extract.years.size()); ++y) {
        const ExportYear &year = extract.years[size_t(y)];
        Stretch stretch{Stretch::Days, y, 0, 0, true, false, year.preface.size()};
        for (const ExportDay &day : year.days) {
            const qsizetype characters = day.markerLine.size() + day.text.size();
            if (stretch.endDay > stretch.firstDay
                && stretch.characters + characters > pieceCharacters) {
                stretches.push_back(stretch);
                stretch = Stretch{Stretch::Days, y, stretch.endDay, stretch.endDay, false, false, 0};
            }
            ++stretch.endDay;
            stretch.characters += characters;
        }
        stretch.closesYear = true;
        stretches.push_back(stretch);
    }
    if (extract.hasJumble || format == ExportFormat::Html)
        stretches.push_back({Stretch::Tail, -1, 0, 0, false, false, extract.jumble.size()});
    return plan;
}

} // namespace

TextExportPieces::TextExportPieces(const DiaryExtract &extract, ExportFormat format,
                                   qsizetype pieceCharacters)
    : plan(makePlan(extract, format, pieceCharacters))
{
}

TextExportPieces::~TextExportPieces() = default;

int TextExportPieces::count() const
{
    return int(plan->stretches.size());
}

QByteArray TextExportPieces::piece(int index) const
{
    const Stretch &stretch = plan->stretches[size_t(index)];
    Utf8Out out(stretch.characters);
    std::vector<QStringView> lines;
    addPiece(*plan, &out, stretch, &lines);
    return out.take();
}

QByteArray TextExportPieces::joined() const
{
    Utf8Out out(charactersIn(plan->extract));
    std::vector<QStringView> lines;
    for (const Stretch &stretch : plan->stretches)
        addPiece(*plan, &out, stretch, &lines);
    return out.take();
}

QByteArray markdownExport(const DiaryExtract &extract)
{
    return TextExportPieces(extract, ExportFormat::Markdown).joined();
}

QByteArray htmlExport(const DiaryExtract &extract)
{
    return TextExportPieces(extract, ExportFormat::Html).joined();
}

QByteArray plainTextExport(const DiaryExtract &extract)
{
    return TextExportPieces(extract, ExportFormat::Text).joined();
}

QByteArray textFormatExport(const DiaryExtract &extract, ExportFormat format)
{
    if (format == ExportFormat::Pdf)
        return QByteArray();
    return TextExportPieces(extract, format).joined();
}
