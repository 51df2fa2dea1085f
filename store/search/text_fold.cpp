// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_fold.h"

#include <algorithm>
#include <array>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Latin letters that Unicode does not decompose but readers take for a
// plain letter or two.
const char16_t *latinSpelling(char16_t c)
{
    switch (c) {
    case u'ø': case u'Ø': return u"o";
    case u'æ': case u'Æ': return u"ae";
    case u'œ': case u'Œ': return u"oe";
    case u'ß': case u'ẞ': return u"ss";
    case u'þ': case u'Þ': return u"th";
    case u'đ': case u'Đ': case u'ð': case u'Ð': return u"d";
    case u'ł': case u'Ł': return u"l";
    case u'ħ': case u'Ħ': return u"h";
    case u'ŧ': case u'Ŧ': return u"t";
    case u'ı': return u"i";
    case u'ĸ': return u"k";
    case u'ŀ': case u'Ŀ': return u"l";
    case u'ŉ': return u"n";
    case u'ſ': return u"s";
    case u'ĳ': case u'Ĳ': return u"ij";
    case u'\u2018': case u'\u2019': case u'\u02BC': return u"'";
    default: return nullptr;
    }
}

void appendCanonicalFold(char32_t c, QString &out)
{
    const QChar ch = QChar(char16_t(c));
    // Hangul syllables decompose into their jamo by rule; keeping them whole
    // matches the same and keeps the text short.
    const bool hangul = c >= 0xAC00 && c <= 0xD7A3;
    if (!hangul && ch.decompositionTag() == QChar::Canonical) {
        const QString parts = ch.decomposition();
        for (QChar part : parts)
            appendCanonicalFold(part.unicode(), out);
        return;
    }
    if (ch.category() == QChar::Mark_NonSpacing)
        return;
    if (const char16_t *spelling = latinSpelling(char16_t(c))) {
        out += QStringView(spelling);
        return;
    }
    out += ch.toCaseFolded();
}

// Every BMP character's fold, worked out once: one character (the common
// case) is kept in place, none or several are an index into extra texts.
class FoldTable
{
public:
    FoldTable()
    {
        QString folded;
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                single[c] = char16_t(c);
                continue;
            }
            if (c < 0x80) {
                single[c] = char16_t(c >= 'A' && c <= 'Z' ? c + 32 : c);
                continue;
            }
            folded.clear();
            appendCanonicalFold(c, folded);
            if (folded.size() == 1 && folded.at(0).unicode() != marker) {
                single[c] = folded.at(0).unicode();
            } else {
                single[c] = marker;
                extraIndex[c] = quint16(extras.size());
                extras.push_back(folded);
            }
        }
    }

    // U+FFFF is a noncharacter: it never folds to itself in a diary text.
    static constexpr char16_t marker = 0xFFFF;
    std::array<char16_t, 0x10000> single{};
    std::array<quint16, 0x10000> extraIndex{};
    std::vector<QString> extras;
};

const FoldTable &table()
{
    static const auto built = std::make_unique<FoldTable>();
    return *built;
}

} // namespace

void appendFolded(QStringView text, QString *out, bool *oneToOne)
{
    // Folding keeps the length but for a few characters that become more
    // ("ß" becomes "ss"): then the room grows and the text is folded again.
    const qsizetype start = out->size();
    for (qsizetype room = text.size();; room += room / 2 + 16) {
        out->resize(start + room);
        const qsizetype written =
                foldInto(text, reinterpret_cast<char16_t *>(out->data()) + start, room, oneToOne);
        if (written >= 0) {
            out->resize(start + written);
            return;
        }
    }
}

qsizetype foldInto(QStringView text, char16_t *out, qsizetype room, bool *oneToOne)
{
    if (text.size() > room)
        return -1;
    const FoldTable &t = table();
    const char16_t *src = text.utf16();
    const char16_t *const end = src + text.size();
    qsizetype written = 0;
    // From here on written + (end - src) <= room: a character that folds to
    // one keeps it so, and one that folds to several is checked.
    const auto foldOne = [&] {
        const char16_t f = t.single[*src];
        ++src;
        if (f != FoldTable::marker) {
            out[written++] = f;
            return true;
        }
        const QString &extra = t.extras[t.extraIndex[src[-1]]];
        if (written + extra.size() + (end - src) > room)
            return false;
        if (oneToOne)
            *oneToOne = false;
        for (QChar c : extra)
            out[written++] = c.unicode();
        return true;
    };
#ifdef __SSE2__
    // Most diary text is ASCII: eight characters of it at a time are folded
    // by lowering A to Z, without looking each up.
    const __m128i notAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i beforeA = _mm_set1_epi16('A' - 1);
    const __m128i afterZ = _mm_set1_epi16('Z' + 1);
    const __m128i caseBit = _mm_set1_epi16(0x20);
    while (end - src >= 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chars, notAscii),
                                              _mm_setzero_si128()))
            != 0xFFFF) {
            for (int i = 0; i < 8; ++i) {
                if (!foldOne())
                    return -1;
            }
            continue;
        }
        // ASCII only, so the signed comparisons see every character right.
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(chars, beforeA),
                                            _mm_cmplt_epi16(chars, afterZ));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + written),
                         _mm_add_epi16(chars, _mm_and_si128(upper, caseBit)));
        written += 8;
        src += 8;
    }
#endif
    while (src != end) {
        if (!foldOne())
            return -1;
    }
    return written;
}

QString foldedText(QStringView text)
{
    QString out;
    appendFolded(text, &out);
    return out;
}

FoldedWithOrigin foldWithOrigin(QStringView text)
{
    const FoldTable &t = table();
    const char16_t *src = text.utf16();
    const qsizetype size = text.size();
    FoldedWithOrigin result;
    // Sized for the common case of one character each; grown when a
    // character folds to several.
    result.folded.resize(size);
    result.origin.resize(size_t(size) + 1);
    char16_t *out = reinterpret_cast<char16_t *>(result.folded.data());
    qsizetype *origin = result.origin.data();
    qsizetype written = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t f = t.single[src[i]];
        if (f != FoldTable::marker) {
            out[written] = f;
            origin[written++] = i;
            continue;
        }
        const QString &extra = t.extras[t.extraIndex[src[i]]];
        const qsizetype needed = written + extra.size() + (size - i - 1);
        if (needed > result.folded.size()) {
            result.folded.resize(needed);
            result.origin.resize(size_t(needed) + 1);
            out = reinterpret_cast<char16_t *>(result.folded.data());
            origin = result.origin.data();
        }
        for (QChar part : extra) {
            out[written] = part.unicode();
            origin[written++] = i;
        }
    }
    result.folded.truncate(written);
    result.origin.resize(size_t(written) + 1);
    result.origin.back() = size;
    return result;
}

std::vector<TextSpan> foldedMatches(QStringView text, QStringView query)
{
    std::vector<TextSpan> found;
    const QString wanted = foldedText(query);
    if (wanted.isEmpty())
        return found;
    // Most texts fold one character to one, so a position in the folded text
    // is the same in the text and no map of origins is needed.
    bool oneToOne = true;
    QString folded;
    appendFolded(text, &folded, &oneToOne);
    if (oneToOne) {
        for (qsizetype hit = folded.indexOf(wanted); hit >= 0;
             hit = folded.indexOf(wanted, hit + wanted.size()))
            found.push_back({hit, wanted.size()});
        return found;
    }
    folded.clear();
    const FoldedWithOrigin mapped = foldWithOrigin(text);
    for (qsizetype hit = mapped.folded.indexOf(wanted); hit >= 0;
         hit = mapped.folded.indexOf(wanted, hit + wanted.size())) {
        const qsizetype start = mapped.origin[size_t(hit)];
        // A match that ends inside what one character folded to ends after
        // that character.
        const qsizetype end = std::max(mapped.origin[size_t(hit + wanted.size())],
                                       mapped.origin[size_t(hit + wanted.size() - 1)] + 1);
        // A match that begins inside what one character folded to ("s" in
        // the second half of "ß") starts at that character; one that would
        // share a character with the match before it is left out.
        if (!found.empty() && start < found.back().start + found.back().length)
            continue;
        found.push_back({start, end - start});
    }
    return found;
}
