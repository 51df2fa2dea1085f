// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar_dialog.h"

#include "day_marks.h"
#include "readable_colours.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QScreen>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>

CalendarDialog::CalendarDialog(QDate minimum, QDate maximum, QDate selected,
                               const DiaryFolder &folder, bool flagsShown, QWidget *parent)
    : QDialog(parent), folder(folder), flagsShown(flagsShown)
{
    setWindowTitle(tr("Select Date"));
    // A title to move it by and a close button; a calendar has nothing to
    // minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    auto *column = new QVBoxLayout(this);
    calendar = new QCalendarWidget;
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setAccessibleName(tr("Calendar"));
    calendar->setDateRange(minimum, maximum);
    calendar->setSelectedDate(selected);
    column->addWidget(calendar);
    // The weekend's numbers come in Qt's pure red, which does not read on a
    // dark palette's base: the same red, moved just far enough to read.
    const QColor base = calendar->palette().color(QPalette::Base);
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day) {
        QTextCharFormat format = calendar->weekdayTextFormat(Qt::DayOfWeek(day));
        if (format.foreground().style() == Qt::NoBrush)
            continue;
        format.setForeground(readableOn(format.foreground().color(), base));
        calendar->setWeekdayTextFormat(Qt::DayOfWeek(day), format);
    }
    connect(calendar, &QCalendarWidget::clicked, this, &CalendarDialog::date_selected);
    connect(calendar, &QCalendarWidget::activated, this, &CalendarDialog::date_selected);
    // Qt's month buttons show arrows only, and its table of days is
    // unnamed; a screen reader says these.
    const std::pair<const char *, QString> named[] = {
            {"qt_calendar_prevmonth", tr("Previous month")},
            {"qt_calendar_nextmonth", tr("Next month")},
            {"qt_calendar_monthbutton", tr("Month")},
            {"qt_calendar_yearbutton", tr("Year")},
            {"qt_calendar_calendarview", tr("Days of the month")}};
    for (const auto &[objectName, name] : named) {
        if (QWidget *button = calendar->findChild<QWidget *>(QLatin1String(objectName)))
            button->setAccessibleName(name);
    }
    markYear(calendar->yearShown());
    connect(calendar, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int) { markYear(year); });

    // Only here for its shortcut, so that "Ctrl+D" closes what "Ctrl+D"
    // opened. Outside the layout it stays a speck in the corner; it takes no
    // focus and is no default button, so Enter always reaches the calendar.
    dummyButton = new QPushButton(this);
    dummyButton->setObjectName(QStringLiteral("dummyButton"));
    dummyButton->setAccessibleName(tr("Close the calendar (Ctrl+D)"));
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

void CalendarDialog::dropDownFrom(const QWidget *field)
{
    dropDownField = field;
    placeUnderField();
}

// Again once shown: the calendar settles its size only then.
void CalendarDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placeUnderField();
}

void CalendarDialog::placeUnderField()
{
    if (!dropDownField)
        return;
    const QWidget *field = dropDownField;
    const QPoint below = field->mapToGlobal(QPoint(0, field->height()));
    QPoint place = below;
    if (const QScreen *screen = field->screen()) {
        const QRect room = screen->availableGeometry();
        const QSize size = frameGeometry().size();
        if (below.y() + size.height() > room.bottom() + 1)
            place.setY(std::max(room.top(), field->mapToGlobal(QPoint(0, 0)).y() - size.height()));
        place.setX(std::clamp(place.x(), room.left(),
                              std::max(room.left(), room.right() + 1 - size.width())));
    }
    move(place);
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
