// SPDX-License-Identifier: GPL-3.0-or-later
#include "disk_change_note.h"

#include "readable_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>

// Shows at most one of two separately kept messages in a coloured frame that starts hidden. Each
// setter stores its own words and calls showWords, which picks the message, so clearing the one on
// top brings back the other if it is still set.
DiskChangeNote::DiskChangeNote(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("diskChangeNote"));
    setFrameShape(QFrame::StyledPanel);
    const TextHighlight colours = textHighlight(palette(), QColor(250, 225, 120));
    setStyleSheet(QStringLiteral("#diskChangeNote { background-color: %1; border: 1px solid "
                                 "palette(mid); border-radius: 4px; } #diskChangeNoteText { "
                                 "color: %2; }")
                          .arg(colours.background.name(), colours.text.name()));
    // Made without a parent: adding it to the row, which is this frame's layout, makes the frame
    // its owner.
    text = new QLabel;
    text->setObjectName(QStringLiteral("diskChangeNoteText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = new QHBoxLayout(this);
    row->addWidget(text, 1);
    hide();
}

void DiskChangeNote::setKindChange(const QString &words)
{
    kindChange = words;
    showWords();
}

void DiskChangeNote::setFileChange(const QString &words)
{
    fileChange = words;
    showWords();
}

QString DiskChangeNote::shownText() const
{
    // isHidden rather than isVisible: the words are also reported while the window around the note
    // is not shown itself. After hide() the label keeps its old words, hence the test.
    return isHidden() ? QString() : text->text();
}

void DiskChangeNote::showWords()
{
    const QString words = kindChange.isEmpty() ? fileChange : kindChange;
    if (words.isEmpty()) {
        hide();
        return;
    }
    if (text->text() != words)
        text->setText(words);
    // Said to a screen reader as it appears, as a status line would be.
    setAccessibleName(words);
    show();
}

// As the conflict note: a wrapped label's height follows its width.
void DiskChangeNote::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    text->setMinimumHeight(text->heightForWidth(text->width()));
}
