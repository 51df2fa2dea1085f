// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringView>

// A day as a person types it on the command line (--date, --from, --to):
// the full ISO form YYYY-MM-DD only, since QDate would also read "2024-1-5",
// which a typo gives as easily as a date. Invalid, with error set, for text
// not of that form and for a day the calendar does not have (2027-02-30);
// each fault has one message, which starts with the option that was given
// the text ("--from: ...").
QDate typedDate(QStringView option, QStringView text, QString *error);
