// SPDX-License-Identifier: GPL-3.0-or-later
#include "spelling_menu.h"

#include "diary_lists.h"
#include "dictionary_finder.h"
#include "enhanced_text_edit.h"
#include "spell_checker.h"
#include "spelling_highlighter.h"
#include "word_finder.h"

#include <QAction>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QContextMenuEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace {

// Switches spelling on and off, picks its languages and puts corrections into the text box's
// context menu. The settings give the starting choice. Each later change is stored and goes
// through apply(), which has missing dictionaries loaded on another thread and passes them to
// useLanguages() for the checker and the highlighter. The context menu asks the highlighter which
// words it underlined and the checker for suggestions. A choice can be made before attach(), as
// the highlighter is tested for null, but createContextMenu() needs the text box that attach()
// sets.
const QString onKey = QStringLiteral("spelling");
const QString languagesKey = QStringLiteral("spellingLanguages");
constexpr int shownSuggestions = 7;

} // namespace

SpellingMenu::SpellingMenu(QSettings *settings, const QStringList &dictionaryFolders,
                           const QString &personalWordsPath, QWidget *window)
    : QObject(window), settings(settings), window(window),
      spellChecker(std::make_unique<SpellChecker>(dictionaryFolders, personalWordsPath))
{
    readSettings();
}

SpellingMenu::SpellingMenu(QSettings *settings, QWidget *window)
    : SpellingMenu(settings, standardDictionaryFolders(), userPersonalWordsPath(), window)
{
}

SpellingMenu::~SpellingMenu() = default;

// Without stored settings, spelling is on when a dictionary speaks the
// user's language, and checks in that language.
void SpellingMenu::readSettings()
{
    const QStringList installed = spellChecker->installedLanguages();
    const QString own = languageForLocale(installed, QLocale());
    const QVariant storedOn = settings->value(onKey);
    // A stored choice wins, even a stored "off". With nothing stored, an own language of "de_DE"
    // gives on = true and chosen = {"de_DE"}, while an empty one leaves spelling off with no
    // language chosen.
    on = storedOn.isValid() ? storedOn.toBool() : !own.isEmpty();
    const QVariant storedLanguages = settings->value(languagesKey);
    if (storedLanguages.isValid())
        chosen = storedLanguages.toStringList();
    else if (!own.isEmpty())
        chosen = {own};
    // Overrules a stored "on" in memory only. The settings are not written, so the stored choice
    // counts again at a later start that finds a dictionary.
    if (installed.isEmpty())
        on = false;
}

void SpellingMenu::attach(QEnhancedTextEdit *textEdit)
{
    edit = textEdit;
    highlighter = new SpellingHighlighter(edit, spellChecker.get());
    // The filter sits on the viewport because its context menu events carry viewport coordinates,
    // which cursorForPosition() expects.
    edit->viewport()->installEventFilter(this);
    apply();
}

// Reading a dictionary takes a good part of a second: it happens on another
// thread, and the underlines follow when it is done. A newer choice makes
// the result of an older one be dropped.
void SpellingMenu::apply()
{
    // With spelling off the list is empty, but chosen keeps its languages for the next time it is
    // switched on.
    const QStringList languages = on ? chosen : QStringList();
    const QList<InstalledDictionary> missing = spellChecker->dictionariesToLoad(languages);
    // Counted up before the early return below, so a choice that needs no loading also outdates a
    // load still running. If request 3 is loading when request 4 is applied at once, the result of
    // 3 no longer matches lastRequest and is dropped.
    const int request = ++lastRequest;
    if (missing.isEmpty()) {
        useLanguages(languages, {});
        return;
    }
    // A child of this object, so it goes with the menu if the load never reports back; otherwise
    // it deletes itself when finished.
    auto *watcher = new QFutureWatcher<LoadedDictionaries>(this);
    connect(watcher, &QFutureWatcher<LoadedDictionaries>::finished, this, [=] {
        watcher->deleteLater();
        if (request == lastRequest)
            useLanguages(languages, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(loadDictionaries, missing));
}

void SpellingMenu::useLanguages(const QStringList &languages, const LoadedDictionaries &loaded)
{
    spellChecker->useLanguages(languages, loaded);
    if (!highlighter)
        return;
    // An active highlighter would keep marks made with the former languages, so it is told to
    // check again. In the other cases it is switched to match on.
    if (on && highlighter->isActive())
        highlighter->recheck();
    else
        highlighter->setActive(on);
}

void SpellingMenu::addTo(QMenu *extras)
{
    const QStringList installed = spellChecker->installedLanguages();
    if (installed.isEmpty()) {
        QAction *none = extras->addAction(tr("Spelling (no dictionary installed)"));
        none->setToolTip(tr("Install a dictionary to check spelling, e.g. hunspell-en-us"));
        none->setEnabled(false);
        return;
    }
    QMenu *menu = extras->addMenu(tr("&Spelling"));
    menu->setToolTipsVisible(true);
    menu->menuAction()->setToolTip(tr("Underline misspelled words and offer corrections"));
    QAction *toggle = menu->addAction(tr("&Check spelling"));
    toggle->setToolTip(tr("Underline words that none of the chosen dictionaries knows"));
    toggle->setCheckable(true);
    toggle->setChecked(on);
    // Connected only after setChecked(), so that building the menu does not count as a click and
    // write the settings. The language entries below keep the same order.
    connect(toggle, &QAction::toggled, this, &SpellingMenu::setOn);
    menu->addSeparator();
    for (const QString &language : installed) {
        QAction *entry = menu->addAction(languageDisplayName(language));
        entry->setCheckable(true);
        entry->setChecked(chosen.contains(language));
        connect(entry, &QAction::toggled, this,
                [this, language](bool checked) { setLanguage(language, checked); });
    }
}

void SpellingMenu::setOn(bool wanted)
{
    if (wanted && spellChecker->installedLanguages().isEmpty())
        return;
    // Must be set before apply(), which reads it to decide between the chosen languages and none.
    on = wanted;
    // Switched on with no language chosen: the user's own, else the first.
    if (on && chosen.isEmpty()) {
        const QStringList installed = spellChecker->installedLanguages();
        const QString own = languageForLocale(installed, QLocale());
        // first() needs a list that is not empty, which the check at the top of the method sees
        // to.
        chosen = {own.isEmpty() ? installed.first() : own};
        settings->setValue(languagesKey, chosen);
    }
    settings->setValue(onKey, on);
    apply();
}

void SpellingMenu::setLanguage(const QString &language, bool wanted)
{
    // Returning when nothing changes keeps a language from being listed twice and saves a needless
    // reload.
    if (wanted == chosen.contains(language))
        return;
    if (wanted)
        chosen << language;
    else
        chosen.removeAll(language);
    settings->setValue(languagesKey, chosen);
    apply();
}

bool SpellingMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (edit && watched == edit->viewport() && event->type() == QEvent::ContextMenu) {
        auto *request = static_cast<QContextMenuEvent *>(event);
        QMenu *menu = createContextMenu(request->pos());
        // exec() returns once the menu is closed, so the menu and the actions it owns can be
        // deleted right after it.
        menu->exec(request->globalPos());
        delete menu;
        // Reports the event as handled; otherwise the text box would go on to show its own menu as
        // well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QMenu *SpellingMenu::createContextMenu(const QPoint &position)
{
    QMenu *menu = edit->createStandardContextMenu();
    addCorrections(menu, position);
    return menu;
}

void SpellingMenu::addCorrections(QMenu *menu, const QPoint &position)
{
    if (!on || !highlighter || !highlighter->isActive())
        return;
    // The words offered for correction are the words underlined.
    const QTextCursor clicked = edit->cursorForPosition(position);
    const QTextBlock block = clicked.block();
    const QList<WordSpan> misspelled = highlighter->misspelledIn(block);
    const auto found = std::find_if(misspelled.cbegin(), misspelled.cend(),
                                    [at = clicked.positionInBlock()](const WordSpan &span) {
                                        return span.contains(at);
                                    });
    if (found == misspelled.cend())
        return;
    // Copied because found points into the local list, while the word is needed by the actions
    // until the menu closes.
    const WordSpan span = *found;
    const QString word = block.text().mid(span.start, span.length);

    QTextCursor wordCursor(block);
    // Spans count from the start of the block, cursors from the start of the document. A span with
    // start 4 and length 5 in a block at position 100 selects 104 to 109, the anchor staying at
    // 104.
    wordCursor.setPosition(block.position() + int(span.start));
    wordCursor.setPosition(block.position() + int(span.start + span.length), QTextCursor::KeepAnchor);
    QAction *first = menu->actions().value(0);
    QList<QAction *> entries;
    const QStringList suggestions = spellChecker->suggestions(word, shownSuggestions);
    for (const QString &suggestion : suggestions) {
        auto *entry = new QAction(suggestion, menu);
        // Replacing through one cursor is one step of undo; the text box
        // reports the change, so the window shows "*".
        connect(entry, &QAction::triggered, this, [wordCursor, suggestion]() mutable {
            // The cursor holds the word as its selection, so inserting replaces it. The lambda is
            // mutable because insertText() changes the cursor copy it keeps.
            wordCursor.insertText(suggestion);
        });
        entries << entry;
    }
    if (suggestions.isEmpty()) {
        auto *none = new QAction(tr("No suggestions"), menu);
        none->setEnabled(false);
        entries << none;
    }
    auto *add = new QAction(tr("Add to Dictionary"), menu);
    connect(add, &QAction::triggered, this, [this, word] { addToDictionary(word); });
    auto *skip = new QAction(tr("Ignore"), menu);
    connect(skip, &QAction::triggered, this, [this, word] { ignore(word); });
    entries << add << skip;
    // Puts the entries before the first standard action, or at the end if the menu is empty. With
    // two suggestions the result is: both suggestions, a separator, Add to Dictionary, Ignore, a
    // separator, the standard actions.
    menu->insertActions(first, entries);
    menu->insertSeparator(add);
    if (first)
        menu->insertSeparator(first);
}

void SpellingMenu::addToDictionary(const QString &word)
{
    QString error;
    if (!spellChecker->addToPersonalWords(word, &error))
        QMessageBox::warning(window, tr("Quillory"), error);
    // Runs after a failure too, once the warning is closed. The highlighter is not tested for null
    // here or in ignore(), because their actions are only made when it is active.
    highlighter->recheck();
}

void SpellingMenu::keepPersonalWordsWith(PersonalWordKeeper keeper)
{
    spellChecker->keepPersonalWordsWith(std::move(keeper));
    // There is no highlighter before attach(); the new word list is then simply used from the
    // first check on.
    if (highlighter)
        highlighter->recheck();
}

void SpellingMenu::keepPersonalWordsInFile()
{
    spellChecker->keepPersonalWordsInFile();
    if (highlighter)
        highlighter->recheck();
}

void SpellingMenu::ignore(const QString &word)
{
    spellChecker->ignore(word);
    highlighter->recheck();
}
