// SPDX-License-Identifier: GPL-3.0-or-later
#include "month_bars.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

// Draws twelve monthly bars from one stored array of counts. setWords replaces the array, rebuilds
// the accessible description from it and asks for a repaint; painting and tool tips later read the
// same array and share columnRect, so the column that answers the mouse is the one that was drawn.
// Months are numbered from 1 and the array is indexed with month - 1.
MonthBars::MonthBars(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("monthBars"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAccessibleName(tr("Words written per month"));
}

void MonthBars::setWords(const std::array<int, 12> &words)
{
    this->words = words;
    QStringList described;
    for (int month = 1; month <= 12; ++month)
        described << describe(month);
    // describe() reads the stored words, so they had to be assigned before the loop above.
    setAccessibleDescription(described.join(QLatin1Char('\n')));
    update();
}

QSize MonthBars::sizeHint() const
{
    return QSize(12 * fontMetrics().horizontalAdvance(QStringLiteral("May ")), 8 * fontMetrics().height());
}

QSize MonthBars::minimumSizeHint() const
{
    return QSize(12 * fontMetrics().horizontalAdvance(QStringLiteral("M ")), 4 * fontMetrics().height());
}

QRect MonthBars::columnRect(int month) const
{
    // Whole pixels only: a width of 130 gives columns of 10, and the last 10 pixels on the right
    // belong to no month.
    const int across = width() / 12;
    return QRect((month - 1) * across, 0, across, height());
}

QRect MonthBars::barRect(int month) const
{
    const int most = *std::max_element(words.begin(), words.end());
    // The range is tested before the array is indexed. Past this line most is at least 1, so the
    // division below cannot be by zero.
    if (month < 1 || month > 12 || words[size_t(month - 1)] <= 0 || most <= 0)
        return QRect();
    const QRect column = columnRect(month);
    // A line under every bar for the month's name, and one over the tallest.
    const int line = fontMetrics().height();
    const int room = std::max(1, column.height() - 2 * line);
    // Widened to 64 bits because room times words can overflow an int. With room 90 and a busiest
    // month of 300 words, 100 words give 30 pixels; a share that rounds down to 0 still gets 1, so
    // the month stays visible.
    const int tall = std::max(1, int(qint64(room) * words[size_t(month - 1)] / most));
    const int margin = std::max(1, column.width() / 6);
    return QRect(column.left() + margin, column.bottom() - line - tall, column.width() - 2 * margin, tall);
}

int MonthBars::monthAt(QPoint point) const
{
    for (int month = 1; month <= 12; ++month) {
        if (columnRect(month).contains(point))
            return month;
    }
    return 0;
}

QString MonthBars::describe(int month) const
{
    const QLocale locale;
    const int count = words[size_t(month - 1)];
    const QString name = locale.standaloneMonthName(month, QLocale::LongFormat);
    return count == 1 ? tr("%1: 1 word").arg(name) : tr("%1: %2 words").arg(name, locale.toString(count));
}

void MonthBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette colours = palette();
    const QLocale locale;
    const int line = fontMetrics().height();
    for (int month = 1; month <= 12; ++month) {
        const QRect column = columnRect(month);
        const QRect bar = barRect(month);
        // An empty rectangle fills nothing, so a month without words gets only its name.
        painter.fillRect(bar, colours.color(QPalette::Highlight));
        painter.setPen(colours.color(QPalette::WindowText));
        if (!bar.isEmpty()) {
            const QString count = locale.toString(words[size_t(month - 1)]);
            // Over the bar when the column is wide enough for it.
            if (fontMetrics().horizontalAdvance(count) <= column.width())
                painter.drawText(QRect(column.left(), bar.top() - line, column.width(), line),
                                 Qt::AlignHCenter | Qt::AlignBottom, count);
        }
        // bottom() is the last row inside the column, hence the + 1 to make the label end exactly
        // on it.
        painter.drawText(QRect(column.left(), column.bottom() - line + 1, column.width(), line),
                         Qt::AlignCenter, locale.standaloneMonthName(month, QLocale::NarrowFormat));
    }
}

bool MonthBars::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // monthAt gives 0 outside the columns, which hides the tip. Passing the column's rectangle
        // makes Qt drop the tip once the mouse leaves that column.
        if (const int month = monthAt(help->pos()))
            QToolTip::showText(help->globalPos(), describe(month), this, columnRect(month));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
