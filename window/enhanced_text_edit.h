// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTextEdit>

#include <functional>

class QCompleter;
class QTextBlock;
struct WordSpan;

// The diary's text box: pasted or dropped text arrives without formatting,
// and a diary text comes back out exactly as it went in. Text holding long
// stretches without a place to break a line is wrapped anywhere instead of
// at word boundaries, so that it is laid out in time.
class QEnhancedTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit QEnhancedTextEdit(QWidget *parent = nullptr);

    // Shows text as plain text. Unlike setPlainText() and toPlainText(),
    // diaryText() gives back every character: no-break spaces, line
    // separators and the characters the text document keeps for itself
    // (U+2029, U+FDD0, U+FDD1) stay as they were; only the box's own line
    // breaks become LF.
    void setDiaryText(const QString &text);
    QString diaryText() const;
    // Whether diaryText() is, character for character, the text last given
    // to setDiaryText() while nothing was edited since: a carriage return is
    // the one character the box turns into something else.
    bool keepsGivenText() const { return givenTextKept; }

    // Where the text may differ from the text it held when markUnchanged()
    // was last called: the first `from` characters and the last `keptAtEnd`
    // are as they were; `size` is the length of the text now. A test of a
    // big text for changes then compares only that span. Before the first
    // markUnchanged() all of the text counts as changed.
    struct ChangedSpan
    {
        qsizetype from = 0;
        qsizetype keptAtEnd = 0;
        qsizetype size = 0;
    };
    ChangedSpan changedSpan() const;
    void markUnchanged();
    // Nothing at all was changed since markUnchanged(), not even a format.
    bool isUntouched() const { return !touched && document() == markedDocument; }
    // The characters from..to of diaryText(), without copying the rest.
    QString diaryTextBetween(qsizetype from, qsizetype to) const;

    // Offers the completer's tags while a tag is typed ("#" where a tag can
    // start, then letters): Tab takes the highlighted tag, Enter only one
    // chosen with the arrow keys (else it ends the line), Escape or any other
    // key goes on typing.
    void setTagCompleter(QCompleter *completer);
    // The "#" and letters of the tag being typed at the cursor, or "".
    QString tagPrefixAtCursor() const;

    // Words to draw with a red wavy underline, as misspelled words are
    // marked: spansOf gives a block's words, sorted, while the box paints
    // that block. Drawn over the text, they change nothing in the document.
    // Asked only while context lives; a null context draws none.
    using UnderlinedWords = std::function<QList<WordSpan>(const QTextBlock &)>;
    void setWavyUnderlines(const QObject *context, UnderlinedWords spansOf);

signals:
    // A "#" was typed where a tag can start.
    void tagStarted();

protected:
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void drawWavyUnderlines(const QRect &area);
    const QPixmap &waveTile(qreal amplitude);
    void insertTag(const QString &tag);
    void noteChange(int position, int removed, int added);
    void chooseWrapFor(int position, int removed, int added);
    void wrapAnywhere(bool anywhere);
    qsizetype textSize() const;
    QString shownAsDiary(QString text) const;
    ChangedSpan span;
    QMetaObject::Connection watching;
    QMetaObject::Connection wrapWatch;
    bool showingText = false;
    bool givenTextKept = false;
    bool touched = true;
    const QTextDocument *markedDocument = nullptr;
    QCompleter *tagCompleter = nullptr;
    // The arrow keys moved in the offered tags since they were offered.
    bool movedInOffer = false;
    QPointer<const QObject> underlineContext;
    UnderlinedWords underlinedWords;
    QPixmap wave;

    // The characters the document would turn into line breaks, and the
    // unused noncharacters standing in for them while they are shown.
    struct StandIn
    {
        char16_t original;
        char16_t shown;
    };
    QList<StandIn> standIns;
};
