// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dictionary_finder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A dictionary read into memory, ready for a SpellChecker. Reading one takes
// a good part of a second, so the window does it off the GUI thread.
struct LoadedDictionary;
using LoadedDictionaries = std::vector<std::shared_ptr<LoadedDictionary>>;

// Reads the given dictionaries; those that cannot be used are left out.
// Touches nothing shared, so it may run on any thread.
LoadedDictionaries loadDictionaries(const QList<InstalledDictionary> &dictionaries);

// Where the personal words are kept: read when the keeper is chosen, and
// written whole, sorted, each time a word is added. Both give false with an
// error that names the file and the reason.
struct PersonalWordKeeper
{
    std::function<bool(QStringList *words, QString *error)> read;
    std::function<bool(const QStringList &words, QString *error)> write;
};
// The user's list in the file at path (readWordListFile, diary_lists.h).
PersonalWordKeeper personalWordFile(const QString &path);

// Checks words against the dictionaries of the chosen languages, a personal
// word list and the words ignored in this session. A word is right when any
// of them knows it. The personal list serves all languages; it is the
// user's file at personalWordsPath unless another keeper is chosen (an
// encrypted diary keeps its own).
class SpellChecker
{
public:
    SpellChecker(const QStringList &dictionaryFolders, const QString &personalWordsPath);
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    QStringList installedLanguages() const;

    // Loads the dictionaries of the given languages; languages that are not
    // installed or cannot be read are left out. Returns those in use.
    QStringList setLanguages(const QStringList &languages);
    QStringList languages() const;

    // setLanguages in two steps: the installed dictionaries of languages not
    // yet loaded, then the languages to use with those dictionaries loaded.
    QList<InstalledDictionary> dictionariesToLoad(const QStringList &languages) const;
    QStringList useLanguages(const QStringList &languages, const LoadedDictionaries &loaded);

    bool isCorrect(const QString &word) const;
    // At most max suggestions, the first dictionary's first.
    QStringList suggestions(const QString &word, int max = 7) const;

    // Adds word to the personal list on disk; false, with error naming the
    // file and the reason, when it could not be kept. After a failed read
    // nothing is added, so that the words there are not written over.
    bool addToPersonalWords(const QString &word, QString *error);
    // The personal words from now on come from keeper, or from the file
    // at personalWordsPath again; those read before are wiped from memory.
    void keepPersonalWordsWith(PersonalWordKeeper keeper);
    void keepPersonalWordsInFile();
    // Why the personal words could not be read; "" when they were.
    QString personalWordsError() const { return personalReadError; }
    void ignore(const QString &word);

    QString personalWordsPath() const { return personalPath; }

private:
    void readPersonalWords();
    bool isKnownWord(const QString &word) const;

    QList<InstalledDictionary> installed;
    LoadedDictionaries dictionaries;
    QString personalPath;
    PersonalWordKeeper keeper;
    QSet<QString> personalWords;
    QString personalReadError;
    QSet<QString> ignoredWords;
    // Diaries repeat their words: most checks are answered from here.
    mutable QHash<QString, bool> verdicts;
};
