#pragma once

#include <QDate>
#include <QDialog>

class MainWindow;
class QCalendarWidget;
class QPushButton;
class QVBoxLayout;

// The small modal calendar behind "Select &date" and the date selector: one
// click or Enter moves the window to the chosen day and closes the dialog.
class CalendarDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CalendarDialog(MainWindow *parent);

public slots:
    void date_selected(QDate date);
    void hide_calendar_popup();
    void reject() override;

private:
    MainWindow *mainWindow() const;
    void markYear(int year);

    QVBoxLayout *layout = nullptr;
    QCalendarWidget *calendar = nullptr;
    QPushButton *dummyButton = nullptr;
    int markedYear = 0;
};
