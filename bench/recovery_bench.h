// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The recovery copy's costs: writing it for a one-day view and for raw view
// of each year file, and what a keystroke pays for it (only a timer's
// restart), measured as key presses with and without the copy kept.
void registerRecoveryBenchmarks(const QString &yearFilesDir);
