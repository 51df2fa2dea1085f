// SPDX-License-Identifier: GPL-3.0-or-later
#include "spell_checker.h"

#include "diary_lists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell.hxx>

#include <algorithm>

namespace {

// Hunspell refuses longer words; they are not flagged.
constexpr qsizetype longestWord = 100;
// The verdict cache starts over when it grows past this many words.
constexpr qsizetype cachedVerdicts = 200000;

// The set stays empty when the file cannot be opened or has no TRY line, and covers() then accepts
// every script. The first TRY line ends the search.
QSet<QChar::Script> scriptsOfTryLine(const QString &affixPath, QStringDecoder &decoder)
{
    QSet<QChar::Script> scripts;
    QFile affix(affixPath);
    if (!affix.open(QIODevice::ReadOnly))
        return scripts;
    while (!affix.atEnd()) {
        const QByteArray line = affix.readLine();
        if (!line.startsWith("TRY "))
            continue;
        // Skips the four bytes of "TRY " and the line end: "TRY esian" leaves "esian", five
        // letters that add one script, Latin.
        const QString letters = decoder.decode(line.mid(4).trimmed());
        for (const QChar c : letters) {
            if (c.isLetter())
                scripts.insert(c.script());
        }
        break;
    }
    return scripts;
}

// The first letter decides for the whole word, so a word of mixed scripts is judged by how it
// begins.
QChar::Script scriptOf(const QString &word)
{
    for (const QChar c : word) {
        if (c.isLetter())
            return c.script();
    }
    return QChar::Script_Common;
}

// Words that may have been decrypted go from memory overwritten.
void wipeWordSet(QSet<QString> *words)
{
    // QString data is shared between copies. The set gives up its share before the wipe, so that
    // overwriting the list's strings does not detach them and leave the old text behind.
    QStringList held(words->cbegin(), words->cend());
    words->clear();
    wipeWords(&held);
}

// Changes the first character alone: "Haus" becomes "haus", but "NASA" becomes "nASA".
QString firstLetterLowered(const QString &word)
{
    return word.isEmpty() ? word : word.left(1).toLower() + word.mid(1);
}

} // namespace

// Hunspell takes and gives words in the encoding its .aff file names (SET);
// most are UTF-8, some older ones ISO 8859.
struct LoadedDictionary
{
    QString language;
    std::unique_ptr<Hunspell> hunspell;
    QStringEncoder encoder;
    QStringDecoder decoder;
    // The scripts of the letters the dictionary names in its TRY line; empty
    // when it names none. A word in another script is not this
    // dictionary's to judge: Cyrillic is not misspelled English.
    QSet<QChar::Script> scripts;

    bool covers(QChar::Script script) const { return scripts.isEmpty() || scripts.contains(script); }

    // Gives an empty string for a word the dictionary's encoding cannot hold, such as one with a
    // Cyrillic letter in ISO 8859-1. Callers must test for that before they ask Hunspell.
    std::string encode(const QString &word)
    {
        const QByteArray bytes = encoder.encode(word);
        if (encoder.hasError()) {
            // The encoder remembers an error between calls; without the reset the next words would
            // be refused as well.
            encoder.resetState();
            return {};
        }
        return bytes.toStdString();
    }
};

PersonalWordKeeper personalWordFile(const QString &path)
{
    return {[path](QStringList *words, QString *error) { return readWordListFile(path, words, error); },
            [path](const QStringList &words, QString *error) {
                return writeWordListFile(path, words, error);
            }};
}

// The folders are searched once, here. No dictionary is loaded yet, so isCorrect() accepts every
// word until languages are set.
SpellChecker::SpellChecker(const QStringList &dictionaryFolders, const QString &personalWordsPath)
    : installed(findDictionaries(dictionaryFolders)), personalPath(personalWordsPath),
      keeper(personalWordFile(personalWordsPath))
{
    readPersonalWords();
}

SpellChecker::~SpellChecker()
{
    wipeWordSet(&personalWords);
}

// If the new keeper cannot be read it stays chosen all the same, with no personal words and the
// error set, and adding words is refused until a later read succeeds.
void SpellChecker::keepPersonalWordsWith(PersonalWordKeeper chosen)
{
    keeper = std::move(chosen);
    readPersonalWords();
}

void SpellChecker::keepPersonalWordsInFile()
{
    keepPersonalWordsWith(personalWordFile(personalPath));
}

QStringList SpellChecker::installedLanguages() const
{
    QStringList languages;
    for (const InstalledDictionary &dictionary : installed)
        languages << dictionary.language;
    return languages;
}

// The result can be shorter than the input: a dictionary whose encoding Qt cannot convert is
// dropped. Match the results by language, not by position.
LoadedDictionaries loadDictionaries(const QList<InstalledDictionary> &dictionaries)
{
    LoadedDictionaries loaded;
    for (const InstalledDictionary &found : dictionaries) {
        auto dictionary = std::make_shared<LoadedDictionary>();
        dictionary->language = found.language;
        // The encoded paths are temporaries that last until the end of this statement, long enough
        // for the constructor to use the pointers.
        dictionary->hunspell = std::make_unique<Hunspell>(
                QFile::encodeName(found.affixPath).constData(),
                QFile::encodeName(found.wordsPath).constData());
        const char *encoding = dictionary->hunspell->get_dic_encoding();
        dictionary->encoder = QStringEncoder(encoding);
        dictionary->decoder = QStringDecoder(encoding);
        if (!dictionary->encoder.isValid() || !dictionary->decoder.isValid())
            continue;
        dictionary->scripts = scriptsOfTryLine(found.affixPath, dictionary->decoder);
        loaded.push_back(std::move(dictionary));
    }
    return loaded;
}

QStringList SpellChecker::setLanguages(const QStringList &wanted)
{
    return useLanguages(wanted, loadDictionaries(dictionariesToLoad(wanted)));
}

// Languages in use are skipped because useLanguages() takes those from the dictionaries it already
// holds.
QList<InstalledDictionary> SpellChecker::dictionariesToLoad(const QStringList &wanted) const
{
    const QStringList loaded = languages();
    QList<InstalledDictionary> missing;
    for (const InstalledDictionary &found : installed) {
        if (wanted.contains(found.language) && !loaded.contains(found.language))
            missing << found;
    }
    return missing;
}

// Dictionaries stay in the order of the installed languages, so suggestions
// come in the same order whichever way the languages were chosen.
QStringList SpellChecker::useLanguages(const QStringList &wanted, const LoadedDictionaries &loaded)
{
    LoadedDictionaries kept;
    for (const InstalledDictionary &found : std::as_const(installed)) {
        if (!wanted.contains(found.language))
            continue;
        // The dictionaries in use are searched before the new ones. Changing from en_US and de_DE
        // to de_DE and fr_FR keeps the loaded de_DE, takes fr_FR from loaded and lets en_US go.
        const std::initializer_list<const LoadedDictionaries *> pools = {&dictionaries, &loaded};
        for (const LoadedDictionaries *pool : pools) {
            const auto match = std::find_if(pool->begin(), pool->end(), [&](const auto &d) {
                return d->language == found.language;
            });
            if (match != pool->end()) {
                kept.push_back(*match);
                break;
            }
        }
    }
    // Replaced only after the loop, which still searches the old list. The cached verdicts came
    // from the old dictionaries and must go with them.
    dictionaries = std::move(kept);
    verdicts.clear();
    return languages();
}

QStringList SpellChecker::languages() const
{
    QStringList inUse;
    for (const auto &dictionary : dictionaries)
        inUse << dictionary->language;
    return inUse;
}

// The lowered form is tried for the two word lists only, and in one direction: "haus" in a list
// also accepts "Haus", but "Berlin" does not accept "berlin".
bool SpellChecker::isKnownWord(const QString &word) const
{
    if (ignoredWords.contains(word) || personalWords.contains(word))
        return true;
    // A word of the list may open a sentence.
    const QString lowered = firstLetterLowered(word);
    if (lowered != word && (ignoredWords.contains(lowered) || personalWords.contains(lowered)))
        return true;
    const QChar::Script script = scriptOf(word);
    bool judged = false;
    for (const auto &dictionary : dictionaries) {
        if (!dictionary->covers(script))
            continue;
        // Set before encoding, so a word in a covered script that cannot be encoded counts as
        // unknown to this dictionary, not as unjudged.
        judged = true;
        const std::string encoded = dictionary->encode(word);
        if (!encoded.empty() && dictionary->hunspell->spell(encoded))
            return true;
    }
    return !judged;
}

// Although const, this changes the verdict cache, so calls from several threads would need a lock.
// Whatever alters the dictionaries or word lists must clear the cache.
bool SpellChecker::isCorrect(const QString &word) const
{
    if (dictionaries.empty() || word.size() > longestWord)
        return true;
    const auto cached = verdicts.constFind(word);
    if (cached != verdicts.constEnd())
        return *cached;
    if (verdicts.size() >= cachedVerdicts)
        verdicts.clear();
    const bool correct = isKnownWord(word);
    verdicts.insert(word, correct);
    return correct;
}

// Dictionaries are asked in order until max is reached: with max 7 and five suggestions from the
// first, the second adds at most two.
QStringList SpellChecker::suggestions(const QString &word, int max) const
{
    QStringList found;
    if (word.size() > longestWord)
        return found;
    for (const auto &dictionary : dictionaries) {
        const std::string encoded = dictionary->encode(word);
        if (encoded.empty())
            continue;
        for (const std::string &suggestion : dictionary->hunspell->suggest(encoded)) {
            // Decoded before comparing, since two dictionaries may write the same word in
            // different bytes.
            const QString decoded = dictionary->decoder.decode(QByteArray::fromStdString(suggestion));
            if (!found.contains(decoded))
                found << decoded;
            if (found.size() >= max)
                return found;
        }
    }
    return found;
}

// Everything old is dropped before reading, so a failed read leaves no words of the previous
// keeper. A keeper that fails must set a non-empty error: addToPersonalWords() knows of the
// failure by that alone.
void SpellChecker::readPersonalWords()
{
    wipeWordSet(&personalWords);
    personalReadError.clear();
    verdicts.clear();
    QStringList words;
    if (!keeper.read(&words, &personalReadError))
        return;
    for (const QString &word : std::as_const(words))
        personalWords.insert(word);
}

bool SpellChecker::addToPersonalWords(const QString &word, QString *error)
{
    // Writing the list anew after a failed read would drop the words in it.
    if (!personalReadError.isEmpty()) {
        *error = personalReadError;
        return false;
    }
    // A blank word or one with a line break is passed over and still gives true, so true does not
    // prove that the word was stored.
    if (word.trimmed().isEmpty() || word.contains(QLatin1Char('\n')))
        return true;
    QStringList words(personalWords.cbegin(), personalWords.cend());
    words << word;
    // Written before the set changes, so that after a failed write the word is not accepted as if
    // it had been kept.
    if (!keeper.write(words, error))
        return false;
    personalWords.insert(word);
    // Clears all verdicts, not just this word's, because its capitalised form may be cached as
    // wrong too.
    verdicts.clear();
    return true;
}

void SpellChecker::ignore(const QString &word)
{
    ignoredWords.insert(word);
    // The word was probably checked before it was ignored; its cached verdict would keep it marked
    // as wrong.
    verdicts.clear();
}
