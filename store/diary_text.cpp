#include "diary_text.h"

#include <QStringDecoder>
#include <QStringEncoder>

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
    if (start < size)
        lines.push_back(text.mid(start));
    return lines;
}

bool decodeDiaryFile(const QByteArray &bytes, QString *text, QString *reason)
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
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless
                                           | QStringConverter::Flag::ConvertInitialBom);
    QString decoded = decoder(QByteArrayView(bytes).sliced(skip));
    if (decoder.hasError()) {
        *reason = encoding == QStringConverter::Utf8
                ? QStringLiteral("the file is neither UTF-16 with a byte-order mark nor UTF-8")
                : QStringLiteral("the file holds bytes that are not valid UTF-16");
        return false;
    }
    *text = std::move(decoded);
    return true;
}

QByteArray encodeDiaryFile(QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    return encoder(text);
}
