// SPDX-License-Identifier: GPL-3.0-or-later
#include "on_this_day.h"

#include "day_text.h"
#include "diary_text.h"
#include "markers.h"

#include <algorithm>

std::vector<QDate> earlierDates(QDate shown, const QList<int> &years)
{
    QList<int> earlier;
    for (int year : years) {
        if (year < shown.year())
            earlier << year;
    }
    // Newest first also keeps one year's dates together, which earlierDaysOf relies on to read
    // each file once.
    std::sort(earlier.begin(), earlier.end(), std::greater<int>());
    // Shown 2023-02-28 with years 2022 and 2020 gives 2022-02-28, 2020-02-29, 2020-02-28; shown
    // 2024-02-28 leaves 29 February to its own day.
    const bool leapDayToo = shown.month() == 2 && shown.day() == 28
            && !QDate::isLeapYear(shown.year());
    std::vector<QDate> dates;
    for (int year : earlier) {
        if (leapDayToo && QDate::isLeapYear(year))
            dates.push_back(QDate(year, 2, 29));
        const QDate date(year, shown.month(), shown.day());
        // For a shown 29 February, years without that day give an invalid date and drop out.
        if (date.isValid())
            dates.push_back(date);
    }
    return dates;
}

QString firstLineOf(QStringView dayText, int maxLength)
{
    for (QStringView line : dayText.tokenize(u'\n')) {
        const QStringView trimmed = trimmedDiary(line);
        if (trimmed.isEmpty())
            continue;
        if (trimmed.size() <= maxLength)
            return trimmed.toString();
        // The ellipsis takes one of the places: at 120, a line of 121 becomes 119 characters and
        // the mark.
        return trimmed.left(maxLength - 1).toString() + QChar(0x2026);
    }
    return QString();
}

EarlierDays earlierDaysOf(const DiaryFolder &folder, QDate shown)
{
    EarlierDays result;
    int readYear = 0;
    QString file;
    bool readable = false;
    for (const QDate &date : earlierDates(shown, folder.yearsInFolder())) {
        // A 29 and a 28 February of one year share this read; readable carries a failure to the
        // second date, so the error is listed once.
        if (date.year() != readYear) {
            readYear = date.year();
            QString error;
            readable = folder.readText(folder.yearFilePath(readYear), &file, &error);
            if (!readable)
                result.errors << error;
        }
        if (!readable)
            continue;
        const DayText day = findDayText(file, dateMarker(date));
        if (!day.found || trimmedDiary(day.text).isEmpty())
            continue;
        result.days.push_back({date, firstLineOf(day.text)});
    }
    return result;
}
