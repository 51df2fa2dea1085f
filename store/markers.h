#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// Days since the start of the proleptic Gregorian calendar: 1 January of
// year 1 is day 1, and 0 stands for no day.
qint64 dayNumber(QDate date);
QDate dateOfDayNumber(qint64 day);

// "|||| Monday 2024-01-15". The weekday is always English: existing year
// files carry English names, whatever language the machine speaks.
QString dateMarker(QDate date);

// The date a marker line names, or an invalid date when it cannot be read.
// Accepts any letter case of the weekday, months and days without their
// leading zero, and a weekday that disagrees with the date.
QDate readMarkerDate(QStringView line);

bool isMarkerLine(QStringView line);
