// SPDX-License-Identifier: GPL-3.0-or-later
#include "readable_colours.h"

#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {

// Measures how far two colours stand apart and shifts one until the pair reads well. Luminance is
// the base: the contrast ratio compares two of them, readableOn tests candidates by that ratio,
// and textHighlight first tints the background and then fits the text to the result. Nothing is
// stored between calls.
double channelLuminance(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor &from, const QColor &to, double amount)
{
    const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())));
}

} // namespace

double relativeLuminance(const QColor &colour)
{
    // A colour held as HSV or another spec is turned into RGB first, as the weights below apply to
    // red, green and blue.
    const QColor rgb = colour.toRgb();
    return 0.2126 * channelLuminance(rgb.redF()) + 0.7152 * channelLuminance(rgb.greenF())
            + 0.0722 * channelLuminance(rgb.blueF());
}

double contrastRatio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Black or white always reaches 4.5 (the worst background, of luminance
// about 0.18, still gives 4.58), so the search ends there at the latest.
QColor readableOn(const QColor &colour, const QColor &background, double contrast)
{
    if (contrastRatio(colour, background) >= contrast)
        return colour;
    const QColor end = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background)
            ? QColor(Qt::black)
            : QColor(Qt::white);
    for (int step = 1; step <= 20; ++step) {
        // Moves in twentieths of the way, so the first hit is the least change tried: from black
        // towards white, step 5 gives 0.25 in each channel.
        const QColor candidate = mixed(colour, end, step / 20.0);
        if (contrastRatio(candidate, background) >= contrast)
            return candidate;
    }
    // Step 20 was already this colour, so the loop falls through only when contrast asks for more
    // than black or white can give.
    return end;
}

bool isDarkPalette(const QPalette &palette)
{
    // Equal luminances count as light.
    return relativeLuminance(palette.color(QPalette::Base))
            < relativeLuminance(palette.color(QPalette::Text));
}

TextHighlight textHighlight(const QPalette &palette, const QColor &accent)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor background = mixed(base, accent, isDarkPalette(palette) ? 0.35 : 0.55);
    return {background, readableOn(palette.color(QPalette::Text), background)};
}
