// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"

Clock Clock::standingAt(const QDateTime &now)
{
    Clock clock;
    clock.fixed = now;
    return clock;
}

QDateTime Clock::now() const
{
    // An invalid fixed time, the default, means each call asks the machine.
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}
