#include "enhanced_text_edit.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// QTextDocument stores a paragraph break as U+2029 and frame edges as U+FDD0
// and U+FDD1; inserted text holding them is cut into paragraphs there.
constexpr char16_t documentOwnCharacters[] = {0x2029, 0xFDD0, 0xFDD1};

} // namespace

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
    setPlainText(shown);
}

void QEnhancedTextEdit::markUnchanged()
{
    // The document the box shows may be replaced; the watch follows it.
    disconnect(watching);
    watching = connect(document(), &QTextDocument::contentsChange, this,
                       &QEnhancedTextEdit::noteChange);
    const qsizetype size = textSize();
    span = {size, size, size};
}

qsizetype QEnhancedTextEdit::textSize() const
{
    // The document counts the paragraph break it always holds at its end.
    return qMax(0, document()->characterCount() - 1);
}

void QEnhancedTextEdit::noteChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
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
