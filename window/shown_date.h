// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// One way of writing a date across the window, dialogs and messages: the ISO
// date, which reads the same in every language and sorts, with the weekday
// in the user's language ("2024-01-15 Monday"). The date field uses the
// short weekday to stay narrow.
inline QString shownDate(QDate date)
{
    return QLocale().toString(date, QStringLiteral("yyyy-MM-dd dddd"));
}

inline QString shownDateTime(const QDateTime &when)
{
    return QLocale().toString(when, QStringLiteral("yyyy-MM-dd dddd HH:mm"));
}
