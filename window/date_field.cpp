// SPDX-License-Identifier: GPL-3.0-or-later
#include "date_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalBlocker>

namespace {

bool isDatePart(QChar c)
{
    return c.isDigit() || c == u'-' || c == u'/' || c == u'.';
}

// Year, month and day from the start of a text, in the order the field and
// the year files write them; what follows (a weekday) is let be when
// rest is set.
std::optional<QDate> dateAtStart(QStringView text, bool rest)
{
    static const QRegularExpression whole(QStringLiteral(
            R"(^\s*(\d{4})\s*[-/.]\s*(\d{1,2})\s*[-/.]\s*(\d{1,2})(?:\s+\S+)?\s*$)"));
    static const QRegularExpression leading(
            QStringLiteral(R"(^\s*(\d{4})\s*[-/.]\s*(\d{1,2})\s*[-/.]\s*(\d{1,2})(?!\d))"));
    const QRegularExpressionMatch match = (rest ? leading : whole).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.capturedView(1).toInt(), match.capturedView(2).toInt(),
                     match.capturedView(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

DateField::DateField(QDate date, QWidget *parent) : QDateEdit(date, parent)
{
    lineEdit()->installEventFilter(this);
}

std::optional<QDate> DateField::wholeDateIn(QStringView text)
{
    return dateAtStart(text, false);
}

// Tab leaves the field without a key press reaching keyPressEvent.
bool DateField::event(QEvent *event)
{
    if (typing && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            finishTyping();
    }
    return QDateEdit::event(event);
}

void DateField::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const bool plain =
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && text.size() == 1 && isDatePart(text.front())
        && (typing || text.front().isDigit())) {
        type(text.front());
        event->accept();
        return;
    }
    if (typing) {
        if (event->key() == Qt::Key_Backspace) {
            typed.chop(1);
            showTyped();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            cancelTyping();
            event->accept();
            return;
        }
        finishTyping();
    }
    if (event->matches(QKeySequence::Paste)) {
        if (const std::optional<QDate> pasted =
                    wholeDateIn(QGuiApplication::clipboard()->text().trimmed())) {
            setDate(*pasted);
            selectAll();
            event->accept();
            return;
        }
    }
    QDateEdit::keyPressEvent(event);
}

void DateField::focusOutEvent(QFocusEvent *event)
{
    if (typing)
        finishTyping();
    QDateEdit::focusOutEvent(event);
}

bool DateField::eventFilter(QObject *watched, QEvent *event)
{
    if (typing && watched == lineEdit()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick))
        finishTyping();
    return QDateEdit::eventFilter(watched, event);
}

// A date pasted over the whole text, from the line's own menu, is taken as
// a typed one is.
QValidator::State DateField::validate(QString &input, int &pos) const
{
    if (typing)
        return QValidator::Intermediate;
    const QValidator::State state = QDateEdit::validate(input, pos);
    if (state == QValidator::Acceptable)
        return state;
    const std::optional<QDate> pasted = wholeDateIn(input);
    if (!pasted || *pasted < minimumDate() || *pasted > maximumDate())
        return state;
    input = textFromDateTime(pasted->startOfDay());
    pos = int(input.size());
    return QValidator::Acceptable;
}

// What is typed replaces the selection, or the part of the date the cursor
// stands in.
void DateField::type(QChar typedCharacter)
{
    if (!typing) {
        const QLineEdit *edit = lineEdit();
        const QString shown = edit->text();
        qsizetype start = edit->cursorPosition();
        qsizetype end = start;
        if (edit->hasSelectedText()) {
            start = edit->selectionStart();
            end = start + edit->selectedText().size();
        } else {
            while (start > 0 && shown.at(start - 1).isLetterOrNumber())
                --start;
            while (end < shown.size() && shown.at(end).isLetterOrNumber())
                ++end;
        }
        before = shown.left(start);
        after = shown.mid(end);
        typed.clear();
        typing = true;
    }
    typed += typedCharacter;
    showTyped();
}

// A year followed by a separator starts a whole date: the rest of the
// field's text goes, whatever was selected.
void DateField::showTyped()
{
    static const QRegularExpression yearFirst(QStringLiteral(R"(^\d{4}[-/.])"));
    const bool whole = yearFirst.match(typed).hasMatch();
    const QString shown = whole ? typed : before + typed + after;
    QLineEdit *edit = lineEdit();
    // The field's own handling of text and cursor changes knows only its
    // format's parts; the typed text is the field's own until typing ends.
    const QSignalBlocker quiet(edit);
    edit->setText(shown);
    edit->setCursorPosition(int(whole ? typed.size() : before.size() + typed.size()));
}

void DateField::finishTyping()
{
    typing = false;
    std::optional<QDate> date = wholeDateIn(typed);
    if (!date)
        date = dateAtStart(QString(before + typed + after), true);
    if (date && *date >= minimumDate() && *date <= maximumDate())
        setDate(*date);
    else
        setDate(this->date()); // shows the date as it was
}

void DateField::cancelTyping()
{
    typing = false;
    setDate(date());
}
