// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

class QCalendarWidget;
class QPushButton;

// The small modal calendar behind "Select &date" and the date selector: one
// click or Enter reports the chosen day by dateChosen and closes the dialog.
class CalendarDialog : public QDialog
{
    Q_OBJECT

public:
    // The calendar offers the days from minimum to maximum, starting at
    // selected; days of folder's year files that hold text are bold, and
    // flagged days are highlighted when flagsShown.
    CalendarDialog(QDate minimum, QDate maximum, QDate selected, const DiaryFolder &folder,
                   bool flagsShown, QWidget *parent = nullptr);

    // Places the dialog right under field, as a drop-down list would be; above
    // it where the screen has no room below.
    void dropDownFrom(const QWidget *field);

signals:
    // The receiver shows the day before the dialog closes.
    void dateChosen(QDate date);

public slots:
    void date_selected(QDate date);
    void hide_calendar_popup();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void markYear(int year);
    void placeUnderField();

    QCalendarWidget *calendar = nullptr;
    QPushButton *dummyButton = nullptr;
    DiaryFolder folder;
    bool flagsShown = false;
    int markedYear = 0;
    QPointer<const QWidget> dropDownField;
};
