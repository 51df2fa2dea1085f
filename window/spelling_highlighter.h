// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "word_finder.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QEnhancedTextEdit;
class QTextBlock;
class QTextDocument;
class QTimer;
class SpellChecker;

// Finds the misspelled words of a text box and has the box underline them
// when it paints, never touching its text or formats. A change of a few
// lines (typing, a small paste) is checked at once; after a big one (a view
// shown, a long paste) only the lines on screen are checked, and more as
// they are scrolled into view, so a whole year file costs no more than a
// screenful.
//
// It follows the document's changes itself rather than being a
// QSyntaxHighlighter: a highlighter's results are character formats, and
// those made Qt shape each line in pieces, which nearly doubled the time of
// a keystroke in text full of foreign words.
class SpellingHighlighter : public QObject
{
    Q_OBJECT

public:
    SpellingHighlighter(QEnhancedTextEdit *edit, const SpellChecker *checker);

    // Off removes every underline and stops following the text.
    void setActive(bool active);
    bool isActive() const { return active; }
    // Checks again what is on screen, after the languages or word lists changed.
    void recheck();

    // The words of block underlined now: none where it was not checked yet.
    QList<WordSpan> misspelledIn(const QTextBlock &block) const;

private:
    void noteChange(int from, int charsRemoved, int charsAdded);
    void checkBlock(const QTextBlock &block);
    void checkVisibleBlocks();
    void forgetMarks();

    QEnhancedTextEdit *edit;
    const SpellChecker *checker;
    QPointer<QTextDocument> followed;
    // Each block keeps the pass it was checked in; a new pass makes every
    // mark out of date at once, however long the text.
    quint64 pass = 0;
    // The line checked last and its misspelled words: a keystroke changes
    // the line checked before it, whose other words need no second look.
    QString lastLine;
    QList<WordSpan> lastWrong;
    bool haveLastLine = false;
    QTimer *visiblePass;
    bool active = false;
};
