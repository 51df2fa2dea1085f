// SPDX-License-Identifier: GPL-3.0-or-later
#include "spelling_highlighter.h"

#include "enhanced_text_edit.h"
#include "spell_checker.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace {

// Changes up to this many characters are checked at once: a keystroke, an
// undo, a pasted paragraph.
constexpr int checkedAtOnce = 4000;

// What a check found in a block; the block owns it and drops it with its text.
class MarkedBlock : public QTextBlockUserData
{
public:
    quint64 pass = 0;
    QList<WordSpan> wrong;
};

} // namespace

SpellingHighlighter::SpellingHighlighter(QEnhancedTextEdit *edit, const SpellChecker *checker)
    : QObject(edit), edit(edit), checker(checker), visiblePass(new QTimer(this))
{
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
    if (!active) {
        // Without a connection, a text being shown or typed costs nothing here.
        if (followed)
            disconnect(followed, &QTextDocument::contentsChange, this,
                       &SpellingHighlighter::noteChange);
        followed = nullptr;
        forgetMarks();
        // Nothing to draw: a paint with spelling off does not walk the lines.
        edit->setWavyUnderlines(nullptr, {});
        return;
    }
    edit->setWavyUnderlines(this, [this](const QTextBlock &block) { return misspelledIn(block); });
    followed = edit->document();
    connect(followed, &QTextDocument::contentsChange, this, &SpellingHighlighter::noteChange);
    recheck();
}

void SpellingHighlighter::recheck()
{
    if (!active)
        return;
    // The verdicts kept may be what the languages or word lists now change.
    forgetMarks();
    checkVisibleBlocks();
    edit->viewport()->update();
}

void SpellingHighlighter::forgetMarks()
{
    ++pass;
    haveLastLine = false;
    lastLine.clear();
    lastWrong.clear();
}

QList<WordSpan> SpellingHighlighter::misspelledIn(const QTextBlock &block) const
{
    if (!active || !followed || block.document() != followed)
        return {};
    const auto *marked = dynamic_cast<const MarkedBlock *>(block.userData());
    if (!marked || marked->pass != pass)
        return {};
    return marked->wrong;
}

// Called before the document lays the change out; the text box repaints the
// lines that changed, and with them their underlines.
void SpellingHighlighter::noteChange(int from, int, int charsAdded)
{
    if (charsAdded > checkedAtOnce) {
        forgetMarks();
        visiblePass->start();
        return;
    }
    const QTextDocument *document = followed;
    const QTextBlock last = document->findBlock(from + qMax(0, charsAdded));
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next()) {
        checkBlock(block);
        if (block == last)
            break;
    }
}

void SpellingHighlighter::checkBlock(const QTextBlock &block)
{
    auto *marked = dynamic_cast<MarkedBlock *>(block.userData());
    if (!marked) {
        marked = new MarkedBlock;
        // The block deletes what it held before.
        QTextBlock(block).setUserData(marked);
    }
    const QString text = block.text();
    QList<WordSpan> wrong;
    const QList<WordSpan> words = haveLastLine ? wordsToRecheck(lastLine, lastWrong, text, &wrong)
                                               : checkableWords(text);
    for (const WordSpan &word : words) {
        if (!checker->isCorrect(text.mid(word.start, word.length)))
            wrong.append(word);
    }
    std::sort(wrong.begin(), wrong.end(),
              [](const WordSpan &a, const WordSpan &b) { return a.start < b.start; });
    marked->pass = pass;
    marked->wrong = wrong;
    lastLine = text;
    lastWrong = std::move(wrong);
    haveLastLine = true;
}

void SpellingHighlighter::checkVisibleBlocks()
{
    if (!active || followed != edit->document())
        return;
    const QRect view = edit->viewport()->rect();
    QTextBlock block = edit->cursorForPosition(view.topLeft()).block();
    const int last = edit->cursorForPosition(view.bottomRight()).position();
    // Only lines that gained underlines are painted again.
    const QAbstractTextDocumentLayout *layout = followed->documentLayout();
    QRectF marked;
    for (; block.isValid() && block.position() <= last; block = block.next()) {
        const auto *checked = dynamic_cast<const MarkedBlock *>(block.userData());
        if (checked && checked->pass == pass)
            continue;
        checkBlock(block);
        if (!misspelledIn(block).isEmpty())
            marked |= layout->blockBoundingRect(block);
    }
    if (marked.isEmpty())
        return;
    const int top = qFloor(marked.top()) - edit->verticalScrollBar()->value();
    edit->viewport()->update(0, top, edit->viewport()->width(), qCeil(marked.height()) + 1);
}
