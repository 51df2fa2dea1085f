// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "spell_checker.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QMenu;
class QPoint;
class QSettings;
class QEnhancedTextEdit;
class QWidget;
class SpellingHighlighter;

// Spelling for the diary's text box: the "Spelling" entry of the Extras menu
// (a switch and the installed languages, both kept in the settings), the
// underlines, and the corrections in the text box's context menu.
class SpellingMenu : public QObject
{
    Q_OBJECT

public:
    // Dictionaries are looked for in dictionaryFolders; words the user adds
    // go to personalWordsPath.
    SpellingMenu(QSettings *settings, const QStringList &dictionaryFolders,
                 const QString &personalWordsPath, QWidget *window);
    // The system's dictionaries and the user's application data folder.
    SpellingMenu(QSettings *settings, QWidget *window);
    ~SpellingMenu() override;

    // Underlines in edit and offers corrections in its context menu.
    void attach(QEnhancedTextEdit *edit);
    // Adds the "Spelling" entry at the end of extras.
    void addTo(QMenu *extras);

    bool isOn() const { return on; }
    void setOn(bool wanted);
    void setLanguage(const QString &language, bool chosen);
    QStringList chosenLanguages() const { return chosen; }

    // The text box's context menu for a click at position (viewport
    // coordinates): corrections first when the word there is misspelled.
    QMenu *createContextMenu(const QPoint &position);

    const SpellChecker &checker() const { return *spellChecker; }
    // Where the words added with "Add to Dictionary" are kept: keeper (an
    // encrypted diary's own list), or the user's file again.
    void keepPersonalWordsWith(PersonalWordKeeper keeper);
    void keepPersonalWordsInFile();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readSettings();
    void apply();
    void useLanguages(const QStringList &languages, const LoadedDictionaries &loaded);
    void addCorrections(QMenu *menu, const QPoint &position);
    void addToDictionary(const QString &word);
    void ignore(const QString &word);

    QSettings *settings;
    QWidget *window;
    std::unique_ptr<SpellChecker> spellChecker;
    QEnhancedTextEdit *edit = nullptr;
    SpellingHighlighter *highlighter = nullptr;
    bool on = false;
    QStringList chosen;
    int lastRequest = 0;
};
