// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text_fold.h"

#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QTextEdit;

// Find in the shown text: a bar below the text box. Every match is
// highlighted as the user types, the current one selected; "3 of 17" says
// where the selection stands. Case and accents do not count ("soren" finds
// "Søren"), as in the search of the whole diary, unless the words hold a
// capital letter: then they are found exactly as typed. Finding moves the cursor and the highlights, never the text.
class FindBar : public QWidget
{
    Q_OBJECT

public:
    explicit FindBar(QTextEdit *editor, QWidget *parent = nullptr);

    QLineEdit *queryField() const { return field; }
    QString countText() const;

public slots:
    // Shows the bar with its words selected, ready for typing.
    void open();
    // Both open the bar first when it is closed, and wrap around the text.
    void findNext();
    void findPrevious();
    // Hides the bar, drops the highlights and gives the focus to the text.
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void findFrom(qsizetype position, bool forward);
    void select(int index);
    void showHighlights();
    int matchAtSelection() const;

    QTextEdit *editor;
    QLineEdit *field;
    QLabel *count;
    std::vector<TextSpan> matches; // in text order
};
