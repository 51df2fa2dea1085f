#include "clock.h"

Clock Clock::standingAt(const QDateTime &now)
{
    Clock clock;
    clock.fixed = now;
    return clock;
}

QDateTime Clock::now() const
{
    return fixed.isValid() ? fixed : QDateTime::currentDateTime();
}
