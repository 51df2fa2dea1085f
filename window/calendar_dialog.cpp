#include "calendar_dialog.h"

#include "day_marks.h"
#include "diary_state.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "main_window.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QPushButton>
#include <QTextCharFormat>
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
    const QString path = getFilename(year, QStringLiteral("standard"));
    QString file;
    QString error;
    if (!fileio::exists(path) || !readDiaryFile(path, &file, &error))
        return;
    const DayMarks marks = markDays(file);
    const bool flagsShown = diaryState().undoneTrackerFlag;
    const bool darkPalette = calendar->palette().color(QPalette::Base).lightness() < 128;
    const QColor flagBackground = darkPalette ? QColor(0x7a, 0x4a, 0x00) : QColor(0xff, 0xd8, 0x99);
    const QColor flagText = darkPalette ? QColor(Qt::white) : QColor(Qt::black);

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
            format.setBackground(flagBackground);
            format.setForeground(flagText);
            tips << tr("This day has undone issues");
        }
        format.setToolTip(tips.join(QLatin1Char('\n')));
        calendar->setDateTextFormat(day, format);
    }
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
