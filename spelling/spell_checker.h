#pragma once

#include "dictionary_finder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Checks words against the dictionaries of the chosen languages, a personal
// word list and the words ignored in this session. A word is right when any
// of them knows it. The personal list is a UTF-8 file, one word a line,
// shared by all languages.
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

    bool isCorrect(const QString &word) const;
    // At most max suggestions, the first dictionary's first.
    QStringList suggestions(const QString &word, int max = 7) const;

    // Adds word to the personal list on disk; false, with error naming the
    // file and the reason, when it could not be kept.
    bool addToPersonalWords(const QString &word, QString *error);
    void ignore(const QString &word);

    QString personalWordsPath() const { return personalPath; }

private:
    struct Dictionary;

    void readPersonalWords();
    bool isKnownWord(const QString &word) const;

    QList<InstalledDictionary> installed;
    std::vector<std::unique_ptr<Dictionary>> dictionaries;
    QString personalPath;
    QSet<QString> personalWords;
    QString personalReadError;
    QSet<QString> ignoredWords;
    // Diaries repeat their words: most checks are answered from here.
    mutable QHash<QString, bool> verdicts;
};
