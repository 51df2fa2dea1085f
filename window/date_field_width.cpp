// SPDX-License-Identifier: GPL-3.0-or-later
#include "date_field_width.h"

#include <QDateEdit>
#include <QFontMetrics>

#include <algorithm>

namespace {
const int narrowest = 100;
}

int dateFieldWidth(const QDateEdit &field)
{
    const QFontMetrics metrics = field.fontMetrics();
    const auto advance = [&](QDate day) {
        return metrics.horizontalAdvance(field.locale().toString(day, field.displayFormat()));
    };
    // QDateTimeEdit sizes itself for its first and last dates, with room for
    // the frame, the padding and the drop-down button; month and weekday
    // names of other days can be wider than those two.
    // A week of days holds every weekday name; month names only differ
    // where the format spells them.
    const int hinted = std::max(advance(field.minimumDate()), advance(field.maximumDate()));
    const int months = field.displayFormat().contains(QLatin1String("MMM")) ? 12 : 1;
    int widest = hinted;
    for (int month = 1; month <= months; ++month) {
        for (int day = 22; day <= 28; ++day)
            widest = std::max(widest, advance(QDate(2000, month, day)));
    }
    return std::max(narrowest, field.sizeHint().width() + widest - hinted);
}
