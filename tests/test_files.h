// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

// When store tests write: backups and conflict copies are named after it.
inline QDateTime testNow()
{
    return QDateTime(QDate(2024, 1, 15), QTime(9, 30));
}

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
// A size for fileio::LargestDiaryFileForTests that holds the year file as
// it is, or with one of its days replaced by as many letters (and the empty
// line a save ends a day with), but not the two versions of that day merged:
// a save over words written elsewhere then keeps a conflict copy.
inline qint64 roomForOneVersion(const QString &yearFile)
{
    return QFileInfo(yearFile).size() + 8;
}

inline const QString M14 = QStringLiteral("|||| Sunday 2024-01-14");
inline const QString M15 = QStringLiteral("|||| Monday 2024-01-15");
inline const QString M16 = QStringLiteral("|||| Tuesday 2024-01-16");

// A year file as the diary first writes it: every day's marker line, then one
// empty line. Built here, apart from the code under test, with its own
// weekday names, so a file the code gets wrong (a day missing, a wrong
// weekday) fails the comparison. Markers of the flagged days end in "++++".
inline QString yearFileFixture(int year, const QList<QDate> &flagged = {})
{
    static const char *const weekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                           "Friday", "Saturday", "Sunday"};
    QString text;
    for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
        text += QStringLiteral("|||| %1 %2-%3-%4")
                        .arg(QLatin1String(weekdays[day.dayOfWeek() - 1]))
                        .arg(year, 4, 10, QLatin1Char('0'))
                        .arg(day.month(), 2, 10, QLatin1Char('0'))
                        .arg(day.day(), 2, 10, QLatin1Char('0'));
        if (flagged.contains(day))
            text += QStringLiteral("++++");
        text += QStringLiteral("\r\n\r\n");
    }
    return text;
}

// Scratch files a save left beside its target: "tmp1.db" and the like, with
// or without the unique ending the file layer gives them.
inline QStringList scratchFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("tmp*.db*"), QStringLiteral("dateFixTmp.db*")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

// Every file under folder, at any depth, that holds text in UTF-16 LE (as the
// year files and recovery copies do) or in UTF-8: where a word can still be
// found on the disk.
inline QStringList filesHolding(const QString &folder, const QString &text)
{
    QStringList found;
    QStringEncoder utf16(QStringConverter::Utf16LE);
    const QByteArray wide = utf16(text);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readBytes(path);
        if (bytes.contains(wide) || bytes.contains(text.toUtf8()))
            found << path;
    }
    return found;
}

// Every file under folder with its bytes, by its path below folder: what a
// step that must change nothing is compared against.
inline QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readBytes(path));
    }
    return files;
}

// count letters a..z over and over, with no break opportunity among them, as
// a pasted blob or a stuck key leaves them.
inline QString lettersWithoutBreak(qsizetype count)
{
    QString text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        text[i] = QChar(char16_t(u'a' + i % 26));
    return text;
}
