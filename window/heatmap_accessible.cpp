// SPDX-License-Identifier: GPL-3.0-or-later
#include "heatmap_accessible.h"

#include "year_heatmap.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {

// Presents the year heatmap to assistive technology as a list of days, each addressed by its
// zero-based place in the year. Qt asks the installed factory for the list, the list makes day
// items on demand and registers them with QAccessible, and an item reads its name, place and state
// from the heatmap at each query, so a change of year needs no new items. A day's date is 1
// January plus its index: 59 is 29 February in 2024 but 1 March in 2023. Without a year above 0
// the date is invalid.
QDate dayAt(const YearHeatmap *heatmap, int index)
{
    return heatmap->year() > 0 ? QDate(heatmap->year(), 1, 1).addDays(index) : QDate();
}

// One day of the shown year, by its place in the year: it names whichever
// year the heatmap shows.
class HeatmapDay : public QAccessibleInterface
{
public:
    HeatmapDay(YearHeatmap *heatmap, int index) : heatmap(heatmap), index(index) {}

    bool isValid() const override
    {
        // Index 365 exists in leap years only: with 2023 shown it lands on 1 January 2024, so the
        // item is invalid until a leap year is shown again.
        return heatmap && heatmap->year() > 0 && dayAt(heatmap, index).year() == heatmap->year();
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return heatmap ? heatmap->window()->windowHandle() : nullptr;
    }
    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation) const override
    {
        return {};
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(heatmap.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return QString();
        // Read as one line.
        return heatmap->describe(dayAt(heatmap, index)).replace(u'\n', QStringLiteral(", "));
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect cell = heatmap->cellRect(dayAt(heatmap, index));
        // Accessibility clients expect screen coordinates, while cellRect() is used here in the
        // widget's own.
        return QRect(heatmap->mapToGlobal(cell.topLeft()), cell.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // The current day stays selected when the heatmap loses the keyboard; focused also needs
        // the widget to have it.
        const bool current = dayAt(heatmap, index) == heatmap->currentDate();
        state.selected = current;
        state.focused = current && heatmap->hasFocus();
        return state;
    }

private:
    // Turns null when the widget is destroyed, which makes isValid() false instead of leaving a
    // dangling pointer.
    QPointer<YearHeatmap> heatmap;
    int index;
};

class HeatmapAccessible : public QAccessibleWidget
{
public:
    explicit HeatmapAccessible(YearHeatmap *heatmap)
        : QAccessibleWidget(heatmap, QAccessible::List)
    {
    }
    ~HeatmapAccessible() override
    {
        // Registered items belong to QAccessible's cache, so they are removed by id and not
        // deleted directly.
        for (QAccessible::Id id : std::as_const(dayIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const int year = heatmap()->year();
        return year > 0 ? QDate(year, 1, 1).daysInYear() : 0;
    }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A day keeps one object and one id however often it is asked for, also after the heatmap
        // has moved to another year.
        if (const auto known = dayIds.constFind(index); known != dayIds.constEnd())
            return QAccessible::accessibleInterface(*known);
        auto *day = new HeatmapDay(heatmap(), index);
        dayIds.insert(index, QAccessible::registerAccessibleInterface(day));
        return day;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
        return dayIds.key(id, -1);
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QDate date = heatmap()->dateAt(heatmap()->mapFromGlobal(QPoint(x, y)));
        // dayOfYear() counts from 1 and children from 0: 1 February is day 32, so child 31.
        return date.isValid() ? child(date.dayOfYear() - 1) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const QDate current = heatmap()->currentDate();
        // The current day may lie outside the shown year, and its index would then name the wrong
        // day.
        if (!heatmap()->hasFocus() || !current.isValid() || current.year() != heatmap()->year())
            return nullptr;
        return child(current.dayOfYear() - 1);
    }

private:
    YearHeatmap *heatmap() const { return static_cast<YearHeatmap *>(widget()); }

    // Made when first asked for, kept while the heatmap lives.
    mutable QHash<int, QAccessible::Id> dayIds;
};

QAccessibleInterface *heatmapFactory(const QString &className, QObject *object)
{
    // The class name is what makes the cast below valid; null leaves other objects to other
    // factories.
    if (className == QLatin1String("YearHeatmap") && object && object->isWidgetType())
        return new HeatmapAccessible(static_cast<YearHeatmap *>(object));
    return nullptr;
}

} // namespace

void installHeatmapAccessibility()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(heatmapFactory);
    installed = true;
}

void announceCurrentDay(YearHeatmap *heatmap)
{
    const QDate current = heatmap->currentDate();
    if (!QAccessible::isActive() || !heatmap->hasFocus() || !current.isValid()
        || current.year() != heatmap->year())
        return;
    QAccessibleEvent event(heatmap, QAccessible::Focus);
    // The index must count as child() does, since the reader finds the focused day through it.
    event.setChild(current.dayOfYear() - 1);
    QAccessible::updateAccessibility(&event);
}
