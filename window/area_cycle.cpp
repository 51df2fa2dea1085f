// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_cycle.h"

#include <QApplication>
#include <QWidget>

AreaCycle::AreaCycle(std::function<QList<QWidget *>()> areas) : areas(std::move(areas)) {}

QWidget *AreaCycle::next()
{
    return step(+1);
}

QWidget *AreaCycle::previous()
{
    return step(-1);
}

namespace {

bool takesFocus(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(widget->window())
            && widget->isEnabled();
}

} // namespace

QWidget *AreaCycle::focusTarget(QWidget *area)
{
    if (takesFocus(area))
        return area;
    // The focus chain is the order Tab goes in; the first stop inside area.
    for (QWidget *widget = area->nextInFocusChain(); widget && widget != area;
         widget = widget->nextInFocusChain()) {
        if (area->isAncestorOf(widget) && takesFocus(widget))
            return widget;
    }
    return nullptr;
}

QWidget *AreaCycle::step(int by)
{
    QList<QWidget *> shown;
    for (QWidget *area : areas()) {
        if (area && area->isVisible() && focusTarget(area))
            shown << area;
    }
    if (shown.isEmpty())
        return nullptr;
    const QWidget *focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (focus && (shown.at(i) == focus || shown.at(i)->isAncestorOf(focus)))
            at = i;
    }
    const qsizetype count = shown.size();
    const qsizetype to = at < 0 ? (by > 0 ? 0 : count - 1) : ((at + by) % count + count) % count;
    QWidget *area = shown.at(to);
    focusTarget(area)->setFocus(by > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return area;
}
