// SPDX-License-Identifier: GPL-3.0-or-later
#include "deferred_icon_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace {

// Stands for a standard icon of the base style and asks the style for it
// the first time it is drawn or measured.
class DeferredIconEngine : public QIconEngine
{
public:
    // Only what the later request needs is kept. The option itself is not stored, because it need
    // not outlive the call that passed it, so its direction is copied out. The casts drop const
    // because QPointer and the members hold plain pointers.
    DeferredIconEngine(const QStyle *base, QStyle::StandardPixmap which,
                       const QStyleOption *option, const QWidget *widget)
        : base(const_cast<QStyle *>(base)), which(which), widget(const_cast<QWidget *>(widget))
    {
        // What the style reads from the option for these icons: the
        // direction the arrows point in.
        direction = option ? option->direction : QGuiApplication::layoutDirection();
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // A copy carries made and real along: one taken before the first use asks the style itself
    // later, one taken after it already has the icon.
    QIconEngine *clone() const override { return new DeferredIconEngine(*this); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }

private:
    const QIcon &icon()
    {
        // Set before the style is asked, so an icon that comes back null is not asked for again.
        // If the style is gone by then, real stays a null icon, and drawing it paints nothing.
        if (!made) {
            made = true;
            QStyleOption option;
            option.direction = direction;
            if (base)
                real = base->standardIcon(which, &option, widget);
        }
        return real;
    }

    // An icon can outlive the style and the widget it was made for. QPointer turns null when
    // either is destroyed, which icon() relies on when it tests base.
    QPointer<QStyle> base;
    QStyle::StandardPixmap which;
    QPointer<QWidget> widget;
    Qt::LayoutDirection direction;
    bool made = false;
    QIcon real;
};

bool isDeferred(QStyle::StandardPixmap icon)
{
    return icon == QStyle::SP_ToolBarHorizontalExtensionButton
            || icon == QStyle::SP_ToolBarVerticalExtensionButton;
}

} // namespace

DeferredIconStyle::DeferredIconStyle(QStyle *base) : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption *option,
                                      const QWidget *widget) const
{
    // The engine gets the base style, not this one: asking this style again would only produce
    // another deferred icon. The QIcon owns the engine.
    if (isDeferred(icon) && baseStyle())
        return QIcon(new DeferredIconEngine(baseStyle(), icon, option, widget));
    return QProxyStyle::standardIcon(icon, option, widget);
}

void deferStandardIcons()
{
    // A second call finds the proxy in place and does nothing, so proxies do not pile up. The old
    // style becomes the proxy's base and lives on under it.
    if (!qobject_cast<DeferredIconStyle *>(QApplication::style()))
        QApplication::setStyle(new DeferredIconStyle(QApplication::style()));
}
