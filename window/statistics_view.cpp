// SPDX-License-Identifier: GPL-3.0-or-later
#include "statistics_view.h"

#include "month_bars.h"
#include "year_heatmap.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Lays out the statistics dialog and fills it from counts made on another thread. follow() and
// showYear() store what to count and mark the view outdated; the count starts at once if the view
// is visible, else in showEvent(). count() hands copies of the inputs to the worker, and
// showCounted() fills the heatmap, bars and figures when it is done. The flags outdated and
// counting tie these steps together: a change during a count leads to another count instead of a
// display. showYear() has to be called once before anything is counted, since year starts at 0.
QLabel *figureLabel(const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Only exactly 1 takes the singular, so 0 gives "0 days". The number is written the locale's way,
// such as "1,200 days" in English. The texts are looked up through StatisticsView::tr because a
// free function has no translation context of its own.
QString daysText(int days)
{
    return days == 1 ? StatisticsView::tr("1 day")
                     : StatisticsView::tr("%1 days").arg(QLocale().toString(days));
}

} // namespace

StatisticsView::StatisticsView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("statisticsView"));
    setWindowTitle(tr("Statistics"));
    setModal(false);

    previousYear = new QPushButton(tr("&Previous Year"));
    previousYear->setObjectName(QStringLiteral("previousYear"));
    nextYear = new QPushButton(tr("&Next Year"));
    nextYear->setObjectName(QStringLiteral("nextYear"));
    // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press one
    // of them. Enter is meant for choosing a day in the heatmap.
    for (QPushButton *button : {previousYear, nextYear})
        button->setAutoDefault(false);
    yearLabel = new QLabel;
    yearLabel->setObjectName(QStringLiteral("statisticsYear"));
    yearLabel->setAlignment(Qt::AlignCenter);
    QFont bigger = yearLabel->font();
    // Scaled from the current font, so it follows the user's font size: 10 points become 14.
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    bigger.setBold(true);
    yearLabel->setFont(bigger);
    auto *years = new QHBoxLayout;
    years->addWidget(previousYear);
    years->addWidget(yearLabel, 1);
    years->addWidget(nextYear);

    heatmap = new YearHeatmap;
    heatmap->setToolTip(tr("Click a day, or move to it with the arrow keys and press Enter, to show it"));

    auto *figures = new QGridLayout;
    yearHeading = new QLabel;
    auto *allYears = new QLabel(tr("All years"));
    for (QLabel *heading : {yearHeading, allYears}) {
        heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
    }
    figures->addWidget(yearHeading, 0, 1);
    figures->addWidget(allYears, 0, 2);
    wordsInYear = figureLabel(QStringLiteral("wordsInYear"));
    wordsInAllYears = figureLabel(QStringLiteral("wordsInAllYears"));
    daysInYear = figureLabel(QStringLiteral("daysInYear"));
    daysInAllYears = figureLabel(QStringLiteral("daysInAllYears"));
    averageInYear = figureLabel(QStringLiteral("averageInYear"));
    averageInAllYears = figureLabel(QStringLiteral("averageInAllYears"));
    currentStreak = figureLabel(QStringLiteral("currentStreak"));
    longestStreak = figureLabel(QStringLiteral("longestStreak"));
    // A null inYear marks a figure that exists for the whole diary only; its cell in the year
    // column stays empty.
    const struct
    {
        QString name;
        QLabel *inYear;
        QLabel *inAll;
    } rows[] = {{tr("Words"), wordsInYear, wordsInAllYears},
                {tr("Days written"), daysInYear, daysInAllYears},
                {tr("Words per day written"), averageInYear, averageInAllYears},
                {tr("Current streak"), nullptr, currentStreak},
                {tr("Longest streak"), nullptr, longestStreak}};
    int row = 1;
    for (const auto &figure : rows) {
        figures->addWidget(new QLabel(figure.name), row, 0);
        if (figure.inYear)
            figures->addWidget(figure.inYear, row, 1);
        figures->addWidget(figure.inAll, row, 2);
        ++row;
    }
    // Row 0 holds the headings and the five figures take rows 1 to 5, so row is now 6. This empty
    // row takes the spare height and keeps the figures together at the top.
    figures->setRowStretch(row, 1);
    figures->setHorizontalSpacing(16);

    bars = new MonthBars;
    auto *below = new QHBoxLayout;
    below->addLayout(figures);
    below->addWidget(bars, 1);

    note = new QLabel;
    note->setObjectName(QStringLiteral("statisticsNote"));
    note->setWordWrap(true);
    note->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);

    auto *column = new QVBoxLayout(this);
    column->addLayout(years);
    column->addWidget(heatmap);
    column->addLayout(below, 1);
    column->addWidget(note);
    column->addWidget(buttons);

    watcher = new QFutureWatcher<DiaryStatistics>(this);
    connect(watcher, &QFutureWatcher<DiaryStatistics>::finished, this, &StatisticsView::showCounted);
    // No range check is needed here, as showYear() ignores a year outside 1 to 9999.
    connect(previousYear, &QPushButton::clicked, this, [this] { showYear(year - 1); });
    connect(nextYear, &QPushButton::clicked, this, [this] { showYear(year + 1); });
    connect(heatmap, &YearHeatmap::dayChosen, this, &StatisticsView::dayChosen);
    // The Close button has the reject role, so a click on it arrives as rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// A count still running uses the counter and a copy of the folder; it is
// waited for.
StatisticsView::~StatisticsView()
{
    watcher->waitForFinished();
}

void StatisticsView::follow(const DiaryFolder &folder, QDate today, const QStringList &templateLines)
{
    this->folder = folder;
    this->today = today;
    this->templateLines = templateLines;
    // Set even while hidden, so that showEvent() counts when the view is next opened.
    outdated = true;
    if (isVisible())
        count();
}

void StatisticsView::showYear(int year)
{
    if (year < 1 || year > 9999)
        return;
    this->year = year;
    // The label and buttons change at once, while the figures and their heading keep the former
    // year until its count is done. This lets the user click on through several years without
    // waiting.
    yearLabel->setText(QString::number(year));
    previousYear->setEnabled(year > 1);
    nextYear->setEnabled(year < 9999);
    outdated = true;
    if (isVisible())
        count();
}

void StatisticsView::startAt(QDate day)
{
    heatmap->setStartDay(day);
}

bool StatisticsView::isCounting() const
{
    // A hidden view that is outdated does not count as busy, because nothing starts until it is
    // shown.
    return counting || (outdated && isVisible());
}

void StatisticsView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (outdated)
        count();
}

void StatisticsView::count()
{
    // One count at a time; the finished one starts the next when the diary
    // or the year changed meanwhile.
    if (counting || year == 0)
        return;
    counting = true;
    // Cleared before the work starts, not after it: a follow() or showYear() during the count sets
    // it again, and showCounted() sees that its result is too old.
    outdated = false;
    // The worker uses the counter itself, not a copy, so that counts kept in it serve the next
    // run. This holds only because the counting flag admits one run at a time. The other inputs
    // are copied, as the GUI thread may change the members meanwhile.
    StatisticsCounter *counts = &counter;
    const DiaryFolder readFrom = folder;
    const int countedYear = year;
    const QDate endOfStreaks = today;
    const QStringList notWords = templateLines;
    watcher->setFuture(QtConcurrent::run([counts, readFrom, countedYear, endOfStreaks, notWords] {
        return counts->count(readFrom, countedYear, endOfStreaks, notWords);
    }));
}

void StatisticsView::showCounted()
{
    // Has to come before the call of count() below, which returns at once while counting is set.
    counting = false;
    if (outdated) {
        count();
        return;
    }
    const DiaryStatistics counted = watcher->result();
    const QLocale locale;
    // The year is taken from the result, so the heatmap and heading name the year that was
    // counted.
    heatmap->setYear(counted.year, counted.wordsPerDay, counted.flaggedDays);
    bars->setWords(counted.wordsPerMonth);
    yearHeading->setText(QString::number(counted.year));
    wordsInYear->setText(locale.toString(counted.wordsInYear));
    wordsInAllYears->setText(locale.toString(counted.wordsInAllYears));
    daysInYear->setText(locale.toString(counted.daysInYear));
    daysInAllYears->setText(locale.toString(counted.daysInAllYears));
    // One digit after the decimal point: an average of 116.667 shows as 116.7 in an English
    // locale.
    averageInYear->setText(locale.toString(counted.averageWordsPerDayWrittenInYear(), 'f', 1));
    averageInAllYears->setText(locale.toString(counted.averageWordsPerDayWritten(), 'f', 1));
    currentStreak->setText(daysText(counted.currentStreak));
    longestStreak->setText(daysText(counted.longestStreak));
    note->setText(counted.errors.join(QLatin1Char('\n')));
    // Hidden again after a count without errors, so an earlier message does not linger.
    note->setVisible(!counted.errors.isEmpty());
}
