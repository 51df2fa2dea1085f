// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>

// "Today" and "now", handed to whatever needs them: the window keeps the one
// it was made with and gives it to its parts, and a test hands in a clock
// that stands still. A value; copies tell the same time.
class Clock
{
public:
    // The machine's clock.
    Clock() = default;
    // A clock that always says now.
    static Clock standingAt(const QDateTime &now);

    QDateTime now() const;
    QDate today() const { return now().date(); }

private:
    QDateTime fixed;
};
