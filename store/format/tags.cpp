// SPDX-License-Identifier: GPL-3.0-or-later
#include "tags.h"

#include "code_points.h"

#include <QSet>

namespace {

// Finds hashtags by walking code points forward from a "#". tagLengthAt holds the whole grammar
// and the others lean on it: isTag asks that the length cover the text, while tagsIn tries the "#"
// characters in turn and drops repeats.
bool isTagCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

bool opensTag(QChar before)
{
    static const QString openers = QStringLiteral("([{\"'\u201C\u2018\u00AB");
    return before.isSpace() || openers.contains(before);
}

} // namespace

qsizetype tagLengthAt(QStringView text, qsizetype pos)
{
    if (pos < 0 || pos >= text.size() || text[pos] != u'#')
        return 0;
    if (pos > 0 && !opensTag(text[pos - 1]))
        return 0;
    qsizetype end = pos + 1;
    bool letter = false;
    while (end < text.size()) {
        int units = 1;
        const char32_t c = codePointAt(text, end, &units);
        if (isTagCharacter(c)) {
            letter = letter || QChar::isLetter(c);
            end += units;
            continue;
        }
        // "-" and "_" only between tag characters.
        if ((c == u'-' || c == u'_') && end > pos + 1 && end + 1 < text.size()) {
            int next = 1;
            // Looks one code point past the "-" or "_", so "#a--b" stops at the first "-" with
            // length 2.
            if (isTagCharacter(codePointAt(text, end + 1, &next))) {
                end += 1;
                continue;
            }
        }
        break;
    }
    // In "#42" the scan reaches the end, but without a letter the answer is 0.
    return letter ? end - pos : 0;
}

bool isTag(QStringView text)
{
    return !text.isEmpty() && tagLengthAt(text, 0) == text.size();
}

QStringList tagsIn(QStringView text)
{
    QStringList tags;
    QSet<QString> seen;
    for (qsizetype pos = text.indexOf(u'#'); pos >= 0; pos = text.indexOf(u'#', pos + 1)) {
        const qsizetype length = tagLengthAt(text, pos);
        if (length == 0)
            continue;
        const QStringView tag = text.mid(pos, length);
        const QString key = tag.toString().toCaseFolded();
        if (!seen.contains(key)) {
            seen.insert(key);
            tags << tag.toString();
        }
        // Leaves pos on the tag's last unit, so the search goes on right after the tag.
        pos += length - 1;
    }
    return tags;
}
