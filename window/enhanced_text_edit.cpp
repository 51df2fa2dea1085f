#include "enhanced_text_edit.h"

#include <QMimeData>

void QEnhancedTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        insertPlainText(source->text());
    else
        QTextEdit::insertFromMimeData(source);
}
