// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_text.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtAlgorithms>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Lines run to hundreds of characters; where SSE2 is there (every x86-64),
// eight are looked at at once.
qsizetype indexOfEither(QStringView text, char16_t a, char16_t b, qsizetype from)
{
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype pos = std::max<qsizetype>(from, 0);
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi16(short(a));
    const __m128i second = _mm_set1_epi16(short(b));
    for (; pos + 8 <= size; pos += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + pos));
        const int found = _mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi16(chars, first), _mm_cmpeq_epi16(chars, second)));
        if (found != 0)
            return pos + qCountTrailingZeroBits(quint32(found)) / 2;
    }
#endif
    while (pos < size && data[pos] != a && data[pos] != b)
        ++pos;
    return pos;
}

bool isDiaryWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0x20)
        return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F) || u == 0x20;
    switch (u) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

QStringView trimmedDiary(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isDiaryWhiteSpace(text[begin]))
        ++begin;
    return withoutTrailingWhiteSpace(text.mid(begin));
}

QStringView withoutTrailingWhiteSpace(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isDiaryWhiteSpace(text[end - 1]))
        --end;
    return text.left(end);
}

bool differsApartFromEnds(QStringView shown, QStringView original)
{
    return trimmedDiary(shown) != trimmedDiary(original);
}

QStringView withoutTrailingLineEnds(QStringView line)
{
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == u'\r' || line[end - 1] == u'\n'))
        --end;
    return line.left(end);
}

std::vector<QStringView> splitLines(QStringView text)
{
    std::vector<QStringView> lines;
    const char16_t *data = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = indexOfEither(text, u'\n', u'\r'); i < size;
         i = indexOfEither(text, u'\n', u'\r', i)) {
        if (data[i] == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        lines.push_back(text.mid(start, i + 1 - start));
        start = ++i;
    }
    if (start < size)
        lines.push_back(text.mid(start));
    return lines;
}

namespace {
bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}
} // namespace

qsizetype lineStartAt(QStringView text, qsizetype pos)
{
    while (pos > 0 && !isLineBreak(text[pos - 1]))
        --pos;
    return pos;
}

qsizetype nextLineStart(QStringView text, qsizetype pos)
{
    pos = indexOfEither(text, u'\n', u'\r', pos);
    if (pos < text.size()) {
        if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n')
            ++pos;
        ++pos;
    }
    return pos;
}

namespace {

bool holdsNulCharacter(QStringView text)
{
    return text.contains(QChar(u'\0'));
}

// UTF-32 opens with a mark whose first two bytes look like UTF-16's
// little-endian mark; a UTF-16 text that starts with the character U+0000 is
// not a diary, so these bytes are read as UTF-32 and refused.
bool opensWithUtf32Mark(QByteArrayView bytes)
{
    return bytes.size() >= 4
            && (bytes.first(4) == QByteArrayView("\xFF\xFE\0\0", 4)
                || bytes.first(4) == QByteArrayView("\0\0\xFE\xFF", 4));
}

// Decoded into text's memory when it is no one else's and has room enough.
bool decodeStrictly(QStringConverter::Encoding encoding, QByteArrayView bytes, QString *text)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless
                                           | QStringConverter::Flag::ConvertInitialBom);
    const qsizetype room = decoder.requiredSpace(bytes.size());
    if (!text->isDetached() || text->capacity() < room)
        *text = QString(room, Qt::Uninitialized);
    else
        text->resize(room);
    const QChar *end = decoder.appendToBuffer(text->data(), bytes);
    text->resize(end - text->constData());
    return !decoder.hasError();
}

// UTF-16 without a mark (what iconv -t UTF-16LE writes) holds NUL bytes in
// the high half of every character below U+0100: its line ends at least, or
// most of its characters. The byte order is the one that puts more NUL bytes
// there. The text must hold no U+0000, which UTF-32 and binary files give,
// and a UTF-8 text with a stray NUL gives neither line ends nor mostly Latin.
bool decodeUnmarkedUtf16(QByteArrayView bytes, QString *text)
{
    if (bytes.size() % 2 != 0)
        return false;
    qsizetype nulAtEven = 0;
    qsizetype nulAtOdd = 0;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        nulAtEven += bytes[i] == '\0';
        nulAtOdd += bytes[i + 1] == '\0';
    }
    if (nulAtEven == nulAtOdd)
        return false;
    const bool little = nulAtOdd > nulAtEven;
    QString decoded;
    if (!decodeStrictly(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, bytes,
                        &decoded)
        || holdsNulCharacter(decoded))
        return false;
    const qsizetype latin = little ? nulAtOdd : nulAtEven;
    if (!decoded.contains(u'\n') && !decoded.contains(u'\r') && latin * 2 < decoded.size())
        return false;
    *text = std::move(decoded);
    return true;
}

} // namespace

bool decodeDiaryFile(QByteArrayView bytes, QString *text, QString *reason, QString memory)
{
    if (bytes.isEmpty()) {
        text->clear();
        return true;
    }
    if (opensWithUtf32Mark(bytes)) {
        *reason = QStringLiteral("the file is in UTF-32, which the diary does not read");
        return false;
    }
    const auto opensWith = [&](const char *mark, qsizetype size) {
        return bytes.size() >= size && bytes.first(size) == QByteArrayView(mark, size);
    };
    QString decoded = std::move(memory);
    if (opensWith("\xFF\xFE", 2) || opensWith("\xFE\xFF", 2)) {
        if (bytes.size() % 2 != 0) {
            *reason = QStringLiteral("the file ends in the middle of a character");
            return false;
        }
        const auto encoding = opensWith("\xFF\xFE", 2) ? QStringConverter::Utf16LE
                                                        : QStringConverter::Utf16BE;
        if (!decodeStrictly(encoding, bytes.sliced(2), &decoded)) {
            *reason = QStringLiteral("the file holds bytes that are not valid UTF-16");
            return false;
        }
        // Saved, such a text would open with UTF-32's mark and be refused
        // from then on; a little-endian one is refused as UTF-32 above.
        if (decoded.startsWith(QChar(u'\0'))) {
            *reason = QStringLiteral("the file's text begins with the character U+0000, which "
                                     "no diary's text does");
            return false;
        }
        *text = std::move(decoded);
        return true;
    }
    const bool utf8Mark = opensWith("\xEF\xBB\xBF", 3);
    const QByteArrayView body = bytes.sliced(utf8Mark ? 3 : 0);
    // Valid UTF-8 may hold NUL bytes, but a diary's text does not: such a
    // file is UTF-16 without its mark, or no text at all.
    if (!body.contains('\0')) {
        if (decodeStrictly(QStringConverter::Utf8, body, &decoded)) {
            *text = std::move(decoded);
            return true;
        }
    } else if (!utf8Mark && decodeUnmarkedUtf16(body, &decoded)) {
        *text = std::move(decoded);
        return true;
    }
    *reason = QStringLiteral("the file is neither UTF-16 nor UTF-8 text");
    return false;
}

bool decodeDiaryFile(QString raw, qsizetype byteCount, QString *text, QString *reason)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(raw.constData()), byteCount);
    const char16_t byteOrderMark = 0xFEFF;
    if (byteCount >= 2 && byteCount % 2 == 0
        && std::memcmp(bytes.data(), &byteOrderMark, sizeof byteOrderMark) == 0
        && !opensWithUtf32Mark(bytes)) {
        raw.resize(byteCount / 2);
        raw.remove(0, 1);
        *text = std::move(raw);
        return true;
    }
    return decodeDiaryFile(bytes, text, reason);
}

QByteArray encodeDiaryFile(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    return encoder(text);
}
