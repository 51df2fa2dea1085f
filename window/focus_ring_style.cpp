// SPDX-License-Identifier: GPL-3.0-or-later
#include "focus_ring_style.h"

#include "readable_colours.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace {

// WCAG's contrast for the parts of a control that show its state.
constexpr double markContrast = 3.0;

} // namespace

FocusRingStyle::FocusRingStyle() = default;

void FocusRingStyle::mark(QWidget *widget)
{
    // Made once, with a base style of its own (a proxy takes its base over),
    // and gone with the application.
    static QPointer<FocusRingStyle> shared;
    if (!shared) {
        shared = new FocusRingStyle;
        shared->setParent(qApp);
    }
    widget->setStyle(shared);
}

QColor FocusRingStyle::ringColour(const QPalette &palette)
{
    return readableOn(palette.color(QPalette::Highlight), palette.color(QPalette::Base),
                      markContrast);
}

QColor FocusRingStyle::rowOutlineColour(const QPalette &palette, bool selected)
{
    return selected ? readableOn(palette.color(QPalette::HighlightedText),
                                 palette.color(QPalette::Highlight), markContrast)
                    : ringColour(palette);
}

void drawRing(QPainter *painter, const QRect &rect, int width, const QColor &colour)
{
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), width), colour);
    painter->fillRect(QRect(rect.left(), rect.bottom() - width + 1, rect.width(), width), colour);
    painter->fillRect(QRect(rect.left(), rect.top(), width, rect.height()), colour);
    painter->fillRect(QRect(rect.right() - width + 1, rect.top(), width, rect.height()), colour);
}

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_ShapedFrame && widget && widget->hasFocus())
        drawRing(painter, option->rect, ringWidth, ringColour(option->palette));
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    if (element != PE_FrameFocusRect)
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    drawRing(painter, option->rect, ringWidth,
             rowOutlineColour(option->palette, option->state & State_Selected));
}

// Room in the frame for the whole ring, so the text or the rows inside do
// not cover half of it.
int FocusRingStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                const QWidget *widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    return metric == PM_DefaultFrameWidth ? std::max(base, ringWidth) : base;
}
