// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

#include <vector>

// How a year file spells its parts: a day starts at a line that begins with
// the marker opening, an undone day's marker line carries notDoneMarker, and
// lines end in CR LF.
inline const QString dateMarkerOpening = QStringLiteral("|||| ");
inline const QString notDoneMarker = QStringLiteral("++++");
inline const QString lineEnding = QStringLiteral("\r\n");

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

// A marker line (without its line end) with the undone flag put on or taken
// off, as editing a whole year file by hand would: taken off, every "++++"
// of the line goes; put on, "++++" follows the line's last word, unless the
// line holds one already.
QString markerLineWithFlag(QStringView line, bool undone);

// Where the next "|||| " starts at or after from, or -1.
qsizetype findMarkerOpening(QStringView text, qsizetype from = 0);

// Where the first copy of a marker text ("|||| " and more) starts, or -1:
// the same as text.indexOf(marker), found faster.
qsizetype findMarker(QStringView text, QStringView marker);

// Every line that holds "|||| " (each once), in file order, with its line end
// as splitLines gives it; found without cutting the whole file into lines.
std::vector<QStringView> markerLines(QStringView file);
