// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QSettings;

// The text an empty day starts with in the one-day view: one for every day,
// or one for each weekday. It is only shown: it is saved, flagged and counted
// once the user changes it, like any words typed.
struct DayTemplates
{
    bool perWeekday = false;
    QString everyDay;
    std::array<QString, 7> weekdays; // Monday first

    // The template for date, lines ending in CR LF; empty for none.
    QString textFor(QDate date) const;
    // Every line of every template that holds more than white space,
    // trimmed: such lines in a saved day are the template's, not the user's.
    QStringList lines() const;

    static DayTemplates read(const QSettings &settings);
    // False when the settings could not be written.
    bool write(QSettings *settings) const;
};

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
