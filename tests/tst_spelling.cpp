// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "spelling_highlighter.h"
#include "spelling_menu.h"
#include "test_dictionaries.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QImage>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

// Drives the diary window's spelling check end to end: a test writes diary text and stored
// settings, opens a MainWindow, and compares the words its highlighter reports with the ones
// expected. Settings, dictionary folder and diary file must be in place before the window is
// built. Marks arrive after the event loop has run, so tests poll for them, and wait a little
// before claiming that nothing changed. Fresh dictionaries are made before a test and settings are
// wiped after it, so no test sees the choices of another. The last test compares screen pictures,
// because the marks are painted and leave no trace in the document.
class TestSpelling : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void underlinesMisspelledWordsOnly();
    void switchingOnLeavesTextUnchanged();
    void switchingOffRemovesUnderlines();
    void typedWordIsUnderlined();
    void suggestionReplacesWordAsOneStep();
    void addToDictionaryPersistsAcrossRestart();
    void ignoreLastsTheSession();
    void wordJustTypedLosesItsUnderline_data();
    void wordJustTypedLosesItsUnderline();
    void noCorrectionsOnCorrectWord();
    void languagesAreChosenAndKept();
    void onByDefaultForTheUsersLanguage_data();
    void onByDefaultForTheUsersLanguage();
    void noDictionaryDisablesTheEntry();
    void rawViewUnderlinesWhatIsScrolledTo();
    void marksLeaveFormatsAlone_data();
    void marksLeaveFormatsAlone();
    void underlineIsDrawnUnderTheWord_data();
    void underlineIsDrawnUnderTheWord();

private:
    // Owns the folder the test dictionaries are written to. init() replaces it for the next test
    // or data row, which deletes the previous folder from disk.
    std::unique_ptr<QTemporaryDir> dictionaries;
};

namespace {

// The words of the text box that are marked as misspelled, in order.
QStringList underlinedWords(const QTextEdit *edit)
{
    // Searches the box's descendants, so the highlighter has to stay a child, direct or not, of
    // the text box.
    const auto *highlighter = edit->findChild<SpellingHighlighter *>();
    // A made-up word instead of an empty list: otherwise a missing highlighter would pass the
    // tests that expect no underlines.
    if (!highlighter)
        return {QStringLiteral("<no spelling highlighter>")};
    QStringList words;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        // The result covers what the highlighter has judged so far, so a block still waiting for
        // its check adds nothing. Spans count from the start of their block, and a word marked
        // twice is listed twice.
        for (const WordSpan &span : highlighter->misspelledIn(block))
            words << block.text().mid(span.start, span.length);
    }
    return words;
}

// Null when the window has no spelling menu; callers use the result unchecked.
SpellingMenu *spellingOf(const MainWindow &window)
{
    return window.findChild<SpellingMenu *>();
}

// Has to run before the MainWindow under test is built, as the window takes its starting state
// from here. The QSettings object goes out of scope on return, which hands the values over to the
// next reader.
void storeSpelling(bool on, const QStringList &languages)
{
    QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    settings.setValue(QStringLiteral("spelling"), on);
    settings.setValue(QStringLiteral("spellingLanguages"), languages);
}

// The words accepted with "Add to Dictionary" end up in this file. init() and cleanup() delete it,
// and its absence proves that ignored words are not saved.
QString personalWordsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/personal-words.txt");
}

// Where in the viewport the word at character index of the text stands.
QPoint pointAt(const QTextEdit *edit, int index)
{
    // A cursor stands between two characters, so the point lies on the left edge of the character
    // at index, at half the line's height.
    QTextCursor cursor(edit->document());
    cursor.setPosition(index);
    return edit->cursorRect(cursor).center();
}

// The entries the context menu shows for a right click on the word that
// starts at index, in order, up to the standard entries (separators left out).
QStringList correctionsAt(MainWindow &window, int index, std::unique_ptr<QMenu> *keep = nullptr)
{
    // One past the start puts the click inside the word and not on its border with the space
    // before. In "hello wrold" index 6 gives position 7, between "w" and "r".
    std::unique_ptr<QMenu> menu(
            spellingOf(window)->createContextMenu(pointAt(window.textBox(), index + 1)));
    QStringList texts;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
        // "Ignore" closes the spelling entries. On a word without corrections it is missing, and
        // the list then runs on through the rest of the menu.
        if (action->text() == QStringLiteral("Ignore"))
            break;
    }
    // The actions die with their menu, so a caller that wants to trigger one must take the menu
    // over. A menu already held in keep is deleted by the assignment.
    if (keep)
        *keep = std::move(menu);
    return texts;
}

// Compares the full text, including any "&" that marks a shortcut letter, and returns the first
// match or null.
QAction *entryOf(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The fixed size matters: it decides which lines are in view, where long words wrap, and whether
// there is anything to scroll. Waiting for exposure ensures there is a painted window to look at.
void showDay(MainWindow &window)
{
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
}

} // namespace

// Runs once, ahead of the first init(). The default locale is pinned because the window derives
// its default languages from it, and the results would otherwise depend on the machine.
void TestSpelling::initTestCase()
{
    isolateSettings();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

// Runs before each test function and again for each data row. The variable is set here, ahead of
// any window, so that spelling finds the test dictionaries and not those installed on the system.
void TestSpelling::init()
{
    dictionaries = std::make_unique<QTemporaryDir>();
    QVERIFY(writeTestDictionaries(dictionaries->path()));
    qputenv("QUILLORY_DICTIONARY_PATH", QFile::encodeName(dictionaries->path()));
    // A run that was cut short may have left accepted words behind, and a word such as "wrold" in
    // there would no longer be underlined.
    QFile::remove(personalWordsPath());
}

// Qt Test calls this after a failed test as well, so what has to be undone for the next test
// belongs here and not at the end of a test body.
void TestSpelling::cleanup()
{
    qunsetenv("QUILLORY_DICTIONARY_PATH");
    QFile::remove(personalWordsPath());
    clearSettings();
}

void TestSpelling::underlinesMisspelledWordsOnly()
{
    DiaryFixture diary;
    // The date, the number, the web address and the mail address must be passed over although
    // their parts are in no dictionary. "cafè" differs from the correct "café" by its accent
    // alone, and "Tagebuch" is a word only German knows.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14, "yesterday", M15 + " ++++", "hello wrold on 2024-01-15",
                                  "see www.exampel.comm and mial to someon@exampel.orgg",
                                  "café cafè 42 Tagebuch", M16})));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"wrold", "mial", "cafè", "Tagebuch"}));
    // Marking words must not make the day count as edited.
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestSpelling::switchingOnLeavesTextUnchanged()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello wrold", "diary"})));
    // Starting with spelling off lets the text load first, so the spy below sees just what
    // switching on does.
    storeSpelling(false, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    QCOMPARE(underlinedWords(window.textBox()), QStringList());
    const QString before = window.textBox()->toPlainText();
    QSignalSpy changes(window.textBox(), &QTextEdit::textChanged);
    QAction *toggle = findAction(window, "&Check spelling");
    QVERIFY(toggle);
    toggle->trigger();
    QVERIFY(spellingOf(window)->isOn());
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
    // Scrolling and relayouts run the deferred checks too.
    window.resize(600, 400);
    // Gives the deferred checks time to run; a text change they caused would otherwise come after
    // the count was compared.
    QTest::qWait(20);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(window.textBox()->toPlainText(), before);
    QCOMPARE(unsavedMarkerOf(window), QString());
    // Marks must stay out of the undo history, or the user's first undo would take back an
    // underline instead of an edit.
    QVERIFY(!window.textBox()->document()->isUndoAvailable());
}

void TestSpelling::switchingOffRemovesUnderlines()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello wrold"})));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
    QSignalSpy changes(window.textBox(), &QTextEdit::textChanged);
    findAction(window, "&Check spelling")->trigger();
    // Compared at once, without polling: the marks have to be gone by the time the action returns.
    QCOMPARE(underlinedWords(window.textBox()), QStringList());
    QCOMPARE(changes.count(), 0);
    // Reads through a new QSettings object to show that the choice was stored when the action ran,
    // with the window still open.
    QCOMPARE(QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"))
                     .value(QStringLiteral("spelling")).toBool(),
             false);
    // A day shown while off gets no underlines either.
    chooseDate(window, QDate(2024, 1, 16));
    typeInto(window, "wrold ");
    QCOMPARE(underlinedWords(window.textBox()), QStringList());
}

void TestSpelling::typedWordIsUnderlined()
{
    DiaryFixture diary;
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    // Covers two blocks and a word at the very end: "teh" has no space or line break after it and
    // is marked all the same.
    typeInto(window, "hello wrold\ndiary teh");
    QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"wrold", "teh"}));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
}

void TestSpelling::suggestionReplacesWordAsOneStep()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello wrold today"})));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
    std::unique_ptr<QMenu> menu;
    // "hello " takes six characters, so "wrold" starts at index 6.
    const QStringList entries = correctionsAt(window, 6, &menu);
    QVERIFY2(entries.contains("world"), qPrintable(entries.join('|')));
    // At most seven suggestions, plus the two fixed entries checked next.
    QVERIFY(entries.size() <= 7 + 2);
    QCOMPARE(entries.mid(entries.size() - 2), (QStringList{"Add to Dictionary", "Ignore"}));
    // The text box's own entries follow.
    const std::unique_ptr<QMenu> standard(window.textBox()->createStandardContextMenu());
    // Takes the first entry of a freshly made standard menu as the sample, so the test does not
    // depend on its wording.
    QVERIFY(entryOf(menu.get(), standard->actions().first()->text()));

    entryOf(menu.get(), "world")->trigger();
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("hello world today\n"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList());
    // A single undo must bring back the whole old word. Were the replacement recorded as a removal
    // and an insertion, the first undo would stop halfway, with neither word in the text. Being
    // back at the loaded text, the day also counts as saved again.
    window.textBox()->undo();
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("hello wrold today\n"));
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestSpelling::addToDictionaryPersistsAcrossRestart()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello Quillorë wrold"})));
    storeSpelling(true, {"en_US"});
    {
        // The inner scope destroys the first window before the file is read and the second window
        // opens, as a real restart would.
        MainWindow window(diary.start, diary.clock);
        showDay(window);
        QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"Quillorë", "wrold"}));
        std::unique_ptr<QMenu> menu;
        correctionsAt(window, 6, &menu);
        entryOf(menu.get(), "Add to Dictionary")->trigger();
        QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
        QCOMPARE(unsavedMarkerOf(window), QString());
    }
    // The format is pinned byte by byte: UTF-8, one word to a line, with a line break after the
    // last one too.
    QCOMPARE(readBytes(personalWordsPath()), QString("Quillorë\n").toUtf8());
    // Words the user adds serve every language.
    storeSpelling(true, {"de_DE"});
    MainWindow restarted(diary.start, diary.clock);
    showDay(restarted);
    // Seeing "wrold" marked proves that the German check has run. Without this step the next line
    // would pass merely because nothing had been judged yet.
    QTRY_VERIFY(underlinedWords(restarted.textBox()).contains("wrold"));
    QVERIFY(!underlinedWords(restarted.textBox()).contains("Quillorë"));
}

void TestSpelling::ignoreLastsTheSession()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14, "wrold again", M15, "hello wrold"})));
    storeSpelling(true, {"en_US"});
    {
        MainWindow window(diary.start, diary.clock);
        showDay(window);
        QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
        std::unique_ptr<QMenu> menu;
        // Index 6 is "wrold" again, after "hello ".
        correctionsAt(window, 6, &menu);
        entryOf(menu.get(), "Ignore")->trigger();
        QTRY_COMPARE(underlinedWords(window.textBox()), QStringList());
        // Other days of the session leave the word alone too.
        chooseDate(window, QDate(2024, 1, 14));
        QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("wrold again\n"));
        // An empty list is also what an unchecked day gives, so the check gets time to run before
        // the comparison.
        QTest::qWait(20);
        QCOMPARE(underlinedWords(window.textBox()), QStringList());
    }
    // Ignored words live in memory; init() removed the file, so if it exists now this session
    // wrote it.
    QVERIFY(!QFile::exists(personalWordsPath()));
    MainWindow restarted(diary.start, diary.clock);
    showDay(restarted);
    // The same word is marked again in a new window, which shows that ignoring it ended with the
    // old one.
    QTRY_COMPARE(underlinedWords(restarted.textBox()), QStringList{"wrold"});
}

// The row value is the exact text of the menu entry to trigger.
void TestSpelling::wordJustTypedLosesItsUnderline_data()
{
    QTest::addColumn<QString>("entry");
    QTest::newRow("ignored") << "Ignore";
    QTest::newRow("added to the dictionary") << "Add to Dictionary";
}

// The line typed last is the one whose verdicts the underlining keeps for
// the next keystroke: a word the user then accepts is judged again all the same.
void TestSpelling::wordJustTypedLosesItsUnderline()
{
    QFETCH(QString, entry);
    DiaryFixture diary;
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    // "wrold" sits in the middle of the line being typed, so its verdict is an earlier one that
    // accepting the word has to discard.
    typeInto(window, "hello wrold today");
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
    std::unique_ptr<QMenu> menu;
    correctionsAt(window, 6, &menu);
    QAction *action = entryOf(menu.get(), entry);
    QVERIFY(action);
    action->trigger();
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList());
    // Typing on in the same line has it judged once more: the new mistake appears and the accepted
    // word must not come back.
    typeInto(window, " teh");
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"teh"});
}

void TestSpelling::noCorrectionsOnCorrectWord()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello wrold 2024-01-15"})));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    // Waits until checking works, so that the missing entries below are due to the words clicked
    // and not to a dictionary still loading.
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
    std::unique_ptr<QMenu> menu;
    correctionsAt(window, 0, &menu);
    QVERIFY(!entryOf(menu.get(), "Add to Dictionary"));
    // The date starts at index 12, after "hello wrold ", so this click lands within "2024". It
    // gets no corrections, just as it gets no underline.
    correctionsAt(window, 13, &menu);
    QVERIFY(!entryOf(menu.get(), "Add to Dictionary"));
}

void TestSpelling::languagesAreChosenAndKept()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello Tagebuch wrold"})));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"Tagebuch", "wrold"}));
    QAction *german = findAction(window, "German (Germany) - de_DE");
    QAction *english = findAction(window, "English (United States) - en_US");
    QVERIFY(german && english);
    QVERIFY(english->isChecked());
    QVERIFY(!german->isChecked());
    // Adds German to English. A word is right if one of the chosen languages knows it, so
    // "Tagebuch" loses its mark while "wrold", unknown to both, keeps it.
    german->trigger();
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
    // Unchecks English, which leaves German alone: now "hello" is the foreign word.
    english->trigger();
    QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"hello", "wrold"}));
    QCOMPARE(QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"))
                     .value(QStringLiteral("spellingLanguages")).toStringList(),
             QStringList{"de_DE"});
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestSpelling::onByDefaultForTheUsersLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("languages");
    QTest::newRow("dictionary of the locale") << "de_DE" << true << QStringList{"de_DE"};
    // There is no Austrian dictionary, so another one of the same language stands in: de_AT ends
    // up with de_DE.
    QTest::newRow("dictionary of the language") << "de_AT" << true << QStringList{"de_DE"};
    QTest::newRow("no dictionary of the locale") << "fr_FR" << false << QStringList();
}

void TestSpelling::onByDefaultForTheUsersLanguage()
{
    QFETCH(QString, locale);
    QFETCH(bool, on);
    QFETCH(QStringList, languages);
    // Nothing is stored in the settings here, so the window must derive its state from the locale,
    // which therefore has to be set before the window is built.
    QLocale::setDefault(QLocale(locale));
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(spellingOf(window)->isOn(), on);
    QCOMPARE(spellingOf(window)->chosenLanguages(), languages);
    QAction *toggle = findAction(window, "&Check spelling");
    QVERIFY(toggle);
    QCOMPARE(toggle->isChecked(), on);
    if (!on) {
        // Switched on by hand, it checks in the first installed language.
        toggle->trigger();
        QCOMPARE(spellingOf(window)->chosenLanguages(), QStringList{"de_DE"});
    }
    // Puts back the locale that initTestCase() set once for the whole run.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

void TestSpelling::noDictionaryDisablesTheEntry()
{
    // Replaces the folder init() prepared with one that holds no dictionaries. Declared ahead of
    // the window, it outlives it; cleanup() unsets the variable.
    QTemporaryDir empty;
    qputenv("QUILLORY_DICTIONARY_PATH", QFile::encodeName(empty.path()));
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello wrold"})));
    // Spelling is stored as on, so the test shows that a missing dictionary overrides the setting.
    storeSpelling(true, {"en_US"});
    // Set up before the window, so that a message box raised during start-up would be noticed as
    // well.
    ModalAnswerer answerer;
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    QAction *entry = findAction(window, "Spelling (no dictionary installed)");
    QVERIFY(entry);
    QVERIFY(!entry->isEnabled());
    QVERIFY(!findAction(window, "&Check spelling"));
    QVERIFY(!spellingOf(window)->isOn());
    // Time for a late message or a late check to turn up before both are ruled out.
    QTest::qWait(50);
    QCOMPARE(answerer.texts, QStringList());
    QCOMPARE(underlinedWords(window.textBox()), QStringList());
    // The entry is still there when the menus are built again.
    findAction(window, "&Jumble")->trigger();
    QVERIFY(findAction(window, "Spelling (no dictionary installed)"));
}

void TestSpelling::rawViewUnderlinesWhatIsScrolledTo()
{
    DiaryFixture diary;
    // One "wrold" at the very top and one just above the day's marker, with 3000 correct lines
    // between them, so the two cannot be in view together.
    QStringList year{M14, "wrold first"};
    for (int i = 0; i < 3000; ++i)
        year << QStringLiteral("hello world today");
    year << "wrold today" << M15 << "diary" << M16;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines(year)));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    window.toggleRawView();
    QVERIFY(window.state().showRawDBFlag);
    // Raw view opens with the day's marker at the bottom: the lines at the
    // top are left for when they are scrolled to.
    QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
    QTest::qWait(20);
    const auto *highlighter = window.textBox()->findChild<SpellingHighlighter *>();
    QVERIFY(highlighter);
    // The first block is the marker line of the 14th and the next one is "wrold first". It must
    // still be unjudged, since checking the whole year at once is what this view avoids.
    QCOMPARE(highlighter->misspelledIn(window.textBox()->document()->firstBlock().next()).size(), 0);
    // A new cursor stands at position 0, so making it the box's cursor scrolls to the top.
    QTextCursor start(window.textBox()->document());
    window.textBox()->setTextCursor(start);
    window.textBox()->ensureCursorVisible();
    QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"wrold", "wrold"}));
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestSpelling::marksLeaveFormatsAlone_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("day shown") << "shown";
    QTest::newRow("words typed") << "typed";
    QTest::newRow("raw view") << "raw";
}

// Underlines kept as character formats made Qt shape each line in pieces:
// the marks live beside the text, and the text's formats stay plain.
void TestSpelling::marksLeaveFormatsAlone()
{
    QFETCH(QString, how);
    DiaryFixture diary;
    const QString text = QStringLiteral("hello wrold and teh diary");
    // The "typed" row starts from an empty day and enters the text by keyboard; the other two load
    // it from the file.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M15, how == "typed" ? QString() : text, M16})));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    showDay(window);
    if (how == "typed")
        typeInto(window, text);
    if (how == "raw")
        window.toggleRawView();
    QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"wrold", "teh"}));
    const QTextDocument *document = window.textBox()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // Formats can hide in two places. A layout's extra ranges are where QSyntaxHighlighter
        // puts its own, and the fragments below carry the formats stored in the document itself.
        QCOMPARE(block.layout()->formats().size(), 0);
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            QCOMPARE(format.underlineStyle(), QTextCharFormat::NoUnderline);
            QVERIFY(!format.hasProperty(QTextFormat::TextUnderlineColor));
        }
    }
    // Typing is the one thing that may be undone: loaded days must show no undo step and no
    // unsaved marker.
    QCOMPARE(document->isUndoAvailable(), how == "typed");
    QCOMPARE(unsavedMarkerOf(window), how == "typed" ? QStringLiteral("*") : QString());
}

namespace {

// A pixel the red wave accounts for: far redder than the text and background.
bool isReddish(QRgb pixel)
{
    // Grey has equal channels and gives 0, pure red gives 255. A blended edge pixel of 255, 180,
    // 180 still counts with 75, while 255, 200, 200 does not with 55.
    return qRed(pixel) - qMax(qGreen(pixel), qBlue(pixel)) > 60;
}

// The strip below each line part of the characters from..to where an
// underline belongs, in viewport coordinates: from the middle of the line
// to just under it, as wide as the characters.
QList<QRect> underlineStrips(const QTextEdit *edit, int from, int to)
{
    // The default font is enough to measure with, because the text carries no character formats of
    // its own.
    const QFontMetrics metrics(edit->document()->defaultFont());
    QList<QRect> strips;
    for (int position = from; position < to; ++position) {
        QTextCursor cursor(edit->document());
        cursor.setPosition(position);
        const QRect at = edit->cursorRect(cursor);
        // Measured from the character's own width, not from the next cursor position, which may
        // already be on the following line when the word wraps.
        const int right = at.left() + metrics.horizontalAdvance(edit->document()->characterAt(position));
        // Same height means same line, so the strip grows to the right; a new height starts
        // another strip. A word wrapped once thus gives two strips.
        if (!strips.isEmpty() && strips.last().top() == at.center().y())
            strips.last().setRight(right);
        else
            strips << QRect(QPoint(at.left(), at.center().y()), QPoint(right, at.bottom() + 4));
    }
    return strips;
}

// What the text box shows on screen (the offscreen platform keeps the
// window's painted picture): a repaint that was due and did not come shows.
QImage shownViewport(const QTextEdit *edit)
{
    const QWidget *viewport = edit->viewport();
    const QWidget *window = viewport->window();
    // The grab takes window coordinates, while the strips are in viewport coordinates; cutting out
    // just the viewport makes the two match.
    const QRect rect(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
    return window->screen()
            ->grabWindow(window->winId(), rect.x(), rect.y(), rect.width(), rect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
}

// Which strips lack the wave: nearly every column under the characters
// should hold a red pixel. Empty when none does.
QString unmarkedStrips(const QImage &shown, const QList<QRect> &strips)
{
    QStringList unmarked;
    for (const QRect &strip : strips) {
        // Pixels outside the picture cannot be read, and a word out of view proves nothing, so
        // such a strip is reported as a failure.
        if (!shown.rect().contains(strip)) {
            unmarked << QStringLiteral("%1,%2 off screen").arg(strip.x()).arg(strip.y());
            continue;
        }
        int marked = 0;
        // Leaves out the first and last column, where the wave may not reach, so width - 2 columns
        // are looked at. One red pixel is enough for a column, hence the break.
        for (int x = strip.left() + 1; x < strip.right(); ++x) {
            for (int y = strip.top(); y <= strip.bottom(); ++y) {
                if (isReddish(shown.pixel(x, y))) {
                    ++marked;
                    break;
                }
            }
        }
        // Nine columns in ten must be red. A strip 42 wide has 40 columns to check and needs 36;
        // with 35 it is reported.
        if (marked < (strip.width() - 2) * 9 / 10)
            unmarked << QStringLiteral("%1,%2: %3 of %4 columns")
                                .arg(strip.x()).arg(strip.y()).arg(marked).arg(strip.width() - 2);
    }
    return unmarked.join(QStringLiteral("; "));
}

// Scans row by row from the top and returns an empty string when no red is left. As the position
// is in the text, a failed comparison says where the leftover is.
QString firstReddish(const QImage &shown)
{
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (isReddish(shown.pixel(x, y)))
                return QStringLiteral("red at %1,%2").arg(x).arg(y);
        }
    }
    return QString();
}

} // namespace

// The view column is read by its wording: a name starting with "raw" switches to raw view, and one
// ending in "at the end" scrolls down. lineParts is the number of lines the word covers.
void TestSpelling::underlineIsDrawnUnderTheWord_data()
{
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QString>("misspelled");
    QTest::addColumn<int>("lineParts");
    QTest::addColumn<QString>("view");
    const QString hello = QStringLiteral("hello world today");
    QTest::newRow("first line") << QStringList{hello, "well wrold again"} << "wrold" << 1 << "day";
    // Eighty lines do not fit into the window, so the mistake at the end is out of view until
    // scrolled to.
    QStringList longDay(80, hello);
    longDay << "written todya";
    QTest::newRow("line scrolled to") << longDay << "todya" << 1 << "day at the end";
    // 18 times 5 makes 90 characters, wider than one line of the box. A word that fitted would
    // move to the next line whole and never be split.
    const QString longWord = QStringLiteral("wrold").repeated(18);
    QTest::newRow("word wrapped across lines")
            << QStringList{"hello " + longWord + " today"} << longWord << 2 << "day";
    // Too long to be checked at once: the lines are checked when shown.
    QStringList longYear(400, hello);
    longYear << "written todya";
    QTest::newRow("raw view scrolled to") << longYear << "todya" << 1 << "raw view at the end";
}

// The box draws the wave itself, over the text: it must stand under the
// misspelled word's characters on every line they cover, and nowhere else.
void TestSpelling::underlineIsDrawnUnderTheWord()
{
    QFETCH(QStringList, text);
    QFETCH(QString, misspelled);
    QFETCH(int, lineParts);
    QFETCH(QString, view);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines(QStringList{M15} + text)));
    storeSpelling(true, {"en_US"});
    MainWindow window(diary.start, diary.clock);
    QEnhancedTextEdit *box = window.textBox();
    // A blinking cursor would differ between the pictures.
    box->setCursorWidth(0);
    showDay(window);
    // The dictionary is read on another thread: what follows happens with
    // spelling on.
    const auto *highlighter = box->findChild<SpellingHighlighter *>();
    QVERIFY(highlighter);
    QTRY_VERIFY(highlighter->isActive());
    if (view.startsWith("raw"))
        window.toggleRawView();
    if (view.endsWith("at the end")) {
        box->moveCursor(QTextCursor::End);
        box->ensureCursorVisible();
        // Proves that the text really overflowed; otherwise the row would test the same as an
        // unscrolled day.
        QVERIFY(box->verticalScrollBar()->value() > 0);
    }
    QTRY_COMPARE(underlinedWords(box), QStringList{misspelled});
    // An offset in the plain text is also a document position, as a line break counts as one
    // character in both.
    const int from = int(box->toPlainText().indexOf(misspelled));
    const QList<QRect> strips = underlineStrips(box, from, from + int(misspelled.size()));
    QCOMPARE(strips.size(), lineParts);
    // Polls with a new picture each time, since the marks may be known before the box has been
    // repainted.
    QTRY_COMPARE(unmarkedStrips(shownViewport(box), strips), QString());
    const QImage on = shownViewport(box);
    findAction(window, "&Check spelling")->trigger();
    QCOMPARE(underlinedWords(box), QStringList());
    // Waits for the repaint that removes the wave. If switching off did not ask for one, the old
    // red pixels would stay and this would time out.
    QTRY_COMPARE(firstReddish(shownViewport(box)), QString());
    const QImage off = shownViewport(box);
    QCOMPARE(on.size(), off.size());
    // Nothing but the wave tells the two apart.
    for (int y = 0; y < on.height(); ++y) {
        for (int x = 0; x < on.width(); ++x) {
            // Allows one column on either side of a strip, as the wave's ends may spill over the
            // characters' edges. Above and below there is no such allowance.
            const bool inStrip = std::any_of(strips.cbegin(), strips.cend(), [&](const QRect &strip) {
                return strip.adjusted(-1, 0, 1, 0).contains(x, y);
            });
            if (!inStrip && on.pixel(x, y) != off.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("changed at %1,%2, outside the word").arg(x).arg(y)));
        }
    }
}

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here for the slots to be found and linked.
QTEST_MAIN(TestSpelling)
#include "tst_spelling.moc"
