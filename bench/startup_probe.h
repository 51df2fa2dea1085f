// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstddef>
#include <vector>

// How many changes of day the probe "diary-first-changes" times.
inline constexpr std::size_t firstChanges = 3;

// Start-up is measured in a fresh process each time, since loading Qt and
// building the first window happens once per process.

// What to start: "bare" is a plain main window holding an empty text editor,
// "bare-text" the same showing today's text of the folder's year file;
// "diary" is Quillory on that year file, which after the first paint also
// takes an edit and a change of day ("diary-encrypted" the same on an
// encrypted copy of the year file, the passphrase given as soon as it is
// asked); "diary-raw" opens raw view instead and
// times that first opening;
// "diary-first-changes" times the first three changes of day after start-up,
// each after an edit of the shown day (to benchDayA, benchDayB, benchDayA).
struct StartupSample
{
    bool ok = false;
    double shownMs = 0;    // from starting the process to the first painted window
    double shownCpuMs = 0; // the processor time the process used by then
    double peakMb = 0;     // the process's peak resident memory at its end
    std::vector<double> changesMs;   // each change of day, or raw view's opening
    QString failure;
};

// Parent side: starts this program again as a probe and reads its report.
StartupSample measureStartup(const QString &program, const QString &kind, const QString &folder);

// Child side: runs the start-up named by kind and prints its report.
int runStartupProbe(int argc, char **argv, const QString &kind, const QString &folder);
