// SPDX-License-Identifier: GPL-3.0-or-later
#include "dictionary_finder.h"
#include "spell_checker.h"
#include "test_dictionaries.h"
#include "word_finder.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

// Checks which words of a line are looked up, which of them count as misspelled, what is suggested
// for them and where the user's own words are kept. Before each test and each data row, init makes
// a new temporary folder with small dictionaries, and checkers are built on that folder and a path
// for the personal list. The helpers join the two halves of the work: checkableWords cuts a line
// into spans, and isCorrect judges the text of each. Tests of stored words end one checker and
// start another on the same paths, as a restart would. The recheck test uses no checker at all and
// lets "qq" mark the wrong words.
class TestSpellChecker : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void flagsMisspelledWordsOnly_data();
    void flagsMisspelledWordsOnly();
    void wordAtPosition_data();
    void wordAtPosition();
    void recheckAfterAChangeFindsWhatAFullCheckFinds_data();
    void recheckAfterAChangeFindsWhatAFullCheckFinds();
    void suggestsCorrections();
    void suggestionsComeFromEveryChosenLanguage();
    void addedWordsPersistAndServeEveryLanguage();
    void addedWordsAreUtf8OneALine();
    void addFailureNamesTheFile();
    void anotherKeeperTakesTheWords();
    void ignoredWordsLastTheSession();
    void findsDictionaries();
    void withoutDictionariesNothingIsFlagged();
    void languageForLocale_data();
    void languageForLocale();

private:
    // Uses dir, so it is valid only once init has run. The list lies one folder deeper than the
    // dictionaries, and adding the first word has to create that folder.
    QString personalPath() const { return dir->filePath(QStringLiteral("data/personal-words.txt")); }

    std::unique_ptr<QTemporaryDir> dir;
};

namespace {

// The words of line that checker underlines, in order.
QStringList flagged(const SpellChecker &checker, const QString &line)
{
    QStringList words;
    // Markers, dates, addresses and the like are dropped here, before the checker sees them, so an
    // empty result can come from either step.
    for (const WordSpan &span : checkableWords(line)) {
        const QString word = line.mid(span.start, span.length);
        if (!checker.isCorrect(word))
            words << word;
    }
    return words;
}

// Each word as "start:word", in order.
QStringList described(QStringView line, const QList<WordSpan> &spans)
{
    QStringList words;
    for (const WordSpan &span : spans)
        words << QStringLiteral("%1:%2").arg(span.start).arg(line.mid(span.start, span.length));
    // Sorted as text, so "14:dqq" comes before "6:bqqb". That does no harm, since both sides of a
    // comparison are sorted alike, and it evens out lists put together in different orders.
    words.sort();
    return words;
}

// Words with "qq" in them stand for misspelled ones.
QList<WordSpan> qqSpans(QStringView line, const QList<WordSpan> &spans)
{
    QList<WordSpan> wrong;
    for (const WordSpan &span : spans) {
        // Stands in for the dictionary lookup, so the recheck test depends on spans alone.
        if (line.mid(span.start, span.length).contains(u"qq"))
            wrong.append(span);
    }
    return wrong;
}

} // namespace

void TestSpellChecker::init()
{
    // Replacing the pointer deletes the folder of the test before, so words stored there cannot
    // change the verdicts of this one.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The dictionaries lie directly in dir, which is why checkers are given dir->path() as their
    // dictionary folder.
    QVERIFY(writeTestDictionaries(dir->path()));
}

void TestSpellChecker::flagsMisspelledWordsOnly_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");
    const QStringList en{QStringLiteral("en_US")};
    // German stands first, so the English words of the rows below pass only if the second language
    // is asked too.
    const QStringList both{QStringLiteral("de_DE"), QStringLiteral("en_US")};
    QTest::newRow("known words") << en << "hello world" << QStringList();
    QTest::newRow("misspelled word") << en << "helo world, today!" << QStringList{"helo"};
    QTest::newRow("word opening a sentence") << en << "Hello. Diary" << QStringList();
    QTest::newRow("date marker line") << en << "|||| Monday 2024-01-15" << QStringList();
    QTest::newRow("date marker with undone flag") << en << "|||| Monday 2024-01-15 ++++"
                                                  << QStringList();
    // "Mondy" would be flagged in plain text. It passes because a line that starts with the marker
    // is left out whole.
    QTest::newRow("misspelled marker weekday") << en << "|||| Mondy 2024-01-15" << QStringList();
    QTest::newRow("undone flag alone") << en << "++++" << QStringList();
    QTest::newRow("dates in the text") << en << "met on 2024-01-15 and 15.01.2024 and 1/15/24"
                                       << QStringList();
    // A token with a digit in it is passed over whole. Cutting it at the digit would leave pieces
    // such as "rd" of "3rd" to be looked up.
    QTest::newRow("numbers and times") << en << "paid 12,50 at 10:30 and 3rd 1e5 -7 x2"
                                       << QStringList();
    // The misspelled parts show that the whole address is skipped, even the last one, which has
    // neither scheme nor "www".
    QTest::newRow("URLs") << en << "see https://exampel.orgg/pathh and www.exampel.comm or exampel.orgg"
                          << QStringList();
    QTest::newRow("e-mail address") << en << "mail to someon@exampel.orgg" << QStringList();
    // A slash or an underscore marks the token as a name, so "shar" and "identifer" are not looked
    // up.
    QTest::newRow("path and identifier") << en << "see /usr/shar and some_identifer" << QStringList();
    QTest::newRow("accented words known") << en << "café naïve" << QStringList();
    // The lookup keeps accents apart, unlike the search in the diary: a wrong accent is as much a
    // mistake as a missing one.
    QTest::newRow("accent misplaced") << en << "cafè naive" << QStringList{"cafè", "naive"};
    // An apostrophe between letters belongs to the word, while quotes around a word do not.
    QTest::newRow("apostrophe inside a word") << en << "don't 'hello'" << QStringList();
    // The parts are judged one by one, so "well" passes and only "writen" is reported.
    QTest::newRow("hyphen divides") << en << "well-writen" << QStringList{"writen"};
    QTest::newRow("single letters") << en << "a b c" << QStringList();
    QTest::newRow("second language off") << en << "hello Tagebuch" << QStringList{"Tagebuch"};
    QTest::newRow("two languages at once") << both << "hello Tagebuch, Grüße und Straße"
                                           << QStringList();
    // A word is flagged only if none of the chosen languages knows it, and then once, not once per
    // language.
    QTest::newRow("unknown in both") << both << "Tagebuhc wrold" << QStringList{"Tagebuhc", "wrold"};
    // Letters that the chosen dictionaries do not use say nothing about spelling, so those words
    // pass while "wrold" beside them is still caught.
    QTest::newRow("scripts no dictionary writes") << en << "сегодня σήμερα 今日 hello wrold"
                                                  << QStringList{"wrold"};
    QTest::newRow("German alone") << QStringList{"de_DE"} << "heute hello"
                                  << QStringList{"hello"};
}

void TestSpellChecker::flagsMisspelledWordsOnly()
{
    QFETCH(QStringList, languages);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    SpellChecker checker({dir->path()}, personalPath());
    // setLanguages returns the languages it could take. Equality shows that every one was found,
    // without which an empty result would prove nothing.
    QCOMPARE(checker.setLanguages(languages), languages);
    QCOMPARE(flagged(checker, line), expected);
}

void TestSpellChecker::wordAtPosition_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::newRow("start of a word") << "hello wrold" << 6 << "wrold";
    QTest::newRow("inside a word") << "hello wrold" << 8 << "wrold";
    // "wrold" covers 6 to 10. Position 11, just behind the last letter, still belongs to it, as a
    // cursor stands there after the word is typed.
    QTest::newRow("end of a word") << "hello wrold" << 11 << "wrold";
    // Position 7 is in front of the bracket and the word starts at 8, so no word touches it.
    QTest::newRow("on punctuation") << "hello, (wrold)" << 7 << "";
    QTest::newRow("in a date") << "on 2024-01-15" << 5 << "";
    // "Monday" stands at this position, but words of a marker line are not checkable here either.
    QTest::newRow("in a marker line") << "|||| Monday 2024-01-15" << 7 << "";
}

void TestSpellChecker::wordAtPosition()
{
    QFETCH(QString, line);
    QFETCH(int, position);
    QFETCH(QString, expected);
    const WordSpan span = checkableWordAt(line, position);
    // Where there is no word, the span must cut out an empty text.
    QCOMPARE(line.mid(span.start, span.length), expected);
}

void TestSpellChecker::recheckAfterAChangeFindsWhatAFullCheckFinds_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Wrong words are aqq at 0, bqqb at 6, dqq at 14 and eqq at 19; b and cc are right.
    const QString line = QStringLiteral("aqq b bqqb cc dqq, eqq.");
    QTest::newRow("a letter typed inside a word") << line << "aqq b bqxqb cc dqq, eqq.";
    QTest::newRow("a letter typed into a right word") << line << "aqq bqq bqqb cc dqq, eqq.";
    QTest::newRow("a word taken back") << "aqq b bqqb cc dqq" << "aqq b bqqb cc d";
    // Two tokens become "bqqbcc", so the old verdict on "bqqb" no longer fits a whole word.
    QTest::newRow("the blank between two words taken out") << line << "aqq b bqqbcc dqq, eqq.";
    // Neither "bq" nor "qb" contains "qq", so the old verdict must go and not stick to one of the
    // halves.
    QTest::newRow("a blank splits a word") << line << "aqq b bq qb cc dqq, eqq.";
    // "dqq2" is no longer checkable, so its verdict must vanish although its first three letters
    // did not change.
    QTest::newRow("a digit makes the token a name") << line << "aqq b bqqb cc dqq2, eqq.";
    QTest::newRow("the digit taken back") << "aqq b bqqb cc dqq2, eqq." << line;
    QTest::newRow("an apostrophe joins") << "aqq don t qqx" << "aqq don't qqx";
    // Each later word moves by one, so bqqb, wrong at 6 before, has to come back at 7.
    QTest::newRow("typed at the start") << line << "xaqq b bqqb cc dqq, eqq.";
    QTest::newRow("typed at the end") << line << "aqq b bqqb cc dqq, eqq.qq";
    QTest::newRow("the same text again") << line << line;
    QTest::newRow("a paste over several words") << line << "aqq zzqq yy qqqq, eqq.";
    // The new q could be any one of the four in the row, so comparing from the front and from the
    // back meets in overlapping places.
    QTest::newRow("a repeated letter typed") << "aqq bqqqb c" << "aqq bqqqqb c";
    QTest::newRow("a line of another block") << line << "qqx yy zqqz";
    // One bar typed at the start makes the whole line a marker, so the verdict on "qqx" at the far
    // end must go as well.
    QTest::newRow("the line becomes a date marker")
            << "||| Monday 2024-01-15 qqx" << "|||| Monday 2024-01-15 qqx";
    // The other way round, "qqx" becomes checkable far from the change and must be found.
    QTest::newRow("a date marker becomes text")
            << "|||| Monday 2024-01-15 qqx" << "||| Monday 2024-01-15 qqx";
}

// Keeping the verdicts of the words a change did not touch gives the same
// words as checking the whole line again.
void TestSpellChecker::recheckAfterAChangeFindsWhatAFullCheckFinds()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Receives the wrong words that the change did not touch, at their places in the new text.
    QList<WordSpan> kept;
    // Only the wrong words of the old text are handed over. A word that is neither in kept nor in
    // the returned list counts as right.
    const QList<WordSpan> recheck =
            wordsToRecheck(before, qqSpans(before, checkableWords(before)), after, &kept);
    const QList<WordSpan> wrong = kept + qqSpans(after, recheck);
    // A word both kept and checked again would be listed twice on the left, so this also shows
    // that the two lists do not overlap.
    QCOMPARE(described(after, wrong), described(after, qqSpans(after, checkableWords(after))));
}

void TestSpellChecker::suggestsCorrections()
{
    SpellChecker checker({dir->path()}, personalPath());
    checker.setLanguages({QStringLiteral("en_US")});
    const QStringList suggestions = checker.suggestions(QStringLiteral("wrold"));
    QVERIFY2(suggestions.contains(QStringLiteral("world")), qPrintable(suggestions.join(',')));
    // Seven is the most that is offered when the caller names no limit; the next line gives a
    // limit of one.
    QVERIFY(suggestions.size() <= 7);
    QCOMPARE(checker.suggestions(QStringLiteral("wrold"), 1).size(), 1);
    // A missing accent is a mistake to the checker, so the accented spelling has to be among its
    // corrections.
    const QStringList accented = checker.suggestions(QStringLiteral("cafe"));
    QVERIFY2(accented.contains(QStringLiteral("café")), qPrintable(accented.join(',')));
}

void TestSpellChecker::suggestionsComeFromEveryChosenLanguage()
{
    SpellChecker checker({dir->path()}, personalPath());
    checker.setLanguages({QStringLiteral("en_US"), QStringLiteral("de_DE")});
    // The correction exists only in German, which is chosen second, so English suggestions must
    // not crowd it out.
    const QStringList suggestions = checker.suggestions(QStringLiteral("Strase"));
    QVERIFY2(suggestions.contains(QStringLiteral("Straße")), qPrintable(suggestions.join(',')));
}

void TestSpellChecker::addedWordsPersistAndServeEveryLanguage()
{
    const QString word = QStringLiteral("Quillorë");
    {
        SpellChecker checker({dir->path()}, personalPath());
        checker.setLanguages({QStringLiteral("en_US")});
        // The word must be unknown at first, or its later acceptance would say nothing about the
        // list.
        QVERIFY(!checker.isCorrect(word));
        QString error;
        QVERIFY2(checker.addToPersonalWords(word, &error), qPrintable(error));
        QVERIFY(checker.isCorrect(word));
    }
    // Has only the file to go by. It also checks another language, as the list does not belong to
    // the one in which the word was added.
    SpellChecker restarted({dir->path()}, personalPath());
    restarted.setLanguages({QStringLiteral("de_DE")});
    QVERIFY(restarted.isCorrect(word));
    // Personal words keep their accents too; the plain spelling stays wrong.
    QVERIFY(!restarted.isCorrect(QStringLiteral("Quillore")));
}

void TestSpellChecker::addedWordsAreUtf8OneALine()
{
    // A blank line and stray blanks, as editing by hand may leave them. Reading has to drop both.
    QVERIFY(writeBytes(dir->filePath(QStringLiteral("words.txt")), "zebra\n\n  Øresund \n"));
    SpellChecker checker({dir->path()}, dir->filePath(QStringLiteral("words.txt")));
    checker.setLanguages({QStringLiteral("en_US")});
    QVERIFY(checker.isCorrect(QStringLiteral("Øresund")));
    QString error;
    QVERIFY2(checker.addToPersonalWords(QStringLiteral("ångström"), &error), qPrintable(error));
    // Adding writes the whole list again, one trimmed word a line, so the blank line is gone
    // afterwards.
    QCOMPARE(readBytes(dir->filePath(QStringLiteral("words.txt"))),
             QString("zebra\nØresund\nångström\n").toUtf8());
}

void TestSpellChecker::addFailureNamesTheFile()
{
    // A file stands where the folder of the list belongs.
    QVERIFY(writeBytes(dir->filePath(QStringLiteral("data")), "not a folder"));
    SpellChecker checker({dir->path()}, personalPath());
    checker.setLanguages({QStringLiteral("en_US")});
    QString error;
    // The word cannot be stored, so the call must report failure, and its message has to name the
    // list for the user.
    QVERIFY(!checker.addToPersonalWords(QStringLiteral("zebra"), &error));
    QVERIFY2(error.contains(QStringLiteral("personal-words.txt")), qPrintable(error));
}

// An encrypted diary keeps its own list: while its keeper is chosen, the
// user's file is neither read nor written, and a list that could not be
// read is not written over.
void TestSpellChecker::anotherKeeperTakesTheWords()
{
    QVERIFY(writeBytes(dir->filePath(QStringLiteral("words.txt")), "zebra\n"));
    SpellChecker checker({dir->path()}, dir->filePath(QStringLiteral("words.txt")));
    checker.setLanguages({QStringLiteral("en_US")});
    QVERIFY(checker.isCorrect(QStringLiteral("zebra")));
    // Plays the part of the store inside the diary: the first function reads it, the second
    // replaces it and counts the writes.
    QStringList kept{QStringLiteral("Geheim")};
    int writes = 0;
    checker.keepPersonalWordsWith({[&](QStringList *words, QString *) {
                                       *words = kept;
                                       return true;
                                   },
                                   [&](const QStringList &words, QString *) {
                                       kept = words;
                                       ++writes;
                                       return true;
                                   }});
    QVERIFY(checker.isCorrect(QStringLiteral("Geheim")));
    // Changing the keeper replaces the words in use. Those of the file must not linger beside the
    // new ones.
    QVERIFY(!checker.isCorrect(QStringLiteral("zebra")));
    QString error;
    QVERIFY(checker.addToPersonalWords(QStringLiteral("Neu"), &error));
    kept.sort();
    // The writer receives the complete list, old word and new. The order is left open, hence the
    // sort before.
    QCOMPARE(kept, (QStringList{"Geheim", "Neu"}));
    QCOMPARE(readBytes(dir->filePath(QStringLiteral("words.txt"))), QByteArray("zebra\n"));

    checker.keepPersonalWordsWith({[](QStringList *, QString *why) {
                                       *why = QStringLiteral("Could not read \"list\": damaged");
                                       return false;
                                   },
                                   [&](const QStringList &, QString *) {
                                       ++writes;
                                       return true;
                                   }});
    // The list read earlier is dropped when the new keeper cannot deliver one, so "Neu" is unknown
    // again.
    QVERIFY(!checker.isCorrect(QStringLiteral("Neu")));
    QVERIFY(!checker.addToPersonalWords(QStringLiteral("Mehr"), &error));
    QCOMPARE(error, QStringLiteral("Could not read \"list\": damaged"));
    // Still the single write made for "Neu". Writing after a failed read would replace a list
    // nobody has seen with one that holds only "Mehr".
    QCOMPARE(writes, 1);

    checker.keepPersonalWordsInFile();
    // The file is read again on the way back, and the diary's word does not come along.
    QVERIFY(checker.isCorrect(QStringLiteral("zebra")));
    QVERIFY(!checker.isCorrect(QStringLiteral("Geheim")));
}

void TestSpellChecker::ignoredWordsLastTheSession()
{
    {
        SpellChecker checker({dir->path()}, personalPath());
        checker.setLanguages({QStringLiteral("en_US")});
        QVERIFY(!checker.isCorrect(QStringLiteral("wrold")));
        checker.ignore(QStringLiteral("wrold"));
        QVERIFY(checker.isCorrect(QStringLiteral("wrold")));
        // Choosing other languages must not clear the ignored words.
        checker.setLanguages({QStringLiteral("en_US"), QStringLiteral("de_DE")});
        QVERIFY(checker.isCorrect(QStringLiteral("wrold")));
    }
    SpellChecker restarted({dir->path()}, personalPath());
    restarted.setLanguages({QStringLiteral("en_US")});
    QVERIFY(!restarted.isCorrect(QStringLiteral("wrold")));
    // Ignoring stores nothing, not even an empty list.
    QVERIFY(!QFile::exists(personalPath()));
}

void TestSpellChecker::findsDictionaries()
{
    QTemporaryDir second;
    // The same language as in dir, to show which folder is preferred; fr_FR exists only here.
    QVERIFY(writeDictionary(second.path(), QStringLiteral("en_US"), {QStringLiteral("zebra")}));
    QVERIFY(writeDictionary(second.path(), QStringLiteral("fr_FR"), {QStringLiteral("bonjour")}));
    // An affix file without its word list is no dictionary.
    QVERIFY(writeBytes(second.filePath(QStringLiteral("nl_NL.aff")), "SET UTF-8\n"));
    // The order of the folders decides between equals, and a folder that does not exist is passed
    // over without an error.
    const QList<InstalledDictionary> found =
            findDictionaries({dir->path(), second.path(), dir->filePath(QStringLiteral("missing"))});
    QStringList languages;
    for (const InstalledDictionary &dictionary : found)
        languages << dictionary.language;
    // Sorted by language, with en_US listed once although two folders have it.
    QCOMPARE(languages, (QStringList{"de_DE", "en_US", "fr_FR"}));
    // The first folder's en_US wins.
    QCOMPARE(found.at(1).wordsPath, dir->filePath(QStringLiteral("en_US.dic")));

    // Folders are separated by colons. They are given in the other order here to show that the
    // variable's order is kept.
    qputenv("QUILLORY_DICTIONARY_PATH", QFile::encodeName(second.path() + ":" + dir->path()));
    QCOMPARE(standardDictionaryFolders(), (QStringList{second.path(), dir->path()}));
    // The variable replaces the usual folders, so it has to go before they can be checked, and it
    // would otherwise stay set for later tests in this process.
    qunsetenv("QUILLORY_DICTIONARY_PATH");
    QVERIFY(standardDictionaryFolders().contains(QStringLiteral("/usr/share/hunspell")));
}

void TestSpellChecker::withoutDictionariesNothingIsFlagged()
{
    QTemporaryDir empty;
    SpellChecker checker({empty.path()}, personalPath());
    QVERIFY(checker.installedLanguages().isEmpty());
    QCOMPARE(checker.setLanguages({QStringLiteral("en_US")}), QStringList());
    // With no language chosen there is nothing to judge by, so words count as correct instead of
    // all being underlined.
    QVERIFY(checker.isCorrect(QStringLiteral("wrold")));
    QVERIFY(checker.suggestions(QStringLiteral("wrold")).isEmpty());
}

void TestSpellChecker::languageForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // An exact match wins, although de_AT stands earlier in the installed list.
    QTest::newRow("same language and country") << "de_DE" << "de_DE";
    // There is no de_CH, so the first entry with the same language is taken. In the same way en_AU
    // gets en_GB and not en_US.
    QTest::newRow("same language, other country") << "de_CH" << "de_AT";
    QTest::newRow("first of the language") << "en_AU" << "en_GB";
    QTest::newRow("no dictionary") << "fr_FR" << "";
    QTest::newRow("C locale") << "C" << "";
}

void TestSpellChecker::languageForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    const QStringList installed{"de_AT", "de_DE", "en_GB", "en_US"};
    // The leading "::" is needed: inside the class the plain name means this test slot, which
    // hides the function under test.
    QCOMPARE(::languageForLocale(installed, QLocale(locale)), expected);
}

// No windows are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSpellChecker)
#include "tst_spell_checker.moc"
