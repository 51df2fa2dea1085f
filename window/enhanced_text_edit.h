#pragma once

#include <QTextEdit>

// The diary's text box: pasted or dropped text arrives without formatting,
// and a diary text comes back out exactly as it went in.
class QEnhancedTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

    // Shows text as plain text. Unlike setPlainText() and toPlainText(),
    // diaryText() gives back every character: no-break spaces, line
    // separators and the characters the text document keeps for itself
    // (U+2029, U+FDD0, U+FDD1) stay as they were; only the box's own line
    // breaks become LF.
    void setDiaryText(const QString &text);
    QString diaryText() const;

protected:
    void insertFromMimeData(const QMimeData *source) override;

private:
    // The characters the document would turn into line breaks, and the
    // unused noncharacters standing in for them while they are shown.
    struct StandIn
    {
        char16_t original;
        char16_t shown;
    };
    QList<StandIn> standIns;
};
