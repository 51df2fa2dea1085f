// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class YearHeatmap;

// The heatmap as a screen reader meets it: a list of the year's days, each
// named as its tool tip reads (the date, its words, whether it is undone),
// with the day the arrow keys stand on focused. Installs itself once, when
// the first heatmap is made.
void installHeatmapAccessibility();

// Tells a screen reader that the heatmap's current day has the focus, so
// that it says the day; nothing while no reader listens.
void announceCurrentDay(YearHeatmap *heatmap);
