// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

class QPalette;

// Colours the program sets itself, kept readable on light and dark palettes:
// text must stand out from its background by WCAG's contrast ratio for
// normal text (AA, 4.5:1).

inline constexpr double readableContrast = 4.5;

// WCAG 2 relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor &colour);
// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white.
double contrastRatio(const QColor &first, const QColor &second);

// colour when it reads on background; otherwise colour moved towards black
// or white, whichever stands out more from background, just far enough.
// contrast: 3 for what is no text (a mark, a frame), as WCAG has it.
QColor readableOn(const QColor &colour, const QColor &background,
                  double contrast = readableContrast);

// Whether the palette shows light text on a dark base.
bool isDarkPalette(const QPalette &palette);

// A highlight behind text: the palette's base tinted with accent (less on a
// dark palette, so its light text keeps reading), and the palette's text
// colour made readable on it.
struct TextHighlight
{
    QColor background;
    QColor text;
};
TextHighlight textHighlight(const QPalette &palette, const QColor &accent);

// The accents: all matches of the find bar, its current match, a day flagged
// undone, and text that warns (an undone flag, an error) on the base.
inline const QColor matchAccent{255, 220, 0};
inline const QColor currentMatchAccent{255, 130, 0};
inline const QColor flaggedDayAccent{255, 160, 40};
inline const QColor warningAccent{190, 0, 0};
