#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

// Fixtures are written byte for byte, so a failing test shows exact text.
inline QByteArray utf16WithBom(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text));
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool writeDiaryText(const QString &path, const QString &text)
{
    return writeBytes(path, utf16WithBom(text));
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The file's text after its byte-order mark, or a note saying what is wrong.
inline QString readDiaryText(const QString &path)
{
    const QByteArray bytes = readBytes(path);
    if (bytes.isEmpty())
        return QString();
    if (!bytes.startsWith(QByteArray("\xFF\xFE", 2)))
        return QStringLiteral("<no UTF-16LE byte-order mark>");
    QStringDecoder decoder(QStringConverter::Utf16LE);
    return decoder(bytes.mid(2));
}

// Lines as the diary writes them: each one ends in CR LF.
inline QString lines(const QStringList &list)
{
    return list.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Markers of the days around the "today" most tests pin, 15 January 2024.
inline const QString M14 = QStringLiteral("|||| Sunday 2024-01-14");
inline const QString M15 = QStringLiteral("|||| Monday 2024-01-15");
inline const QString M16 = QStringLiteral("|||| Tuesday 2024-01-16");
