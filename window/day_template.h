// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "day_templates.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;

// Extras, "Day Template…": edits the templates; the result is what
// templates() returns after the dialog was accepted.
class DayTemplateDialog : public QDialog
{
    Q_OBJECT

public:
    DayTemplateDialog(const DayTemplates &current, QWidget *parent = nullptr);
    DayTemplates templates() const;

private:
    void keepShown();
    void showChosen();

    DayTemplates edited;
    QCheckBox *perWeekday = nullptr;
    QComboBox *weekday = nullptr;
    QPlainTextEdit *text = nullptr;
    int shownIndex = -1; // -1 for every day, else the weekday's index
};
