#include "calendar_dialog.h"

#include "day_marks.h"
#include "readable_colours.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

CalendarDialog::CalendarDialog(QDate minimum, QDate maximum, QDate selected,
                               const DiaryFolder &folder, bool flagsShown, QWidget *parent)
    : QDialog(parent), folder(folder), flagsShown(flagsShown)
{
    setWindowTitle(tr("Select Date"));

    auto *column = new QVBoxLayout(this);
    calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(minimum, maximum);
    calendar->setSelectedDate(selected);
    column->addWidget(calendar);
    connect(calendar, &QCalendarWidget::clicked, this, &CalendarDialog::date_selected);
    connect(calendar, &QCalendarWidget::activated, this, &CalendarDialog::date_selected);
    markYear(calendar->yearShown());
    connect(calendar, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int) { markYear(year); });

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

// Days that hold text are bold; days with undone issues get a background
// that reads well on light and dark palettes. The year file is read once per
// year shown and never written.
void CalendarDialog::markYear(int year)
{
    if (year == markedYear)
        return;
    markedYear = year;
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    DayMarks marks;
    QString error;
    if (!folder.yearMarks(year, &marks, &error))
        return;
    const TextHighlight flag = textHighlight(calendar->palette(), flaggedDayAccent);

    QSet<QDate> days = marks.withText;
    if (flagsShown)
        days.unite(marks.flagged);
    for (const QDate &day : std::as_const(days)) {
        QTextCharFormat format;
        QStringList tips;
        if (marks.withText.contains(day)) {
            format.setFontWeight(QFont::Bold);
            tips << tr("This day holds text");
        }
        if (flagsShown && marks.flagged.contains(day)) {
            format.setBackground(flag.background);
            format.setForeground(flag.text);
            tips << tr("This day has undone issues");
        }
        format.setToolTip(tips.join(QLatin1Char('\n')));
        calendar->setDateTextFormat(day, format);
    }
}

void CalendarDialog::date_selected(QDate date)
{
    // Styles that activate items on a single click report one click twice;
    // the first report has already closed the dialog.
    if (!isVisible())
        return;
    emit dateChosen(date);
    accept();
}

void CalendarDialog::hide_calendar_popup()
{
    accept();
}
