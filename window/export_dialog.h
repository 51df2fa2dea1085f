// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_export.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QRadioButton;

// Asks what to export or print: the range (the shown day, its month, its
// year, all years, or from/to dates), whether to add the jumble and empty
// days, and, for export, the format. The caller runs it with exec() and reads
// request() when it was accepted.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Range { Day, Month, Year, AllYears, Dates };
    enum class Purpose { Export, Print };

    // years: the years that have a year file, for "all years".
    ExportDialog(Purpose purpose, QDate shown, const QList<int> &years, QWidget *parent = nullptr);

    // The chosen dates, options and format for the given DB folder.
    ExportRequest request(const DiaryFolder &folder) const;

    void setRange(Range range);
    void setDates(QDate from, QDate to);
    void setFormat(ExportFormat format);
    // Daily notes: one Markdown file per day in a folder, as the import of
    // daily notes reads them back (the command line's days-markdown).
    bool dayNotesChosen() const;
    void chooseDayNotes();
    void setIncludeJumble(bool include);
    void setIncludeEmptyDays(bool include);

private:
    QDate shown;
    QList<int> years;
    QRadioButton *dayButton = nullptr;
    QRadioButton *monthButton = nullptr;
    QRadioButton *yearButton = nullptr;
    QRadioButton *allYearsButton = nullptr;
    QRadioButton *datesButton = nullptr;
    QDateEdit *fromEdit = nullptr;
    QDateEdit *toEdit = nullptr;
    QCheckBox *jumbleBox = nullptr;
    QCheckBox *emptyDaysBox = nullptr;
    QComboBox *formatBox = nullptr;
};
