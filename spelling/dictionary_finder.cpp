// SPDX-License-Identifier: GPL-3.0-or-later
#include "dictionary_finder.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

// Finds Hunspell dictionaries by their files and matches them to locales and readable names.
// Folders come in order of preference: the search keeps the first complete .aff and .dic pair of a
// language and passes over later ones. The sorted result then decides which regional variant the
// locale lookup falls back to. Nothing is kept between calls, so each search reads the folders
// afresh.
QList<InstalledDictionary> findDictionaries(const QStringList &folders)
{
    QList<InstalledDictionary> found;
    QSet<QString> languages;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const QStringList affixFiles =
                dir.entryList({QStringLiteral("*.aff")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &affix : affixFiles) {
            const QString language = QFileInfo(affix).completeBaseName();
            const QString words = dir.filePath(language + QStringLiteral(".dic"));
            // A language counts as found once its .dic is readable too, so a lone de_DE.aff in one
            // folder does not hide a full pair in a later one.
            if (languages.contains(language) || !QFileInfo(words).isReadable())
                continue;
            languages.insert(language);
            found.append({language, dir.filePath(affix), words});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const InstalledDictionary &a, const InstalledDictionary &b) {
                  return a.language < b.language;
              });
    return found;
}

QStringList standardDictionaryFolders()
{
    const QString chosen = qEnvironmentVariable("QUILLORY_DICTIONARY_PATH");
    if (!chosen.isEmpty())
        return chosen.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList folders;
    for (const QString &data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders << data + QStringLiteral("/hunspell");
    }
    folders << QStringLiteral("/usr/share/hunspell") << QStringLiteral("/usr/share/myspell")
            << QStringLiteral("/usr/share/myspell/dicts");
    // Keeps the first of equal paths, so the order of preference stands.
    folders.removeDuplicates();
    return folders;
}

QString languageForLocale(const QStringList &languages, const QLocale &locale)
{
    const QString name = locale.name();
    if (languages.contains(name))
        return name;
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    if (language.isEmpty() || language == QLatin1String("C"))
        return QString();
    for (const QString &candidate : languages) {
        // The underscore keeps "fi" from matching "fil_PH". With de_AT and de_DE in sorted order,
        // de_CH gets de_AT.
        if (candidate == language || candidate.startsWith(language + QLatin1Char('_')))
            return candidate;
    }
    return QString();
}

QString languageDisplayName(const QString &language)
{
    const QLocale locale(language);
    if (locale.language() == QLocale::C)
        return language;
    QString name = QLocale::languageToString(locale.language());
    // QLocale fills in a likely territory even for a bare "de", so the country is named only when
    // the code itself has one.
    if (language.contains(QLatin1Char('_')) && locale.territory() != QLocale::AnyTerritory)
        name += QStringLiteral(" (%1)").arg(QLocale::territoryToString(locale.territory()));
    return QStringLiteral("%1 - %2").arg(name, language);
}
