// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "word_finder.h"

#include <QList>
#include <QString>
#include <QSyntaxHighlighter>

class QTextEdit;
class QTimer;
class SpellChecker;

// Underlines misspelled words in a text box, never touching its text. A
// change of a few lines (typing, a small paste) is checked at once; after a
// big one (a view shown, a long paste) only the lines on screen are checked,
// and more as they are scrolled into view, so a whole year file costs no
// more than a screenful.
class SpellingHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    SpellingHighlighter(QTextEdit *edit, const SpellChecker *checker);

    // Off removes every underline and stops following the text.
    void setActive(bool active);
    bool isActive() const { return active; }
    // Checks again what is on screen, after the languages or word lists changed.
    void recheck();

protected:
    void highlightBlock(const QString &text) override;

private:
    void noteChange(int from, int charsRemoved, int charsAdded);
    void rehighlightQuietly();
    void checkVisibleBlocks();

    void forgetLastLine();

    QTextEdit *edit;
    const SpellChecker *checker;
    // The line checked last and its misspelled words: a keystroke changes
    // the line checked before it, whose other words need no second look.
    QString lastLine;
    QList<WordSpan> lastWrong;
    bool haveLastLine = false;
    QTimer *visiblePass;
    bool active = false;
    bool deferring = false;
};
