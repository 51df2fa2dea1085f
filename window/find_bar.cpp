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

// Decides which of the two searches in refresh() runs: one capital anywhere in the words, as in
// "soRen", makes the whole query exact.
bool holdsCapital(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isUpper(); });
}

// A screen reader says name, not the arrow or cross drawn on the button.
QToolButton *addButton(QHBoxLayout *row, const QString &text, const QString &name,
                       const QString &tip)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setAccessibleName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    row->addWidget(button);
    return button;
}

} // namespace

FindBar::FindBar(QTextEdit *editor, QWidget *parent)
    : QWidget(parent), editor(editor), field(new QLineEdit), count(new QLabel)
{
    setObjectName(QStringLiteral("findBar"));
    field->setObjectName(QStringLiteral("findField"));
    field->setPlaceholderText(tr("Find in the shown text"));
    field->setAccessibleName(tr("Find in the shown text"));
    field->setClearButtonEnabled(true);
    field->installEventFilter(this);
    count->setObjectName(QStringLiteral("findCount"));
    count->setAccessibleName(tr("Matches"));

    // The widgets are made without a parent; adding them to this layout hands them to the bar,
    // which then deletes them.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(field, 1);
    row->addWidget(count);
    QToolButton *previous = addButton(row, QStringLiteral("▲"), tr("Previous match"),
                                      tr("Previous match (Shift+F3)"));
    QToolButton *next = addButton(row, QStringLiteral("▼"), tr("Next match"), tr("Next match (F3)"));
    QToolButton *done = addButton(row, QStringLiteral("✕"), tr("Close the find bar"),
                                  tr("Close (Escape)"));

    // refresh() has to come first, because findFrom() picks from the matches it collects. The
    // member is written this->editor since the constructor's parameter of the same name is not
    // captured.
    connect(field, &QLineEdit::textChanged, this, [this] {
        refresh();
        // Typing finds from where the selection starts, so each added letter
        // stays on the same match while it still fits.
        findFrom(this->editor->textCursor().selectionStart(), true);
    });
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(done, &QToolButton::clicked, this, &FindBar::close);
    // An edit shifts the text under the stored positions, so they are collected anew. A hidden bar
    // skips this, and open() catches up.
    connect(editor, &QTextEdit::textChanged, this, [this] {
        if (isVisible())
            refresh();
    });
    // A moved cursor leaves the matches as they are and can only change which one is current, so
    // the text is not searched again.
    connect(editor, &QTextEdit::cursorPositionChanged, this, [this] {
        if (isVisible())
            showHighlights();
    });
    hide();
}

void FindBar::open()
{
    show();
    refresh();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void FindBar::close()
{
    // Hidden first, so the editor's signals find the bar closed and do no work. The words stay in
    // the field for the next open().
    hide();
    matches.clear();
    editor->setExtraSelections({});
    editor->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext()
{
    if (!isVisible())
        open();
    // With a match selected, the search starts one further on, or it would find the same match
    // again: with matches at 4 and 10 and the first selected, it starts at 5 and finds 10. With
    // only the cursor at 4, the match at 4 itself is taken.
    findFrom(editor->textCursor().selectionStart() + (matchAtSelection() >= 0 ? 1 : 0), true);
}

void FindBar::findPrevious()
{
    if (!isVisible())
        open();
    // At the start of the text this passes -1, which lies before every match, so findFrom() wraps
    // to the last one.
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
    if (!query.isEmpty()) {
        const QString text = editor->document()->toPlainText();
        if (holdsCapital(query)) {
            // The search goes on after the end of each hit, so matches never overlap: "AA" in
            // "AAAA" is found at 0 and 2, not at 1. The query is not empty here, so each step
            // moves on.
            for (qsizetype hit = text.indexOf(query); hit >= 0;
                 hit = text.indexOf(query, hit + query.size()))
                matches.push_back({hit, query.size()});
        } else {
            matches = foldedMatches(text, query);
        }
    }
    showHighlights();
}

// The first match at or after position going forward, at or before it going
// back; past either end the search wraps around.
void FindBar::findFrom(qsizetype position, bool forward)
{
    if (matches.empty()) {
        showHighlights();
        return;
    }
    const auto startsBefore = [](const TextSpan &match, qsizetype at) { return match.start < at; };
    const auto startsAfter = [](qsizetype at, const TextSpan &match) { return at < match.start; };
    const int size = int(matches.size());
    int index;
    if (forward) {
        // With matches at 4, 10 and 20, position 11 gives index 2; position 21 gives 3, which is
        // past the end and becomes 0.
        index = int(std::lower_bound(matches.begin(), matches.end(), position, startsBefore)
                    - matches.begin());
        if (index == size)
            index = 0;
    } else {
        // The match before the first one that starts after position. With matches at 4, 10 and 20,
        // position 9 gives index 0; position 3 gives -1, which becomes 2.
        index = int(std::upper_bound(matches.begin(), matches.end(), position, startsAfter)
                    - matches.begin()) - 1;
        if (index < 0)
            index = size - 1;
    }
    select(index);
}

void FindBar::select(int index)
{
    const TextSpan &match = matches.at(size_t(index));
    QTextCursor cursor(editor->document());
    cursor.setPosition(int(match.start));
    cursor.setPosition(int(match.start + match.length), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    // The handler for cursor moves does this only while the bar is visible; this call keeps the
    // count and highlights right in either case.
    showHighlights();
}

// Index of the match the selection covers exactly, or -1. For a match at 4 of length 3, only the
// selection from 4 to 7 counts, not a bare cursor at 4. The binary search relies on matches being
// in text order.
int FindBar::matchAtSelection() const
{
    const QTextCursor cursor = editor->textCursor();
    const auto found = std::lower_bound(
            matches.begin(), matches.end(), qsizetype(cursor.selectionStart()),
            [](const TextSpan &match, qsizetype at) { return match.start < at; });
    return found != matches.end() && found->start == cursor.selectionStart()
                    && found->start + found->length == cursor.selectionEnd()
            ? int(found - matches.begin())
            : -1;
}

void FindBar::showHighlights()
{
    const int current = matchAtSelection();
    const int size = int(matches.size());
    if (field->text().isEmpty())
        count->clear();
    else if (matches.empty())
        count->setText(tr("No matches"));
    else if (current >= 0)
        count->setText(tr("%1 of %2").arg(current + 1).arg(size));
    else
        count->setText(size == 1 ? tr("1 match") : tr("%1 matches").arg(size));

    QList<QTextEdit::ExtraSelection> highlights;
    const TextHighlight all = textHighlight(editor->palette(), matchAccent);
    const TextHighlight selected = textHighlight(editor->palette(), currentMatchAccent);
    // Only the painting stops at the limit: the count above uses the full size, and findFrom()
    // still reaches the later matches, which then show by the editor's selection alone.
    for (int i = 0; i < size && i < highlightLimit; ++i) {
        const TextSpan &match = matches.at(size_t(i));
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = QTextCursor(editor->document());
        highlight.cursor.setPosition(int(match.start));
        highlight.cursor.setPosition(int(match.start + match.length), QTextCursor::KeepAnchor);
        const TextHighlight &colours = i == current ? selected : all;
        highlight.format.setBackground(colours.background);
        highlight.format.setForeground(colours.text);
        highlights.append(highlight);
    }
    // This replaces the whole earlier set, so an empty list is what removes old highlights when
    // nothing matches.
    editor->setExtraSelections(highlights);
}

// Sees the field's keys before the field does. Returning true keeps Enter and Escape from going
// any further; other keys reach the field as usual.
bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                findPrevious();
            else
                findNext();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
