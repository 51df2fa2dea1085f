#include "clock.h"

namespace {
QDateTime &fixedClock()
{
    static QDateTime fixed;
    return fixed;
}
} // namespace

QDate currentDate()
{
    return currentDateTime().date();
}

QDateTime currentDateTime()
{
    return fixedClock().isValid() ? fixedClock() : QDateTime::currentDateTime();
}

void setClockForTesting(const QDateTime &fixedNow)
{
    fixedClock() = fixedNow;
}
