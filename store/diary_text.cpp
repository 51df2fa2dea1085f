/*
 * Turns the bytes of year and jumble files into text and back, and holds the white space and line
 * end rules by which that text is trimmed and cut. The trimming and splitting functions return
 * views into the caller's text, which must therefore outlive the results. Decoding picks the
 * encoding from the file's first bytes and sets the output text only when it succeeds. No state is
 * shared, so the functions can be called in any order.
 */
#include "diary_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

bool isDiaryWhiteSpace(QChar c)
{
    const char16_t u = c.unicode();
    // Tab to CR and U+001C to U+001F count, but the controls between them, such as U+001B, do not.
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

// Only the ends are forgiven: "a\r\n" equals "a", but "a\r\nb" and "a\nb" differ.
bool differsApartFromEnds(QStringView shown, QStringView original)
{
    return trimmedDiary(shown) != trimmedDiary(original);
}

// Takes off a whole run of CR and LF but no blanks: "a \r\n\r\n" gives "a ".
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
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] == u'\n' || data[i] == u'\r') {
            if (data[i] == u'\r' && i + 1 < size && data[i + 1] == u'\n')
                ++i;
            lines.push_back(text.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    // Text after the last line end is a line too; "a\n" gives one line, and empty text gives none.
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

// On a last line without a line end this gives text.size(), so callers need not expect a real line
// there.
qsizetype nextLineStart(QStringView text, qsizetype pos)
{
    while (pos < text.size() && !isLineBreak(text[pos]))
        ++pos;
    if (pos < text.size()) {
        if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n')
            ++pos;
        ++pos;
    }
    return pos;
}

bool decodeDiaryFile(QByteArrayView bytes, QString *text, QString *reason)
{
    if (bytes.isEmpty()) {
        text->clear();
        return true;
    }
    const auto byte = [&](int i) { return uchar(bytes.at(i)); };
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype skip = 0;
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        skip = 3;
    }
    if (encoding != QStringConverter::Utf8 && (bytes.size() - skip) % 2 != 0) {
        *reason = QStringLiteral("the file ends in the middle of a character");
        return false;
    }
    // Stateless makes a sequence cut off at the end an error instead of input to be continued.
    // ConvertInitialBom keeps a second mark as a character, since the file's own mark is skipped
    // already.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless
                                           | QStringConverter::Flag::ConvertInitialBom);
    QString decoded = decoder(bytes.sliced(skip));
    if (decoder.hasError()) {
        *reason = encoding == QStringConverter::Utf8
                ? QStringLiteral("the file is neither UTF-16 with a byte-order mark nor UTF-8")
                : QStringLiteral("the file holds bytes that are not valid UTF-16");
        return false;
    }
    *text = std::move(decoded);
    return true;
}

bool decodeDiaryFile(QString raw, qsizetype byteCount, QString *text, QString *reason)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(raw.constData()), byteCount);
    const char16_t byteOrderMark = 0xFEFF;
    if (byteCount >= 2 && byteCount % 2 == 0
        && std::memcmp(bytes.data(), &byteOrderMark, sizeof byteOrderMark) == 0) {
        // The bytes already are UTF-16 units in the machine's order, so no conversion is needed:
        // 10 bytes become 5 units, and 4 once the mark is gone.
        raw.resize(byteCount / 2);
        raw.remove(0, 1);
        *text = std::move(raw);
        return true;
    }
    return decodeDiaryFile(bytes, text, reason);
}

// Utf16 means the machine's own byte order, the one the overload above takes over without
// converting.
QByteArray encodeDiaryFile(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    return encoder(text);
}
