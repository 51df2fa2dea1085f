#pragma once

#include <QDate>
#include <QDateTime>

// Every use of "today" and "now" goes through here, so tests can pin the clock.
QDate currentDate();
QDateTime currentDateTime();

// An invalid date-time returns to the machine's clock.
void setClockForTesting(const QDateTime &fixedNow);
