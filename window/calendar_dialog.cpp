#include "calendar_dialog.h"

#include "enhanced_text_edit.h"
#include "main_window.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QPushButton>
#include <QVBoxLayout>

CalendarDialog::CalendarDialog(MainWindow *parent) : QDialog(parent)
{
    setWindowTitle(tr("Select Date"));

    layout = new QVBoxLayout(this);
    calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("calendar"));
    const QDateEdit *selector = parent->dateSelector();
    // The calendar offers only days the date selector can take; it would
    // silently move any other day to the nearest one it accepts.
    calendar->setDateRange(selector->minimumDate(), selector->maximumDate());
    calendar->setSelectedDate(selector->date());
    layout->addWidget(calendar);
    connect(calendar, &QCalendarWidget::clicked, this, &CalendarDialog::date_selected);
    connect(calendar, &QCalendarWidget::activated, this, &CalendarDialog::date_selected);

    // Only here for its shortcut, so that "Ctrl+D" closes what "Ctrl+D"
    // opened. Outside the layout it stays a speck in the corner; it takes no
    // focus and is no default button, so Enter always reaches the calendar.
    dummyButton = new QPushButton(this);
    dummyButton->setObjectName(QStringLiteral("dummyButton"));
    dummyButton->setFixedSize(1, 1);
    dummyButton->setShortcut(QKeySequence(QStringLiteral("Ctrl+d")));
    dummyButton->setFocusPolicy(Qt::NoFocus);
    dummyButton->setAutoDefault(false);
    connect(dummyButton, &QPushButton::clicked, this, &CalendarDialog::hide_calendar_popup);

    calendar->setFocus();
}

MainWindow *CalendarDialog::mainWindow() const
{
    return static_cast<MainWindow *>(parentWidget());
}

void CalendarDialog::date_selected(QDate date)
{
    // Styles that activate items on a single click report one click twice;
    // the first report has already closed the dialog.
    if (!isVisible())
        return;
    mainWindow()->dateSelector()->setDate(date);
    mainWindow()->dateChanged();
    accept();
}

void CalendarDialog::hide_calendar_popup()
{
    mainWindow()->textBox()->setFocus();
    accept();
}

// Escape and the close button leave the date alone as well, and put the
// cursor back where the user writes.
void CalendarDialog::reject()
{
    mainWindow()->textBox()->setFocus();
    QDialog::reject();
}
