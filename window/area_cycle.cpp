// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_cycle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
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
    QWidget *target = focusTarget(area);
    // A floating panel is a window of its own.
    if (!target->isActiveWindow())
        target->activateWindow();
    target->setFocus(by > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return area;
}

namespace {

// The last widget in inside that Tab stops at.
QWidget *lastTabStop(QWidget *inside)
{
    QWidget *last = nullptr;
    for (QWidget *widget = inside->nextInFocusChain(); widget && widget != inside;
         widget = widget->nextInFocusChain()) {
        if (inside->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus))
            last = widget;
    }
    return last;
}

} // namespace

void addPanelKeys(QDockWidget *panel, std::function<QWidget *()> home, bool closes)
{
    auto *leave = new QAction(panel);
    leave->setObjectName(QStringLiteral("leavePanel"));
    leave->setShortcut(QKeySequence(Qt::Key_Escape));
    leave->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    panel->addAction(leave);
    QObject::connect(leave, &QAction::triggered, panel, [panel, home = std::move(home), closes] {
        if (closes)
            panel->close();
        QWidget *back = home();
        if (!back)
            return;
        if (!back->isActiveWindow())
            back->activateWindow();
        back->setFocus(Qt::OtherFocusReason);
    });

    QWidget *before = panel->widget() ? lastTabStop(panel->widget()) : nullptr;
    for (const char *name : {"qt_dockwidget_floatbutton", "qt_dockwidget_closebutton"}) {
        auto *button = panel->findChild<QAbstractButton *>(QLatin1String(name),
                                                           Qt::FindDirectChildrenOnly);
        if (!button)
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        if (before)
            QWidget::setTabOrder(before, button);
        before = button;
    }
}
