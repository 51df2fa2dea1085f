// SPDX-License-Identifier: GPL-3.0-or-later
#include "area_cycle.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QPointer>
#include <QWidget>

#include <memory>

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

// Floated or docked from the keyboard, the panel keeps it, on the widget
// that had it if that is still shown: a floating panel is a window of its
// own, which the window system need not make active.
void keepKeyboardIn(QDockWidget *panel, QWidget *had)
{
    QPointer<QWidget> was = had;
    QMetaObject::invokeMethod(
            panel,
            [panel, was] {
                QWidget *to = was && was->isVisible() && panel->isAncestorOf(was)
                        ? was.data()
                        : AreaCycle::focusTarget(panel);
                panel->activateWindow();
                if (to)
                    to->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
}

} // namespace

void addPanelKeys(QDockWidget *panel, std::function<QWidget *()> home, bool closes)
{
    // Also the panel's context menu, where the mouse finds the keys.
    panel->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *leave = new QAction(closes ? QDockWidget::tr("Close Panel")
                                     : QDockWidget::tr("Back to the Text"),
                              panel);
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
    // A floating panel has the window system's title bar, without Qt's
    // button that docks it again: this key does it.
    auto *floating = new QAction(QDockWidget::tr("Float or Dock Panel"), panel);
    floating->setObjectName(QStringLiteral("floatPanel"));
    floating->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6));
    floating->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    panel->addAction(floating);
    QObject::connect(floating, &QAction::triggered, panel, [panel] {
        QWidget *had = QApplication::focusWidget();
        panel->setFloating(!panel->isFloating());
        keepKeyboardIn(panel, had);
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
        if (QLatin1String(name) != QLatin1String("qt_dockwidget_floatbutton"))
            continue;
        button->setToolTip(QDockWidget::tr("Float (Ctrl+Shift+F6 floats and docks)"));
        auto keyboardWasHere = std::make_shared<bool>(false);
        QObject::connect(button, &QAbstractButton::pressed, button,
                         [button, keyboardWasHere] { *keyboardWasHere = button->hasFocus(); });
        QObject::connect(button, &QAbstractButton::clicked, panel, [panel, keyboardWasHere] {
            if (*keyboardWasHere)
                keepKeyboardIn(panel, nullptr);
        });
    }
}
