// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"

#include "focus_ring_style.h"
#include "tags.h"
#include "word_finder.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QCompleter>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// QTextDocument stores a paragraph break as U+2029 and frame edges as U+FDD0
// and U+FDD1; inserted text holding them is cut into paragraphs there.
constexpr char16_t documentOwnCharacters[] = {0x2029, 0xFDD0, 0xFDD1};

// Qt's word wrapping measures each line of a stretch without a break
// opportunity up to the stretch's end before it breaks the line anywhere:
// its work grows with the square of the stretch, and a line of 1 MB without
// a space took minutes, the window frozen and deaf to a logout. Stretches up
// to harmlessStretch characters cost next to nothing; longer ones may
// together cost what one of 4000 characters does (some milliseconds in a
// narrow window). Beyond that the text is wrapped anywhere, which takes time
// in proportion to its length.
constexpr qsizetype harmlessStretch = 500;
constexpr qint64 stretchBudget = qint64(4000) * 4000;

// Only spaces, tabs and line ends count as places to break: text that Qt
// could break elsewhere (after a hyphen, between ideographs) is at worst
// wrapped anywhere without need, never laid out slowly.
bool endsStretch(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
}

// What word wrapping would spend on the long stretches of a text read in
// pieces; each piece ends a line.
class WordWrapCost
{
public:
    void readLine(QStringView line)
    {
        for (QChar c : line) {
            if (endsStretch(c))
                endStretch();
            else
                ++stretch;
        }
        endStretch();
    }
    bool isTooHigh() const { return cost > stretchBudget; }

private:
    void endStretch()
    {
        if (stretch > harmlessStretch)
            cost += qint64(stretch) * stretch;
        stretch = 0;
    }

    qint64 cost = 0;
    qsizetype stretch = 0;
};

bool isTooLongForWordWrap(QStringView text)
{
    WordWrapCost cost;
    cost.readLine(text);
    return cost.isTooHigh();
}

// The blocks of a document from first to last, read until they prove too long.
bool areTooLongForWordWrap(QTextBlock first, const QTextBlock &last)
{
    WordWrapCost cost;
    for (QTextBlock block = first; block.isValid() && !cost.isTooHigh(); block = block.next()) {
        // A block holds at least as many characters as its longest stretch.
        if (block.length() > harmlessStretch)
            cost.readLine(block.text());
        if (block == last)
            break;
    }
    return cost.isTooHigh();
}

} // namespace

QEnhancedTextEdit::QEnhancedTextEdit(QWidget *parent) : QTextEdit(parent)
{
    // Room between the border and the text, so the cursor at a line's start
    // does not sit on the border; the date field above keeps as much. The
    // border is as wide as the ring that shows the keyboard is here.
    FocusRingStyle::mark(this);
    document()->setDocumentMargin(std::max(4, 7 - frameWidth()));
    wrapWatch = connect(document(), &QTextDocument::contentsChange, this,
                        &QEnhancedTextEdit::chooseWrapFor);
}

void QEnhancedTextEdit::setDiaryText(const QString &text)
{
    standIns.clear();
    QString shown = text;
    // Stand-ins are taken from the noncharacters U+FDD2..U+FDEF that the text
    // does not hold, so mapping them back changes nothing else.
    char16_t candidate = 0xFDD2;
    for (char16_t own : documentOwnCharacters) {
        if (!text.contains(QChar(own)))
            continue;
        while (candidate <= 0xFDEF && text.contains(QChar(candidate)))
            ++candidate;
        if (candidate > 0xFDEF)
            break;
        shown.replace(QChar(own), QChar(candidate));
        standIns.append({own, candidate});
        ++candidate;
    }
    // The whole text decides, before it is laid out: wrapping anywhere goes
    // on while the old text is still shown, wrapping at word boundaries once
    // the new one is, so neither text is laid out the slow way.
    const bool anywhere = isTooLongForWordWrap(shown);
    if (anywhere)
        wrapAnywhere(true);
    showingText = true;
    setPlainText(shown);
    showingText = false;
    givenTextKept = !text.contains(u'\r');
    if (!anywhere)
        wrapAnywhere(false);
    // The document the box shows may be replaced; the watch follows it.
    disconnect(wrapWatch);
    wrapWatch = connect(document(), &QTextDocument::contentsChange, this,
                        &QEnhancedTextEdit::chooseWrapFor);
}

void QEnhancedTextEdit::wrapAnywhere(bool anywhere)
{
    setWordWrapMode(anywhere ? QTextOption::WrapAnywhere
                             : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

// Called before the document lays out a change, so a pasted long line is
// laid out the fast way at once. A text that lost many characters is looked
// at whole again: what made it wrap anywhere may be gone.
void QEnhancedTextEdit::chooseWrapFor(int position, int removed, int added)
{
    if (showingText)
        return;
    givenTextKept = false;
    QTextDocument *shown = document();
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    if (anywhere && removed > harmlessStretch) {
        wrapAnywhere(areTooLongForWordWrap(shown->begin(), shown->lastBlock()));
    } else if (!anywhere) {
        const QTextBlock last = shown->findBlock(position + qMax(0, added));
        if (areTooLongForWordWrap(shown->findBlock(position), last))
            wrapAnywhere(true);
    }
}

void QEnhancedTextEdit::markUnchanged()
{
    // The document the box shows may be replaced; the watch follows it.
    disconnect(watching);
    watching = connect(document(), &QTextDocument::contentsChange, this,
                       &QEnhancedTextEdit::noteChange);
    const qsizetype size = textSize();
    span = {size, size, size};
    touched = false;
    markedDocument = document();
}

qsizetype QEnhancedTextEdit::textSize() const
{
    // The document counts the paragraph break it always holds at its end.
    return qMax(0, document()->characterCount() - 1);
}

void QEnhancedTextEdit::noteChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    touched = true;
    // What lay before the change and after it is as it was; the document
    // may report more than was changed, never less.
    const qsizetype size = textSize();
    const qsizetype changeEnd = qMin(size, qsizetype(position) + qMax(0, added));
    span.from = qBound(qsizetype(0), qMin(span.from, qsizetype(position)), size);
    span.keptAtEnd = qBound(qsizetype(0), qMin(span.keptAtEnd, size - changeEnd),
                            size - span.from);
    span.size = size;
}

QEnhancedTextEdit::ChangedSpan QEnhancedTextEdit::changedSpan() const
{
    ChangedSpan now = span;
    // A document replaced behind the watch's back counts as changed all over.
    if (now.size != textSize())
        now = {0, 0, textSize()};
    return now;
}

QString QEnhancedTextEdit::diaryTextBetween(qsizetype from, qsizetype to) const
{
    QTextCursor cursor(document());
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    return shownAsDiary(cursor.selectedText());
}

QString QEnhancedTextEdit::diaryText() const
{
    return shownAsDiary(document()->toRawText());
}

QString QEnhancedTextEdit::shownAsDiary(QString text) const
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    for (const StandIn &standIn : standIns)
        text.replace(QChar(standIn.shown), QChar(standIn.original));
    return text;
}

void QEnhancedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        insertPlainText(source->text());
    else
        QTextEdit::insertFromMimeData(source);
}

void QEnhancedTextEdit::setTagCompleter(QCompleter *completer)
{
    tagCompleter = completer;
    completer->setWidget(this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
            &QEnhancedTextEdit::insertTag);
    // The list's keys reach its own filter first; the completer's filter,
    // installed before, then moves in the list.
    completer->popup()->installEventFilter(this);
}

bool QEnhancedTextEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (tagCompleter && watched == tagCompleter->popup() && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            movedInOffer = true;
            break;
        default:
            break;
        }
    }
    return QTextEdit::eventFilter(watched, event);
}

QString QEnhancedTextEdit::tagPrefixAtCursor() const
{
    // Read backwards from the cursor a character at a time, and no further
    // than a tag's length: a keystroke must not copy or walk a long line.
    constexpr int longestTag = 100;
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return QString();
    const QTextDocument *text = document();
    const int lineStart = cursor.block().position();
    const int end = cursor.position();
    const int limit = std::max(lineStart, end - longestTag);
    int hash = end - 1;
    for (; hash >= limit; --hash) {
        const QChar c = text->characterAt(hash);
        if (c == u'#')
            break;
        if (!c.isLetterOrNumber() && !c.isMark() && !c.isSurrogate() && c != u'-' && c != u'_')
            return QString();
    }
    if (hash < limit)
        return QString();
    // Where a tag can start: the line's start, white space or an opening
    // bracket or quote before it, as the tag rule says.
    const bool atLineStart = hash == lineStart;
    QString typed;
    if (!atLineStart)
        typed += text->characterAt(hash - 1);
    for (int pos = hash; pos < end; ++pos)
        typed += text->characterAt(pos);
    if (tagLengthAt(typed + QStringLiteral("x"), atLineStart ? 0 : 1) == 0)
        return QString();
    return atLineStart ? typed : typed.mid(1);
}

void QEnhancedTextEdit::keyPressEvent(QKeyEvent *event)
{
    // A day ends in an empty line or two, which keep it apart from the next
    // in the year file. Ctrl+End goes to the end of the words, so that what
    // is added follows them without a gap; pressed there, to the very end.
    if (event == QKeySequence::MoveToEndOfDocument) {
        QTextCursor cursor = textCursor();
        const QTextDocument *text = document();
        qsizetype end = text->characterCount() - 1;
        while (end > 0 && text->characterAt(int(end - 1)) == QChar::ParagraphSeparator)
            --end;
        cursor.clearSelection();
        cursor.setPosition(int(cursor.position() == end ? text->characterCount() - 1 : end));
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    const bool offering = tagCompleter && tagCompleter->popup()->isVisible();
    if (offering) {
        switch (event->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return:
            // Enter ends the line, as it does everywhere in the text, unless
            // the person went into the offered list to choose a tag there.
            if (!movedInOffer || !tagCompleter->popup()->currentIndex().isValid()) {
                tagCompleter->popup()->hide();
                break;
            }
            event->ignore();
            return;
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The completer's popup takes these.
            event->ignore();
            return;
        default:
            break;
        }
    }
    QTextEdit::keyPressEvent(event);
    if (!tagCompleter || event->text().isEmpty())
        return;
    const QString prefix = tagPrefixAtCursor();
    if (prefix.isEmpty()) {
        tagCompleter->popup()->hide();
        return;
    }
    if (prefix.size() == 1)
        emit tagStarted();
    tagCompleter->setCompletionPrefix(prefix);
    const bool nothingToAdd = tagCompleter->completionCount() == 0
            || (tagCompleter->completionCount() == 1
                && tagCompleter->currentCompletion().compare(prefix, Qt::CaseInsensitive) == 0);
    if (nothingToAdd) {
        tagCompleter->popup()->hide();
        return;
    }
    QAbstractItemView *popup = tagCompleter->popup();
    // The first tag is highlighted for Tab; only moving in the list makes
    // Enter take one.
    popup->setCurrentIndex(tagCompleter->completionModel()->index(0, 0));
    movedInOffer = false;
    QRect under = cursorRect();
    under.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    tagCompleter->complete(under);
}

// The typed letters are replaced by the tag as it is known, in its case.
void QEnhancedTextEdit::insertTag(const QString &tag)
{
    const QString prefix = tagPrefixAtCursor();
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(prefix.size()));
    cursor.insertText(tag);
    setTextCursor(cursor);
}

void QEnhancedTextEdit::setWavyUnderlines(const QObject *context, UnderlinedWords spansOf)
{
    underlineContext = context;
    underlinedWords = std::move(spansOf);
    viewport()->update();
}

void QEnhancedTextEdit::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (underlineContext && underlinedWords)
        drawWavyUnderlines(event->rect());
}

// Only the blocks in the area are asked for their words, so a long text
// costs no more than the lines repainted.
void QEnhancedTextEdit::drawWavyUnderlines(const QRect &area)
{
    const QScrollBar *across = horizontalScrollBar();
    const int xOffset = isRightToLeft() ? across->maximum() - across->value() : across->value();
    const QPointF scrolled(-xOffset, -verticalScrollBar()->value());
    const QAbstractTextDocumentLayout *documentLayout = document()->documentLayout();
    const qreal amplitude = qMax(1, qRound(QFontMetricsF(document()->defaultFont()).lineWidth()));
    const QPixmap &tile = waveTile(amplitude);
    const QBrush waveBrush(tile);
    const qreal waveHeight = tile.deviceIndependentSize().height();

    QPainter painter(viewport());
    QTextBlock block = cursorForPosition(area.topLeft()).block();
    for (; block.isValid(); block = block.next()) {
        const QRectF blockBox = documentLayout->blockBoundingRect(block).translated(scrolled);
        if (blockBox.top() > area.bottom())
            break;
        if (blockBox.bottom() < area.top() || !block.isVisible())
            continue;
        const QList<WordSpan> words = underlinedWords(block);
        if (words.isEmpty())
            continue;
        const QTextLayout *layout = block.layout();
        auto word = words.cbegin();
        for (int i = 0; i < layout->lineCount() && word != words.cend(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qsizetype lineStart = line.textStart();
            const qsizetype lineEnd = lineStart + line.textLength();
            // A word wrapped onto the next line is drawn there too.
            while (word != words.cend() && word->start + word->length <= lineStart)
                ++word;
            const qreal lineTop = blockBox.top() + line.y();
            const qreal lineBottom = lineTop + line.height();
            if (lineBottom < area.top() || lineTop > area.bottom())
                continue;
            const qreal baseline = lineTop + line.ascent();
            // Just below the baseline, and inside the line where it has room.
            const qreal waveTop =
                    std::round(qMax(baseline, qMin(baseline + 1, lineBottom - waveHeight)));
            for (auto on = word; on != words.cend() && on->start < lineEnd; ++on) {
                const int from = int(qMax(on->start, lineStart));
                const int to = int(qMin(on->start + on->length, lineEnd));
                const qreal fromX = line.cursorToX(from);
                const qreal toX = line.cursorToX(to);
                const qreal left = blockBox.left() + qMin(fromX, toX);
                const qreal width = std::abs(toX - fromX);
                if (width < 1)
                    continue;
                // Each word's wave starts rising at its first letter.
                painter.setBrushOrigin(QPointF(left, waveTop));
                painter.fillRect(QRectF(left, waveTop, width, waveHeight), waveBrush);
            }
        }
    }
}

// One stretch of the wave, repeated along each word: a sine of period four
// times its amplitude, drawn once per size and screen. Its crests and
// troughs fall on pixel centres, where a thin line stays a clear red
// instead of a pale smear.
const QPixmap &QEnhancedTextEdit::waveTile(qreal amplitude)
{
    const qreal ratio = viewport()->devicePixelRatioF();
    const qreal period = 4 * amplitude;
    const QSizeF size(4 * period, 2 * amplitude + 1);
    if (!wave.isNull() && wave.devicePixelRatio() == ratio && wave.deviceIndependentSize() == size)
        return wave;
    wave = QPixmap((size * ratio).toSize());
    wave.setDevicePixelRatio(ratio);
    wave.fill(Qt::transparent);
    const qreal middle = size.height() / 2;
    const auto heightAt = [=](qreal x) {
        return middle - amplitude * std::sin(2 * M_PI * (x - 0.5) / period);
    };
    constexpr qreal step = 0.25;
    QPainterPath path(QPointF(-1, heightAt(-1)));
    for (qreal x = -1 + step; x <= size.width() + 1; x += step)
        path.lineTo(x, heightAt(x));
    QPainter painter(&wave);
    painter.setRenderHint(QPainter::Antialiasing);
    // Red as a text box marks misspelled words, and as readable on a dark
    // background as on a light one.
    painter.setPen(QPen(QColor(Qt::red), 1.2));
    painter.drawPath(path);
    return wave;
}
