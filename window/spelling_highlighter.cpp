// SPDX-License-Identifier: GPL-3.0-or-later
#include "spelling_highlighter.h"

#include "spell_checker.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

namespace {

// Changes up to this many characters are checked at once: a keystroke, an
// undo, a pasted paragraph.
constexpr int checkedAtOnce = 4000;

// Marks a block whose words have been checked since it last changed.
class CheckedBlock : public QTextBlockUserData
{
};

QTextCharFormat makeMisspelledFormat()
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(Qt::red);
    return format;
}

} // namespace

SpellingHighlighter::SpellingHighlighter(QTextEdit *edit, const SpellChecker *checker)
    : QSyntaxHighlighter(static_cast<QObject *>(nullptr)), edit(edit), checker(checker),
      visiblePass(new QTimer(this))
{
    // Given as parent to the base class, the text box would get the
    // highlighter installed at once; it starts off instead.
    setParent(edit);
    visiblePass->setSingleShot(true);
    visiblePass->setInterval(0);
    connect(visiblePass, &QTimer::timeout, this, &SpellingHighlighter::checkVisibleBlocks);
    connect(edit->verticalScrollBar(), &QScrollBar::valueChanged, visiblePass,
            qOverload<>(&QTimer::start));
    connect(edit->verticalScrollBar(), &QScrollBar::rangeChanged, visiblePass,
            qOverload<>(&QTimer::start));
}

void SpellingHighlighter::setActive(bool on)
{
    if (on == active)
        return;
    active = on;
    forgetLastLine();
    if (!active) {
        // Clears the underlines; without a document, a text being shown
        // costs nothing here.
        deferring = true;
        rehighlightQuietly();
        deferring = false;
        const QSignalBlocker quiet(edit->document());
        setDocument(nullptr);
        return;
    }
    QTextDocument *document = edit->document();
    // Connected before the highlighter itself, so a big change is known to
    // be big before its blocks come here.
    connect(document, &QTextDocument::contentsChange, this, &SpellingHighlighter::noteChange,
            Qt::UniqueConnection);
    setDocument(document);
    recheck();
}

void SpellingHighlighter::recheck()
{
    if (!active)
        return;
    // The verdicts kept may be what the languages or word lists now change.
    forgetLastLine();
    deferring = true;
    rehighlightQuietly();
    deferring = false;
    checkVisibleBlocks();
}

// A rehighlight outside an edit of the user closes an edit block of its own,
// which the text box would report as a change of its text: the window would
// look for unsaved changes each time. The document's signals are held back,
// and only the layout hears of the new underlines.
void SpellingHighlighter::rehighlightQuietly()
{
    const QSignalBlocker quiet(edit->document());
    rehighlight();
}

void SpellingHighlighter::noteChange(int, int, int charsAdded)
{
    if (!active || document() != edit->document())
        return;
    deferring = charsAdded > checkedAtOnce;
    if (deferring)
        visiblePass->start();
}

void SpellingHighlighter::highlightBlock(const QString &text)
{
    if (!active || deferring) {
        if (currentBlockUserData())
            setCurrentBlockUserData(nullptr);
        return;
    }
    if (!currentBlockUserData())
        setCurrentBlockUserData(new CheckedBlock);
    static const QTextCharFormat misspelled = makeMisspelledFormat();
    QList<WordSpan> wrong;
    const QList<WordSpan> words = haveLastLine ? wordsToRecheck(lastLine, lastWrong, text, &wrong)
                                               : checkableWords(text);
    for (const WordSpan &word : words) {
        if (!checker->isCorrect(text.mid(word.start, word.length)))
            wrong.append(word);
    }
    for (const WordSpan &word : std::as_const(wrong))
        setFormat(int(word.start), int(word.length), misspelled);
    lastLine = text;
    lastWrong = std::move(wrong);
    haveLastLine = true;
}

void SpellingHighlighter::forgetLastLine()
{
    haveLastLine = false;
    lastLine.clear();
    lastWrong.clear();
}

void SpellingHighlighter::checkVisibleBlocks()
{
    deferring = false;
    if (!active || !document())
        return;
    const QRect view = edit->viewport()->rect();
    QTextBlock block = edit->cursorForPosition(view.topLeft()).block();
    const int last = edit->cursorForPosition(view.bottomRight()).position();
    const QSignalBlocker quiet(edit->document());
    for (; block.isValid() && block.position() <= last; block = block.next()) {
        if (!block.userData())
            rehighlightBlock(block);
    }
}
