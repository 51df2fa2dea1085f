// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_bar.h"

#include "readable_colours.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// A raw view of a whole year can hold many thousands of matches; painting
// each as its own highlight would slow every keystroke.
constexpr int highlightLimit = 2000;

// Searches the editor's text and keeps the count and the highlights in step with it. refresh()
// rebuilds the ascending list of match positions, findFrom() picks one relative to a position, and
// select() makes it the editor's selection. The current match is not stored: matchAtSelection()
// works it out from the selection, so a match counts as current however it came to be selected.
// The stored positions are used as they are, so a change of the query or the text has to be
// followed by refresh() before anything else relies on them.
bool holdsCapital(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isUpper(); });
}

QToolButton *addButton(QHBoxLayout *row, const QString &text, const QString &tip)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // The row already belongs to the bar, so adding the button also makes the bar its parent.
    row->addWidget(button);
    return button;
}

} // namespace

// The bar works on the editor but does not own it. The field and the label get the bar as their
// parent when they are added to the row.
FindBar::FindBar(QTextEdit *editor, QWidget *parent)
    : QWidget(parent), editor(editor), field(new QLineEdit), count(new QLabel)
{
    setObjectName(QStringLiteral("findBar"));
    field->setObjectName(QStringLiteral("findField"));
    field->setPlaceholderText(tr("Find in the shown text"));
    field->setClearButtonEnabled(true);
    // Lets eventFilter() see Enter and Escape before the field does.
    field->installEventFilter(this);
    count->setObjectName(QStringLiteral("findCount"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field, 1);
    row->addWidget(count);
    QToolButton *previous = addButton(row, QStringLiteral("▲"), tr("Previous match (Shift+F3)"));
    QToolButton *next = addButton(row, QStringLiteral("▼"), tr("Next match (F3)"));
    QToolButton *done = addButton(row, QStringLiteral("✕"), tr("Close (Escape)"));

    connect(field, &QLineEdit::textChanged, this, [this] {
        refresh();
        // Typing finds from where the selection starts, so each added letter
        // stays on the same match while it still fits.
        findFrom(this->editor->textCursor().selectionStart(), true);
    });
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(done, &QToolButton::clicked, this, &FindBar::close);
    // While the bar is hidden, edits cost no search; open() catches up with them.
    connect(editor, &QTextEdit::textChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    // Moving the cursor can leave or reach a match, which turns "2 of 5" into "5 matches" or back.
    connect(editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (isVisible())
            showHighlights();
    });
    hide();
}

// The field keeps its last query, so the matches dropped by close() are searched for anew.
// Selecting the query lets typing replace it.
void FindBar::open()
{
    show();
    refresh();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void FindBar::close()
{
    hide();
    matches.clear();
    editor->setExtraSelections({});
    editor->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext()
{
    if (!isVisible())
        open();
    // From a selected match the search starts one character on, or it would find the same match
    // again: with 10 selected it looks from 11. Otherwise a match right at the cursor is taken.
    findFrom(editor->textCursor().selectionStart() + (matchAtSelection() >= 0 ? 1 : 0), true);
}

void FindBar::findPrevious()
{
    if (!isVisible())
        open();
    // At the very start of the text this is -1, which findFrom() wraps round to the last match.
    findFrom(editor->textCursor().selectionStart() - 1, false);
}

QString FindBar::countText() const
{
    return count->text();
}

void FindBar::refresh()
{
    matches.clear();
    const QString query = field->text();
    matchLength = query.size();
    if (!query.isEmpty()) {
        // A query in small letters matches either case, while one capital makes the search exact:
        // "rome" finds "Rome", but "Rome" does not find "rome".
        const Qt::CaseSensitivity cs = holdsCapital(query) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // The plain text has one character for each position in the document, so an index in it
        // serves directly as a cursor position.
        const QString text = editor->document()->toPlainText();
        // The search goes on behind each match, so matches never overlap: "aa" is found in "aaaa"
        // at 0 and 2. The list comes out ascending, as the binary searches need it.
        for (qsizetype hit = text.indexOf(query, 0, cs); hit >= 0;
             hit = text.indexOf(query, hit + query.size(), cs))
            matches.append(hit);
    }
    showHighlights();
}

// The first match at or after position going forward, at or before it going
// back; past either end the search wraps around.
void FindBar::findFrom(qsizetype position, bool forward)
{
    if (matches.isEmpty()) {
        showHighlights();
        return;
    }
    int index;
    if (forward) {
        // With matches at 4, 10 and 25, position 11 gives 25, and position 26 runs off the end and
        // gives 4.
        index = int(std::lower_bound(matches.begin(), matches.end(), position) - matches.begin());
        if (index == matches.size())
            index = 0;
    } else {
        // With the same matches, position 9 gives 4, and position 3 comes to index -1 and gives
        // 25.
        index = int(std::upper_bound(matches.begin(), matches.end(), position) - matches.begin()) - 1;
        if (index < 0)
            index = int(matches.size()) - 1;
    }
    select(index);
}

void FindBar::select(int index)
{
    QTextCursor cursor(editor->document());
    cursor.setPosition(int(matches.at(index)));
    cursor.setPosition(int(matches.at(index) + matchLength), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    // Needed even when the cursor was already there and the editor reports no move.
    showHighlights();
}

// The index of the match that is selected exactly, or -1. With an empty query a bare cursor passes
// the length test, but the empty list still gives -1.
int FindBar::matchAtSelection() const
{
    const QTextCursor cursor = editor->textCursor();
    if (cursor.selectionEnd() - cursor.selectionStart() != matchLength)
        return -1;
    const auto found = std::lower_bound(matches.begin(), matches.end(), cursor.selectionStart());
    return found != matches.end() && *found == cursor.selectionStart()
            ? int(found - matches.begin())
            : -1;
}

void FindBar::showHighlights()
{
    const int current = matchAtSelection();
    if (field->text().isEmpty())
        count->clear();
    else if (matches.isEmpty())
        count->setText(tr("No matches"));
    else if (current >= 0)
        count->setText(tr("%1 of %2").arg(current + 1).arg(matches.size()));
    else
        count->setText(matches.size() == 1 ? tr("1 match") : tr("%1 matches").arg(matches.size()));

    QList<QTextEdit::ExtraSelection> highlights;
    const TextHighlight all = textHighlight(editor->palette(), matchAccent);
    const TextHighlight selected = textHighlight(editor->palette(), currentMatchAccent);
    // The count above covers every match, but those past the limit get no colour; there the
    // editor's own selection alone marks the current one.
    for (int i = 0; i < matches.size() && i < highlightLimit; ++i) {
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = QTextCursor(editor->document());
        highlight.cursor.setPosition(int(matches.at(i)));
        highlight.cursor.setPosition(int(matches.at(i) + matchLength), QTextCursor::KeepAnchor);
        const TextHighlight &colours = i == current ? selected : all;
        highlight.format.setBackground(colours.background);
        highlight.format.setForeground(colours.text);
        highlights.append(highlight);
    }
    // This replaces the editor's whole list of extra selections, so others set on the same editor
    // would be lost.
    editor->setExtraSelections(highlights);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            // True keeps the key from the field and from whatever would get it next.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
