// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_template.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Edits a copy of the templates through a single text box, which shows either the text for every
// day or that of one weekday. shownIndex says which of these the box holds now. On each switch
// keepShown writes the box back to that place before showChosen moves shownIndex and refills the
// box, so the order of the two matters. The caller's templates stay as they were; templates()
// gives the result, with the text still in the box.
DayTemplateDialog::DayTemplateDialog(const DayTemplates &current, QWidget *parent)
    : QDialog(parent), edited(current)
{
    setWindowTitle(tr("Day Template"));
    auto *column = new QVBoxLayout(this);
    auto *note = new QLabel(tr("An empty day starts with this text. It is saved only once you "
                               "change it, and until then it neither marks the day nor counts "
                               "as words."));
    note->setWordWrap(true);
    perWeekday = new QCheckBox(tr("One template for each &weekday"));
    perWeekday->setObjectName(QStringLiteral("templatePerWeekday"));
    weekday = new QComboBox;
    weekday->setObjectName(QStringLiteral("templateWeekday"));
    // Named for what it chooses, not only by the day it shows.
    weekday->setAccessibleName(tr("Weekday of the template"));
    const QLocale locale;
    for (int day = 1; day <= 7; ++day)
        weekday->addItem(locale.dayName(day, QLocale::LongFormat));
    text = new QPlainTextEdit;
    text->setObjectName(QStringLiteral("templateText"));
    text->setAccessibleName(tr("Template text"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    column->addWidget(note);
    column->addWidget(perWeekday);
    column->addWidget(weekday);
    column->addWidget(text);
    column->addWidget(buttons);
    resize(480, 360);

    // Set before toggled is connected: with a template per weekday, the signal would run keepShown
    // on the still empty box and blank the text for every day.
    perWeekday->setChecked(edited.perWeekday);
    weekday->setEnabled(edited.perWeekday);
    showChosen();
    connect(perWeekday, &QCheckBox::toggled, this, [this](bool on) {
        keepShown();
        edited.perWeekday = on;
        weekday->setEnabled(on);
        showChosen();
    });
    connect(weekday, &QComboBox::currentIndexChanged, this, [this] {
        // The combo box has already moved to the new day here, so keepShown goes by shownIndex,
        // which still names the old one.
        keepShown();
        showChosen();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DayTemplateDialog::keepShown()
{
    if (shownIndex < 0)
        edited.everyDay = text->toPlainText();
    else
        edited.weekdays[size_t(shownIndex)] = text->toPlainText();
}

void DayTemplateDialog::showChosen()
{
    // Index 0 is Monday, as the list was filled from day 1, so Wednesday is weekdays[2].
    shownIndex = edited.perWeekday ? weekday->currentIndex() : -1;
    text->setPlainText(shownIndex < 0 ? edited.everyDay : edited.weekdays[size_t(shownIndex)]);
}

DayTemplates DayTemplateDialog::templates() const
{
    DayTemplates result = edited;
    if (shownIndex < 0)
        result.everyDay = text->toPlainText();
    else
        result.weekdays[size_t(shownIndex)] = text->toPlainText();
    return result;
}
