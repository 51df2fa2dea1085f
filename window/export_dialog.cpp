// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_dialog.h"

#include "export_formats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The field is made without a parent; the layout it is put into hands it to the dialog. The fixed
// display format keeps the year, month, day order in every locale.
QDateEdit *dateEdit(QDate date, const QString &name)
{
    auto *edit = new QDateEdit(date);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

// The format box's entry for daily notes, beside the ExportFormat values.
constexpr int dayNotesChoice = -1;

} // namespace

ExportDialog::ExportDialog(Purpose purpose, QDate shown, const QList<int> &years, QWidget *parent)
    : QDialog(parent), shown(shown), years(years)
{
    const bool exporting = purpose == Purpose::Export;
    setWindowTitle(exporting ? tr("Export") : tr("Print"));

    auto *rangeBox = new QGroupBox(tr("Days"));
    dayButton = new QRadioButton(tr("The shown day (%1)").arg(dayHeading(shown)));
    monthButton = new QRadioButton(tr("Its month (%1)").arg(monthHeading(shown)));
    yearButton = new QRadioButton(tr("Its year (%1)").arg(shown.year()));
    // The first and last entries stand for the span, so years must be sorted upwards. An empty
    // list has neither, hence the label without years.
    allYearsButton = new QRadioButton(
            years.isEmpty() ? tr("All years")
                            : tr("All years (%1 to %2)").arg(years.first()).arg(years.last()));
    datesButton = new QRadioButton(tr("From"));
    // The fields start with the whole shown month. Its end is found as the day before the next
    // month's first: for February 2024, 2024-02-01 becomes 2024-03-01 and then 2024-02-29.
    fromEdit = dateEdit(QDate(shown.year(), shown.month(), 1), QStringLiteral("fromDate"));
    toEdit = dateEdit(QDate(shown.year(), shown.month(), 1).addMonths(1).addDays(-1),
                      QStringLiteral("toDate"));
    // Heard on its own, each date field says which end of the range it is.
    fromEdit->setAccessibleName(tr("First day"));
    toEdit->setAccessibleName(tr("Last day"));
    dayButton->setObjectName(QStringLiteral("rangeDay"));
    monthButton->setObjectName(QStringLiteral("rangeMonth"));
    yearButton->setObjectName(QStringLiteral("rangeYear"));
    allYearsButton->setObjectName(QStringLiteral("rangeAllYears"));
    datesButton->setObjectName(QStringLiteral("rangeDates"));
    monthButton->setChecked(true);
    auto *datesRow = new QHBoxLayout;
    datesRow->addWidget(datesButton);
    datesRow->addWidget(fromEdit);
    datesRow->addWidget(new QLabel(tr("to")));
    datesRow->addWidget(toEdit);
    datesRow->addStretch();
    auto *rangeColumn = new QVBoxLayout(rangeBox);
    for (QRadioButton *button : {dayButton, monthButton, yearButton, allYearsButton})
        rangeColumn->addWidget(button);
    // The nested row gives its widgets to rangeBox too. With that common parent all five radio
    // buttons exclude one another, though one sits in a row of its own.
    rangeColumn->addLayout(datesRow);
    // Touching a date means the dates are wanted.
    for (QDateEdit *edit : {fromEdit, toEdit})
        connect(edit, &QDateEdit::dateChanged, datesButton, [this] { datesButton->setChecked(true); });

    jumbleBox = new QCheckBox(tr("Include the jumble"));
    jumbleBox->setObjectName(QStringLiteral("includeJumble"));
    emptyDaysBox = new QCheckBox(tr("Include empty days"));
    emptyDaysBox->setObjectName(QStringLiteral("includeEmptyDays"));

    // Each entry stores its ExportFormat as data, and the other methods look entries up by that,
    // not by position. The order still matters in one way: the first entry is the one chosen at
    // the start.
    formatBox = new QComboBox;
    formatBox->setObjectName(QStringLiteral("format"));
    formatBox->addItem(tr("Markdown (.md)"), int(ExportFormat::Markdown));
    formatBox->addItem(tr("HTML (.html)"), int(ExportFormat::Html));
    formatBox->addItem(tr("PDF (.pdf)"), int(ExportFormat::Pdf));
    formatBox->addItem(tr("Plain text (.txt)"), int(ExportFormat::Text));
    formatBox->addItem(tr("Daily notes (a folder, one .md per day)"), dayNotesChoice);

    auto *options = new QFormLayout;
    options->addRow(jumbleBox);
    options->addRow(emptyDaysBox);
    // For printing the box is left out of the form, but request() reads it all the same and gets
    // Markdown, its first entry.
    if (exporting)
        options->addRow(tr("Format:"), formatBox);
    else
        formatBox->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(exporting ? tr("Export…") : tr("Preview…"));
    // The button only closes the dialog as accepted, whatever its text says; the caller then
    // fetches request() and does the work.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *column = new QVBoxLayout(this);
    column->addWidget(rangeBox);
    column->addLayout(options);
    if (exporting) {
        // The diary's own files are private; an export is meant to be shared.
        auto *sharing = new QLabel(tr("Unlike the diary's own files, the exported file is not "
                                      "made private: others may read it as your usual file "
                                      "permissions (umask) allow."));
        sharing->setObjectName(QStringLiteral("exportSharingNote"));
        sharing->setWordWrap(true);
        column->addWidget(sharing);
    }
    column->addWidget(buttons);
}

// Turns the state of the widgets into a request with both ends of the range included and from not
// after to. It can be called after exec() has returned, as the widgets live as long as the dialog.
ExportRequest ExportDialog::request(const DiaryFolder &folder) const
{
    ExportRequest request;
    request.folder = folder;
    request.includeJumble = jumbleBox->isChecked();
    request.includeEmptyDays = emptyDaysBox->isChecked();
    // The daily notes entry stores -1, which must not be cast to an ExportFormat. Markdown stands
    // in for it, and the caller has to ask dayNotesChosen() to tell the two apart.
    request.format = dayNotesChosen() ? ExportFormat::Markdown
                                      : ExportFormat(formatBox->currentData().toInt());
    const QDate firstOfMonth(shown.year(), shown.month(), 1);
    if (dayButton->isChecked()) {
        request.from = request.to = shown;
    } else if (monthButton->isChecked()) {
        request.from = firstOfMonth;
        // Stepping to the next month and back a day also works across the year's end: 2023-12-01
        // becomes 2024-01-01, then 2023-12-31.
        request.to = firstOfMonth.addMonths(1).addDays(-1);
    } else if (yearButton->isChecked()) {
        request.from = QDate(shown.year(), 1, 1);
        request.to = QDate(shown.year(), 12, 31);
    } else if (allYearsButton->isChecked()) {
        // The shown year is included even when the folder has no year for it: with years 2019 to
        // 2022 and a day in 2024 shown, the range is 2019-01-01 to 2024-12-31. An empty list is
        // tested first because first() and last() need an entry.
        const int first = years.isEmpty() ? shown.year() : std::min(years.first(), shown.year());
        const int last = years.isEmpty() ? shown.year() : std::max(years.last(), shown.year());
        request.from = QDate(first, 1, 1);
        request.to = QDate(last, 12, 31);
    } else {
        // The fields do not limit each other, so the dates may be the wrong way round: 2024-05-10
        // and 2024-05-01 give a range from the 1st to the 10th.
        request.from = std::min(fromEdit->date(), toEdit->date());
        request.to = std::max(fromEdit->date(), toEdit->date());
    }
    return request;
}

void ExportDialog::setRange(Range range)
{
    // Checking one button unchecks the others. Dates takes the range from whatever the two fields
    // hold, so setDates() can come before or after.
    switch (range) {
    case Range::Day: dayButton->setChecked(true); break;
    case Range::Month: monthButton->setChecked(true); break;
    case Range::Year: yearButton->setChecked(true); break;
    case Range::AllYears: allYearsButton->setChecked(true); break;
    case Range::Dates: datesButton->setChecked(true); break;
    }
}

void ExportDialog::setDates(QDate from, QDate to)
{
    // A date that differs from the field's own also selects the dates button, through dateChanged.
    // Setting the dates already there sends no signal and leaves the range choice alone, so
    // setRange(Range::Dates) is needed to be sure of it.
    fromEdit->setDate(from);
    toEdit->setDate(to);
}

void ExportDialog::setFormat(ExportFormat format)
{
    // A format without an entry would give index -1, which leaves the box with nothing chosen.
    formatBox->setCurrentIndex(formatBox->findData(int(format)));
}

bool ExportDialog::dayNotesChosen() const
{
    // This holds only while no ExportFormat has the value of dayNotesChoice. With nothing chosen
    // the data converts to 0, which does not count as daily notes.
    return formatBox->currentData().toInt() == dayNotesChoice;
}

void ExportDialog::chooseDayNotes()
{
    formatBox->setCurrentIndex(formatBox->findData(dayNotesChoice));
}

void ExportDialog::setIncludeJumble(bool include)
{
    jumbleBox->setChecked(include);
}

void ExportDialog::setIncludeEmptyDays(bool include)
{
    emptyDaysBox->setChecked(include);
}
