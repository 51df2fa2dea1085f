// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

class QPalette;

// The mark of the keyboard's place, clearly seen: a text box or list the
// keyboard is in gets a 2-pixel ring in the palette's highlight colour
// round its frame, also when it is empty, and the current row of a list a
// 2-pixel solid outline instead of the style's faint dotted one. Many
// styles change a text box's frame not at all when it takes the keyboard.
class FocusRingStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Gives widget (a text box or an item view) the ring. One style serves
    // every widget of the application.
    static void mark(QWidget *widget);

    // The ring's colour on palette: its highlight, moved just far enough
    // towards black or white to stand out from the base it frames.
    static QColor ringColour(const QPalette &palette);
    // The outline's colour on a row: the ring's, or on a selected row the
    // highlighted text's, which the palette makes stand out from its
    // highlight.
    static QColor rowOutlineColour(const QPalette &palette, bool selected);
    static constexpr int ringWidth = 2;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    FocusRingStyle();
};

// Draws a ring of width pixels inside rect.
void drawRing(QPainter *painter, const QRect &rect, int width, const QColor &colour);
