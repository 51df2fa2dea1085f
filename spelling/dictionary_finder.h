// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QLocale;

// One installed Hunspell dictionary: "de_DE" with de_DE.aff and de_DE.dic.
struct InstalledDictionary
{
    QString language;
    QString affixPath;
    QString wordsPath;
};

// The dictionaries in folders, one per language (the first folder that has
// it wins), sorted by language. A language needs both its .aff and .dic.
QList<InstalledDictionary> findDictionaries(const QStringList &folders);

// Where Debian's hunspell-* packages put their dictionaries, plus the user's
// own folder. QUILLORY_DICTIONARY_PATH (folders separated by ':') replaces
// them all, for trying a dictionary that is not installed.
QStringList standardDictionaryFolders();

// The language among languages that suits locale best: the same language
// and country ("de_DE"), else the same language ("de_AT" for German in
// Switzerland); empty when none fits.
QString languageForLocale(const QStringList &languages, const QLocale &locale);

// "German (Germany) - de_DE": how a dictionary is named in the menu.
QString languageDisplayName(const QString &language);
