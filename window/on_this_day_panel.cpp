// SPDX-License-Identifier: GPL-3.0-or-later
#include "on_this_day_panel.h"

#include "focus_ring_style.h"
#include "shown_date.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

OnThisDayPanel::OnThisDayPanel(QWidget *parent) : QDockWidget(tr("On This Day"), parent)
{
    setObjectName(QStringLiteral("onThisDayPanel"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    note = new QLabel;
    note->setObjectName(QStringLiteral("onThisDayNote"));
    note->setWordWrap(true);
    list = new QListWidget;
    list->setObjectName(QStringLiteral("onThisDayList"));
    list->setAccessibleName(tr("This date in earlier years"));
    list->setToolTip(tr("Click or press Enter to show the day"));
    // One line a day, cut to the panel's width; the tool tip has it whole.
    list->setTextElideMode(Qt::ElideRight);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSpacing(2);
    FocusRingStyle::mark(list);
    column->addWidget(note);
    column->addWidget(list);
    setWidget(content);
    list->installEventFilter(this);

    watcher = new QFutureWatcher<EarlierDays>(this);
    connect(watcher, &QFutureWatcher<EarlierDays>::finished, this, &OnThisDayPanel::showFound);
    connect(list, &QListWidget::itemActivated, this, &OnThisDayPanel::choose);
    connect(list, &QListWidget::itemClicked, this, &OnThisDayPanel::choose);
}

// A read still running holds a copy of the folder; it is waited for.
OnThisDayPanel::~OnThisDayPanel()
{
    watcher->waitForFinished();
}

void OnThisDayPanel::follow(const DiaryFolder &folder, QDate shown)
{
    this->folder = folder;
    this->shown = shown;
    // Set even while a read is running: read() then returns at once, and showFound finds the flag
    // when that read ends.
    outdated = true;
    if (isVisible())
        read();
}

bool OnThisDayPanel::isReading() const
{
    return reading || (outdated && isVisible());
}

void OnThisDayPanel::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    if (outdated)
        read();
}

void OnThisDayPanel::read()
{
    // One read at a time; the finished one starts the next when the date
    // moved on meanwhile.
    if (reading || !shown.isValid())
        return;
    reading = true;
    // Cleared before the job starts, so that a follow() during the read can set it again.
    outdated = false;
    listed = shown;
    // The job gets its own copies, as follow() may change the members while it runs.
    const DiaryFolder readFrom = folder;
    const QDate date = shown;
    watcher->setFuture(QtConcurrent::run([readFrom, date] { return earlierDaysOf(readFrom, date); }));
}

void OnThisDayPanel::showFound()
{
    reading = false;
    if (outdated) {
        read();
        return;
    }
    const EarlierDays found = watcher->result();
    list->clear();
    const QLocale locale;
    for (const EarlierDay &day : found.days) {
        // The date as the rest of the window writes it.
        auto *item = new QListWidgetItem(tr("%1: %2").arg(shownDate(day.date), day.firstLine));
        item->setData(Qt::UserRole, day.date);
        item->setToolTip(shownDate(day.date) + QLatin1Char('\n') + day.firstLine);
        list->addItem(item);
    }
    QStringList lines;
    if (found.days.empty())
        lines << tr("No earlier year has words on %1.")
                         .arg(locale.toString(listed, QStringLiteral("MM-dd")));
    lines << found.errors;
    note->setText(lines.join(QLatin1Char('\n')));
    note->setVisible(!lines.isEmpty());
    // A current row is where a screen reader's focus goes: made only while
    // the keyboard is in the list, never while the person writes.
    if (list->hasFocus())
        makeARowCurrent();
}

void OnThisDayPanel::makeARowCurrent()
{
    if (list->count() > 0 && !list->currentItem())
        list->setCurrentRow(0);
}

bool OnThisDayPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list && event->type() == QEvent::FocusIn)
        makeARowCurrent();
    return QDockWidget::eventFilter(watched, event);
}

void OnThisDayPanel::choose(QListWidgetItem *item)
{
    if (item)
        emit dayChosen(item->data(Qt::UserRole).toDate());
}
