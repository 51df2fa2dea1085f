// SPDX-License-Identifier: GPL-3.0-or-later
#include "year_heatmap.h"

#include "focus_ring_style.h"
#include "heatmap_accessible.h"
#include "readable_colours.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// Draws one year as a grid of week columns and weekday rows, and turns clicks and keys into a
// chosen day. setYear stores the counts and a sorted list of the written days, against which
// levelOf ranks a day to pick its shade. Painting, hit testing and tool tips all take their
// squares from cellRect, so what is drawn and what reacts to the mouse agree. A shownYear of 0
// means no year has been set: nothing is painted and no point hits a day.
constexpr int rows = 7;
constexpr int smallestSquare = 8;
constexpr int squareForSizeHint = 14;
constexpr int largestSquare = 24;
constexpr int gap = 2;
// A year touches at most 54 weeks (a leap year that starts on the last day
// of a week).
constexpr int mostWeeks = 54;

// Linear in each channel: share 0 gives from and share 1 gives to. The result is opaque, as no
// alpha is passed on.
QColor mixed(const QColor &from, const QColor &to, double share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

} // namespace

std::array<QColor, 5> heatmapShades(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::WindowText);
    // The written days go from the base towards the highlight. A highlight
    // that hardly stands out from the base (a dark blue on a dark palette)
    // is first moved towards black or white until it does, or the palest
    // written days would look like no words at all.
    QColor full = palette.color(QPalette::Highlight);
    if (contrastRatio(full, base) < 3.0)
        full = readableOn(full, base);
    // The first entry is a placeholder; its tint can only be chosen once the palest written shade
    // is known.
    std::array<QColor, 5> shades{QColor(), mixed(base, full, 0.35), mixed(base, full, 0.55),
                                 mixed(base, full, 0.78), full};
    // A day without words is a faint tint of the text colour, fainter than
    // the palest written day.
    const double palest = contrastRatio(shades[1], base);
    double share = 0.08;
    shades[0] = mixed(base, text, share);
    // The limit lies halfway between no contrast (1.0) and the palest written shade: with a palest
    // of 1.5 the tint must fall below 1.25. At most four halvings, from 0.08 to 0.005, so the loop
    // ends even if the limit is never met.
    while (share > 0.005 && contrastRatio(shades[0], base) >= (1.0 + palest) / 2) {
        share /= 2;
        shades[0] = mixed(base, text, share);
    }
    return shades;
}

// Measured against Window rather than Base, because the ring is drawn in the gap round the square,
// where the widget's background shows.
QColor heatmapFocusColour(const QPalette &palette)
{
    return readableOn(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 3.0);
}

YearHeatmap::YearHeatmap(QWidget *parent) : QWidget(parent)
{
    installHeatmapAccessibility();
    setObjectName(QStringLiteral("yearHeatmap"));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(tr("Words written per day"));
    setAccessibleDescription(tr("The arrow keys move by a day and a week; Enter shows the day"));
}

// A day outside the shown year is only remembered, for setYear to use when that year is shown.
// Moving the current day here emits no dayChosen.
void YearHeatmap::setStartDay(QDate day)
{
    startDay = day;
    if (shownYear != 0 && day.year() == shownYear && current != day) {
        current = day;
        update();
        announceCurrentDay(this);
    }
}

// The parameters hide the members of the same name, hence this->. Setting the same year again, say
// with new counts, leaves the current day where the arrow keys put it.
void YearHeatmap::setYear(int year, const std::vector<int> &words, const std::vector<bool> &flagged)
{
    shownYear = year;
    this->words = words;
    this->flagged = flagged;
    written.clear();
    std::copy_if(words.begin(), words.end(), std::back_inserter(written),
                 [](int count) { return count > 0; });
    std::sort(written.begin(), written.end());
    if (current.year() != year)
        current = startDay.year() == year ? startDay : QDate(year, 1, 1);
    update();
}

// 1 January 2025 is a Wednesday (3): with Monday first (1) this gives 2, with Sunday first (7) it
// gives 3. Adding 7 keeps the remainder from going negative.
int YearHeatmap::leadingDays() const
{
    const int first = QLocale().firstDayOfWeek();
    return (QDate(shownYear, 1, 1).dayOfWeek() - first + 7) % 7;
}

// Rounds up to whole weeks: 2 leading days and 365 days give (2 + 365 + 6) / 7 = 53.
int YearHeatmap::weekCount() const
{
    return (leadingDays() + QDate(shownYear, 1, 1).daysInYear() + rows - 1) / rows;
}

YearHeatmap::Grid YearHeatmap::grid() const
{
    const QFontMetrics metrics = fontMetrics();
    int labelWidth = 0;
    for (int day = 1; day <= 7; ++day)
        labelWidth = std::max(labelWidth,
                              metrics.horizontalAdvance(QLocale().dayName(day, QLocale::ShortFormat)));
    const int left = labelWidth + 6;
    const int top = metrics.height() + 4;
    const int across = (width() - left) / std::max(1, weekCount());
    const int down = (height() - top) / rows;
    // The tighter direction decides the step, kept between 10 and 26 pixels. In a widget too small
    // for that the squares do not shrink further and the grid runs past the edge.
    return {QPoint(left, top),
            std::clamp(std::min(across, down), smallestSquare + gap, largestSquare + gap)};
}

int YearHeatmap::heightForWidth(int width) const
{
    // The origin depends on the font and the locale's day names, not on the widget's present size,
    // so it holds for the width asked about. Counting 54 weeks whatever the year keeps the height
    // the same from year to year.
    const int left = grid().origin.x();
    const int step = std::clamp((width - left) / mostWeeks, smallestSquare + gap, largestSquare + gap);
    return fontMetrics().height() + 4 + rows * step;
}

QSize YearHeatmap::sizeHint() const
{
    const int step = squareForSizeHint + gap;
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("Wed")) + 6 + mostWeeks * step,
                 fontMetrics().height() + 4 + rows * step);
}

QSize YearHeatmap::minimumSizeHint() const
{
    const int step = smallestSquare + gap;
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("Wed")) + 6 + mostWeeks * step,
                 fontMetrics().height() + 4 + rows * step);
}

QRect YearHeatmap::cellRect(QDate date) const
{
    if (shownYear == 0 || date.year() != shownYear)
        return QRect();
    const Grid at = grid();
    // Counts down each column, then across. With 2 leading days, 1 February (day 32) has index 33:
    // column 4, row 5.
    const int index = leadingDays() + date.dayOfYear() - 1;
    return QRect(at.origin.x() + index / rows * at.step, at.origin.y() + index % rows * at.step,
                 at.step - gap, at.step - gap);
}

QDate YearHeatmap::dateAt(QPoint point) const
{
    if (shownYear == 0)
        return QDate();
    const Grid at = grid();
    const QPoint inGrid = point - at.origin;
    // Negative offsets must go before the division, which rounds towards zero and would put a
    // point just left of the grid into column 0. The right side needs no check, as the date found
    // there is outside the year.
    if (inGrid.x() < 0 || inGrid.y() < 0 || inGrid.y() >= rows * at.step)
        return QDate();
    const int index = inGrid.x() / at.step * rows + inGrid.y() / at.step;
    const QDate date = QDate(shownYear, 1, 1).addDays(index - leadingDays());
    // cellRect is empty for a day outside the year and leaves out the gap, so both the blank cells
    // and the space between squares give no date.
    return cellRect(date).contains(point) ? date : QDate();
}

int YearHeatmap::wordsOn(QDate date) const
{
    // An invalid date has day 0, which wraps to a huge index and fails the size check. Days beyond
    // the end of the list count as 0 words.
    const size_t index = size_t(date.dayOfYear() - 1);
    return date.year() == shownYear && index < words.size() ? words[index] : 0;
}

bool YearHeatmap::flaggedOn(QDate date) const
{
    const size_t index = size_t(date.dayOfYear() - 1);
    return date.year() == shownYear && index < flagged.size() && flagged[index];
}

int YearHeatmap::levelOf(int count) const
{
    if (count <= 0 || written.empty())
        return 0;
    // By rank, not by share of the busiest day: one long day would
    // otherwise leave every other day in the palest shade.
    if (written.size() == 1)
        return 4;
    // Equal counts share the highest rank among them. For 10, 20, 20, 50 the ranks are 0, 2, 2, 3
    // and the levels 1, 3, 3, 4. A single written day has returned above, as the divisor would be
    // zero.
    const auto rank = std::upper_bound(written.begin(), written.end(), count) - written.begin() - 1;
    return 1 + int(3 * rank / qsizetype(written.size() - 1));
}

QString YearHeatmap::describe(QDate date) const
{
    const QLocale locale;
    const int count = wordsOn(date);
    QString text = locale.toString(date, QLocale::LongFormat) + QLatin1Char('\n')
            + (count == 1 ? tr("1 word") : tr("%1 words").arg(locale.toString(count)));
    if (flaggedOn(date))
        text += QLatin1Char('\n') + tr("Undone");
    return text;
}

void YearHeatmap::paintEvent(QPaintEvent *)
{
    if (shownYear == 0)
        return;
    QPainter painter(this);
    const QPalette colours = palette();
    const QColor base = colours.color(QPalette::Base);
    const QColor text = colours.color(QPalette::WindowText);
    const std::array<QColor, 5> shades = heatmapShades(colours);
    const QColor undone = readableOn(flaggedDayAccent, base);
    const Grid at = grid();

    painter.setPen(text);
    const QLocale locale;
    for (int month = 1; month <= 12; ++month) {
        const QRect first = cellRect(QDate(shownYear, month, 1));
        // Months start at least 28 days apart, so at least four columns: a label four steps wide
        // cannot reach into the next one.
        painter.drawText(QRect(first.left(), 0, 4 * at.step, at.origin.y() - 2),
                         Qt::AlignLeft | Qt::AlignBottom, locale.monthName(month, QLocale::ShortFormat));
    }
    for (int row = 0; row < rows; row += 2) {
        // Turns a row into Qt's day number, 1 for Monday to 7 for Sunday. With Sunday first, row 0
        // gives 7 and row 2 gives 2.
        const int day = (locale.firstDayOfWeek() - 1 + row) % 7 + 1;
        // A line's height, centred on the row: squares may be smaller than
        // the text.
        const int middle = at.origin.y() + row * at.step + (at.step - gap) / 2;
        const int line = fontMetrics().height();
        painter.drawText(QRect(0, middle - line / 2, at.origin.x() - 6, line),
                         Qt::AlignRight | Qt::AlignVCenter, locale.dayName(day, QLocale::ShortFormat));
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    for (QDate date(shownYear, 1, 1); date.year() == shownYear; date = date.addDays(1)) {
        const QRect cell = cellRect(date);
        painter.fillRect(cell, shades[levelOf(wordsOn(date))]);
        if (flaggedOn(date)) {
            painter.setPen(QPen(undone, 2));
            painter.setBrush(Qt::NoBrush);
            // The two-pixel pen straddles the rectangle's edge, so moving it in by one keeps the
            // outline within the square.
            painter.drawRect(cell.adjusted(1, 1, -1, -1));
        }
    }
    // In the gap round the square, which the undone outline inside it
    // leaves alone.
    if (hasFocus() && current.isValid())
        drawRing(&painter, cellRect(current).adjusted(-gap, -gap, gap, gap), gap,
                 heatmapFocusColour(colours));
}

void YearHeatmap::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // After the heatmap's own focus event, which Qt sends once this returns:
    // the reader goes on from the heatmap to its day.
    QMetaObject::invokeMethod(this, [this] { announceCurrentDay(this); }, Qt::QueuedConnection);
}

bool YearHeatmap::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QDate date = dateAt(help->pos());
        if (date.isValid()) {
            // Given the square's rectangle, Qt hides the tip once the pointer leaves that day.
            QToolTip::showText(help->globalPos(), describe(date), this, cellRect(date));
            return true;
        }
        // Beside the squares: the widget's own tip, how to choose a day.
    }
    return QWidget::event(event);
}

void YearHeatmap::mouseReleaseEvent(QMouseEvent *event)
{
    const QDate date = event->button() == Qt::LeftButton ? dateAt(event->position().toPoint())
                                                          : QDate();
    if (!date.isValid())
        return QWidget::mouseReleaseEvent(event);
    // Set before the signal, so a receiver that asks for currentDate, or hands the same day back
    // to setStartDay, finds it already in place.
    current = date;
    update();
    announceCurrentDay(this);
    emit dayChosen(date);
}

void YearHeatmap::keyPressEvent(QKeyEvent *event)
{
    int days = 0;
    switch (event->key()) {
    // A column is a week, so left and right move by seven days and keep the weekday.
    case Qt::Key_Left: days = -rows; break;
    case Qt::Key_Right: days = rows; break;
    case Qt::Key_Up: days = -1; break;
    case Qt::Key_Down: days = 1; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current.isValid())
            emit dayChosen(current);
        return;
    default:
        // Other keys go to the base class, which lets the parent widget have them.
        return QWidget::keyPressEvent(event);
    }
    const QDate next = current.addDays(days);
    // A step that would leave the year is dropped, not shortened: Left on 3 January stays there.
    // Moving only changes the current day; dayChosen waits for Enter or Space.
    if (next.year() == shownYear) {
        current = next;
        update();
        announceCurrentDay(this);
    }
}
