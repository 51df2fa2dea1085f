// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>

class QSettings;

// The text an empty day starts with in the one-day view: one for every day,
// or one for each weekday. It is only shown: it is saved, flagged and counted
// once the user changes it, like any words typed. A plain diary's templates
// are the user's, in the settings; an encrypted diary keeps its own, with it
// (diary_lists.h).
struct DayTemplates
{
    bool perWeekday = false;
    QString everyDay;
    std::array<QString, 7> weekdays; // Monday first

    // The template for date, lines ending in CR LF; empty for none.
    QString textFor(QDate date) const;
    // Every line of every template that holds more than white space,
    // trimmed: such lines in a saved day are the template's, not the user's.
    QStringList lines() const;
    // No template holds more than white space.
    bool isEmpty() const;

    static DayTemplates read(const QSettings &settings);
    // False when the settings could not be written.
    bool write(QSettings *settings) const;

    // As an encrypted diary keeps them: a line "<key>=<value>" for each,
    // under the settings' keys, with "\\", "\n" and "\r" for a backslash
    // and the line ends in a value. Unknown keys are passed over.
    QString toText() const;
    static DayTemplates fromText(QStringView text);

    // Each template this holds none of (only white space) is taken from
    // other, and so is the choice of one per weekday when this holds none
    // at all.
    void fillFrom(const DayTemplates &other);
    // Overwrites the texts where they lie, for templates that were
    // decrypted, and empties them.
    void wipe();
};
