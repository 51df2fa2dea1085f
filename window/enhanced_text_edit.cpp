#include "enhanced_text_edit.h"

#include <QMimeData>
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

QString QEnhancedTextEdit::diaryText() const
{
    QString text = document()->toRawText();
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
