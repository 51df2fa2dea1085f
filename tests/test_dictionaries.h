// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "test_files.h"

#include <QDir>
#include <QString>
#include <QStringList>

// Small Hunspell dictionaries written by the tests, so no test depends on
// the dictionaries installed on the machine. TRY lists the letters Hunspell
// tries when it looks for suggestions.
inline bool writeDictionary(const QString &folder, const QString &language,
                            const QStringList &words)
{
    // No affix rules follow these two lines, so Hunspell accepts only the forms the word list
    // spells out. SET must name the encoding both files are written in, or words such as "Grüße"
    // would not match.
    const QByteArray affix = "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzäöüßéèï'\n";
    // Hunspell expects the number of entries on the first line of a .dic file, then one word per
    // line. The six German words give "6", then "Tagebuch", "heute" and so on, ending in a line
    // feed.
    const QByteArray list = (QString::number(words.size()) + QLatin1Char('\n')
                             + words.join(QLatin1Char('\n')) + QLatin1Char('\n'))
                                    .toUtf8();
    const QDir dir(folder);
    // The folder must exist already, since opening a file does not create it. If the .aff file
    // fails, the .dic file is not tried.
    return writeBytes(dir.filePath(language + QStringLiteral(".aff")), affix)
            && writeBytes(dir.filePath(language + QStringLiteral(".dic")), list);
}

// "word" and "words" both stand here because no affix rule derives one from the other.
inline const QStringList englishWords = {
        QStringLiteral("hello"),  QStringLiteral("world"), QStringLiteral("word"),
        QStringLiteral("words"),  QStringLiteral("diary"), QStringLiteral("today"),
        QStringLiteral("write"),  QStringLiteral("and"),   QStringLiteral("at"),
        QStringLiteral("paid"),   QStringLiteral("mail"),  QStringLiteral("to"),
        QStringLiteral("see"),    QStringLiteral("met"),   QStringLiteral("on"),
        QStringLiteral("café"),   QStringLiteral("naïve"), QStringLiteral("well"),
        QStringLiteral("written"), QStringLiteral("don't"), QStringLiteral("London"),
        QStringLiteral("again"),  QStringLiteral("or"),    QStringLiteral("first"),
        QStringLiteral("last")};

inline const QStringList germanWords = {
        QStringLiteral("Tagebuch"), QStringLiteral("heute"), QStringLiteral("schreiben"),
        QStringLiteral("Grüße"),    QStringLiteral("Straße"), QStringLiteral("und")};

// en_US and de_DE in folder.
inline bool writeTestDictionaries(const QString &folder)
{
    return writeDictionary(folder, QStringLiteral("en_US"), englishWords)
            && writeDictionary(folder, QStringLiteral("de_DE"), germanWords);
}
