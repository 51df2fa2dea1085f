// SPDX-License-Identifier: GPL-3.0-or-later
// txt2tags and Zim wiki markup made Markdown, line by line. Each inline
// mark is paired by one scan along the line, so a line of thousands of
// marks costs no more than its length.

#include "import_sources.h"

#include "diary_text.h"

namespace importing {

namespace {

bool isPictureName(QStringView path)
{
    static const char *const endings[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".svg",
                                          ".webp", ".tif", ".tiff"};
    for (const char *ending : endings) {
        if (path.endsWith(QLatin1StringView(ending), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool looksLikeAddress(QStringView word)
{
    return word.contains(QLatin1StringView("://")) || word.startsWith(u'/')
            || word.startsWith(QLatin1StringView("www."))
            || word.startsWith(QLatin1StringView("mailto:"))
            || word.startsWith(QLatin1StringView("file:"));
}

// Text between two marks becomes text between two others: "//a//" as
// "*a*". An opening mark is followed by other than a space, a closing one
// follows other than a space; an opening mark right after ":" is part of
// an address ("https://").
QString pairedMarks(QStringView line, QStringView mark, QStringView into)
{
    QString out;
    qsizetype done = 0;
    qsizetype from = 0;
    const qsizetype n = mark.size();
    while (true) {
        const qsizetype open = line.indexOf(mark, from);
        if (open < 0)
            break;
        const bool opens = open + n < line.size() && !line.at(open + n).isSpace()
                && line.at(open + n) != mark.front() && (open == 0 || line.at(open - 1) != u':');
        if (!opens) {
            from = open + 1;
            continue;
        }
        qsizetype close = line.indexOf(mark, open + n + 1);
        while (close >= 0 && line.at(close - 1).isSpace())
            close = line.indexOf(mark, close + 1);
        if (close < 0)
            break;
        out += line.sliced(done, open - done);
        out += into;
        out += line.sliced(open + n, close - open - n);
        out += into;
        done = from = close + n;
    }
    if (done == 0)
        return line.toString();
    out += line.sliced(done);
    return out;
}

// "= Title =" (txt2tags, marks 1 to 5) or "====== Title ======" (Zim,
// marks 2 to 6): the number of marks on each side, or 0 for no heading.
int headingMarks(QStringView line, QString *title)
{
    const QStringView bare = trimmedDiary(line);
    qsizetype open = 0;
    while (open < bare.size() && bare.at(open) == u'=')
        ++open;
    qsizetype close = 0;
    while (close < bare.size() - open && bare.at(bare.size() - 1 - close) == u'=')
        ++close;
    if (open == 0 || open != close || bare.size() <= 2 * open)
        return 0;
    const QStringView inner = bare.sliced(open, bare.size() - 2 * open);
    if (trimmedDiary(inner).isEmpty() || !inner.front().isSpace() || !inner.back().isSpace())
        return 0;
    *title = trimmedDiary(inner).toString();
    return int(open);
}

QString heading(int level, const QString &title)
{
    return QString(std::clamp(level, 1, 6), u'#') + u' ' + title;
}

// txt2tags' links: "[label address]", and "[""name"".ending]" (quoted so
// that txt2tags takes the name whole), a picture when the ending is one.
QString txt2tagsLinks(QStringView line)
{
    QString out;
    qsizetype done = 0;
    // A link holds no "[": only the last "[" before a "]" may open one, and
    // the "]" is looked for again only once it is passed, so a line of many
    // "[" and one "]" is read once.
    qsizetype close = -1;
    qsizetype open = line.indexOf(u'[');
    while (open >= 0) {
        const qsizetype next = line.indexOf(u'[', open + 1);
        if (close <= open)
            close = line.indexOf(u']', open + 1);
        if (close < 0)
            break;
        if (next >= 0 && next < close) {
            open = next;
            continue;
        }
        const QStringView inside = line.sliced(open + 1, close - open - 1);
        QString link;
        if (inside.startsWith(QLatin1StringView("\"\""))) {
            const qsizetype end = inside.indexOf(QLatin1StringView("\"\""), 2);
            if (end > 2) {
                const QString path =
                        inside.sliced(2, end - 2).toString() + inside.sliced(end + 2).toString();
                link = isPictureName(path) ? QStringLiteral("![](%1)").arg(path)
                                           : QStringLiteral("[%1](%1)").arg(path);
            }
        } else if (const qsizetype space = inside.lastIndexOf(u' '); space > 0) {
            const QStringView address = inside.sliced(space + 1);
            const QStringView label = trimmedDiary(inside.first(space));
            if (looksLikeAddress(address) && !label.isEmpty())
                link = QStringLiteral("[%1](%2)").arg(label, address);
        }
        if (!link.isEmpty()) {
            out += line.sliced(done, open - done);
            out += link;
            done = close + 1;
        }
        open = next;
    }
    if (done == 0)
        return line.toString();
    out += line.sliced(done);
    return out;
}

// Zim's links "[[target]]", "[[target|label]]" and pictures "{{path}}",
// "{{path?width=300}}".
QString zimLinks(QStringView line)
{
    QString out;
    qsizetype done = 0;
    qsizetype from = 0;
    // Each kind's next mark is looked for again only once it is passed.
    qsizetype link = -2;
    qsizetype picture = -2;
    while (true) {
        if (link != -1 && link < from)
            link = line.indexOf(QLatin1StringView("[["), from);
        if (picture != -1 && picture < from)
            picture = line.indexOf(QLatin1StringView("{{"), from);
        if (link < 0 && picture < 0)
            break;
        const bool isLink = picture < 0 || (link >= 0 && link < picture);
        const qsizetype open = isLink ? link : picture;
        const qsizetype close = line.indexOf(isLink ? QLatin1StringView("]]")
                                                    : QLatin1StringView("}}"),
                                             open + 2);
        if (close < 0)
            break;
        const QStringView inside = line.sliced(open + 2, close - open - 2);
        out += line.sliced(done, open - done);
        if (isLink) {
            const qsizetype bar = inside.indexOf(u'|');
            const QStringView target = bar < 0 ? inside : inside.first(bar);
            const QStringView label = bar < 0 ? inside : inside.sliced(bar + 1);
            out += QStringLiteral("[%1](%2)").arg(label, target);
        } else {
            const qsizetype query = inside.indexOf(u'?');
            out += QStringLiteral("![](%1)").arg(query < 0 ? inside : inside.first(query));
        }
        done = from = close + 2;
    }
    if (done == 0)
        return line.toString();
    out += line.sliced(done);
    return out;
}

qsizetype indentOf(QStringView line)
{
    qsizetype indent = 0;
    while (indent < line.size() && (line.at(indent) == u'\t' || line.at(indent) == u' '))
        ++indent;
    return indent;
}

// The lines again, ending in a line end where the text did.
QString joined(const QStringList &lines, const QString &text)
{
    QString out = lines.join(u'\n');
    if (text.endsWith(u'\n') || text.endsWith(u'\r'))
        out += u'\n';
    return out;
}

QString inlineMarks(QStringView line)
{
    // Bold is "**" in all three.
    return pairedMarks(line, u"//", u"*");
}

} // namespace

QString convertTxt2tags(const QString &text)
{
    QStringList out;
    bool verbatim = false;
    for (QStringView line : splitLines(text)) {
        line = withoutTrailingLineEnds(line);
        if (line.trimmed() == QLatin1StringView("```")) {
            verbatim = !verbatim;
            out << line.toString();
            continue;
        }
        if (verbatim) {
            out << line.toString();
            continue;
        }
        QString title;
        if (const int level = headingMarks(line, &title); level > 0 && level <= 5) {
            out << heading(level, inlineMarks(title));
            continue;
        }
        QString converted = inlineMarks(txt2tagsLinks(line));
        // "+ item" is a numbered list in txt2tags.
        const qsizetype indent = indentOf(converted);
        if (QStringView(converted).sliced(indent).startsWith(QLatin1StringView("+ ")))
            converted.replace(indent, 1, QStringLiteral("1."));
        out << converted;
    }
    return joined(out, text);
}

QString convertZimWiki(const QString &text, bool withoutTitle)
{
    QStringList out;
    bool verbatim = false;
    bool titleSeen = !withoutTitle;
    for (QStringView line : splitLines(text)) {
        line = withoutTrailingLineEnds(line);
        if (line.trimmed() == QLatin1StringView("'''")) {
            verbatim = !verbatim;
            out << QStringLiteral("```");
            continue;
        }
        if (verbatim) {
            out << line.toString();
            continue;
        }
        QString title;
        const int marks = headingMarks(line, &title);
        if (!titleSeen && !trimmedDiary(line).isEmpty()) {
            titleSeen = true;
            if (marks == 6)
                continue;
        }
        if (marks >= 2 && marks <= 6) {
            out << heading(7 - marks, inlineMarks(title));
            continue;
        }
        QString converted = inlineMarks(zimLinks(pairedMarks(line, u"''", u"`")));
        const qsizetype indent = indentOf(converted);
        const QStringView rest = QStringView(converted).sliced(indent);
        if (rest.startsWith(QLatin1StringView("[ ] ")))
            converted.insert(indent, QStringLiteral("- "));
        else if (rest.startsWith(QLatin1StringView("[*] ")))
            converted.replace(indent, 3, QStringLiteral("- [x]"));
        else if (rest.startsWith(QLatin1StringView("* ")))
            converted.replace(indent, 1, QStringLiteral("-"));
        out << converted;
    }
    // The page heading and the empty lines below it are not the day's.
    while (!out.isEmpty() && trimmedDiary(out.first()).isEmpty())
        out.removeFirst();
    return out.isEmpty() ? QString() : joined(out, text);
}

} // namespace importing
