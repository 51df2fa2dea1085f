// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "bench_table.h"

#include <QString>

// What spelling costs: a key press in the one-day view and in raw view, and
// opening raw view, each with the underlines on and off in turn on the same
// window, against the 1 MB year file and the system's en_US dictionary.
void registerSpellingBenchmarks(const QString &yearFiles);
void printSpellingSummary(const std::map<std::string, BenchResult> &results);
