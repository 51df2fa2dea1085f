// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QString>

class MainWindow;
class QTextEdit;
class QWidget;

// The diary every benchmark works on: year files of 2025, today pinned to
// 1 July 2025, the todo overview on, so that every save and change of day
// also runs the undone scan.
inline const QDate benchToday(2025, 7, 1);
// The clock every benchmark's window is made with: it stands on benchToday.
inline Clock benchClock()
{
    return Clock::standingAt(QDateTime(benchToday, QTime(9, 30)));
}
inline const QDate benchDayA(2025, 3, 10);
inline const QDate benchDayB(2025, 9, 20);
inline constexpr int benchYear = 2025;

// Window benchmarks run on Qt's offscreen platform unless told otherwise.
void useOffscreenPlatform();

// Points the settings store at a private folder, so the user's settings are
// never read or written, and stores the todo overview as on. Processes the
// benchmark starts share the folder. Call before the application object
// exists.
void isolateBenchSettings();

// Makes folder the working directory (where the year file lives), pins the
// clock and resets the diary state, the way the program starts.
void prepareDiary(const QString &folder);

// Lets the window handle what a real event loop would before the next input:
// layout, repaint and deferred deletes.
void settle();

// Picks a date in the selector the way the user does, ending the edit.
void changeDay(MainWindow &window, QDate date);

// One edit: an "x" added at the start of the text, or taken away when it is
// there, so that every call changes the text.
void toggleFirstCharacter(QTextEdit *box);

// One key press as a user makes it, sent to target and settled: "x" when
// add is true, else Backspace. Taking turns keeps the text as it was.
void typeOrErase(QWidget *target, bool add);

// Puts the cursor in the middle of the box's text, away from any selection.
void cursorToMiddle(QTextEdit *box);

// Waits until the widget has been painted once; false after five seconds.
bool waitForFirstPaint(QWidget *widget);

// The process's peak resident memory so far (VmHWM), in megabytes.
double peakResidentMb();

// Nanoseconds of the system-wide monotonic clock, comparable across processes.
qint64 monotonicNs();
