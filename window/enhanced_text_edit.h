#pragma once

#include <QTextEdit>

// The diary's text box: pasted or dropped text arrives without formatting.
class QEnhancedTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData *source) override;
};
