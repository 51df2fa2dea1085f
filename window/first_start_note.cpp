// SPDX-License-Identifier: GPL-3.0-or-later
#include "first_start_note.h"

#include "readable_colours.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

FirstStartNote::FirstStartNote(const QString &folder, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("firstStartNote"));
    setFrameShape(QFrame::StyledPanel);
    // Pale yellow on the palette's base, with its text made readable on it.
    const TextHighlight colours = textHighlight(palette(), QColor(250, 225, 120));
    setStyleSheet(QStringLiteral("#firstStartNote { background-color: %1; border: 1px solid "
                                 "palette(mid); border-radius: 4px; } #firstStartText { color: %2; }")
                          .arg(colours.background.name(), colours.text.name()));
    text = new QLabel(tr("Your diary's year files will be kept in \"%1\". To keep them "
                         "elsewhere, choose Extras, \"DB Folder selection\".")
                              .arg(QDir::toNativeSeparators(folder)));
    text->setObjectName(QStringLiteral("firstStartText"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *close = new QPushButton(tr("OK"));
    close->setObjectName(QStringLiteral("firstStartClose"));
    close->setAccessibleName(tr("Close the note about the diary's folder"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *row = new QHBoxLayout(this);
    row->addWidget(text, 1);
    row->addWidget(close, 0, Qt::AlignTop);
}

// A wrapped label's height depends on its width, which layouts do not pass
// on to the window's minimum size; without this the last line is cut off in
// a window of the default height.
void FirstStartNote::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    text->setMinimumHeight(text->heightForWidth(text->width()));
}
