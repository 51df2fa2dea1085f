// SPDX-License-Identifier: GPL-3.0-or-later
#include "tag_counts.h"

#include "day_iterator.h"
#include "tags.h"

#include <QHash>
#include <QSet>

#include <algorithm>

DiaryTags tagsOf(const DiaryFolder &folder)
{
    DiaryTags result;
    QHash<QString, size_t> indexOf; // by the case-folded tag
    for (const DiaryFile &file : folder.wordFiles()) {
        if (file.year == 0)
            continue;
        QString text;
        QString error;
        if (!folder.readText(file.path, &text, &error)) {
            result.errors << error;
            continue;
        }
        DayIterator days(text);
        DaySpan day;
        QSet<qint64> seenDays;
        while (days.next(&day)) {
            // Only a marker at a line's start opens a day; of the same date
            // twice only the first counts, as the diary shows the first. A
            // marker line that names no date keeps its lines counted without
            // taking the place of the day after it.
            if (!day.atLineStart)
                continue;
            if (day.date.isValid()) {
                if (seenDays.contains(day.dayNumber))
                    continue;
                seenDays.insert(day.dayNumber);
            }
            for (const QString &tag : tagsIn(day.text(text))) {
                const QString key = tag.toCaseFolded();
                const auto found = indexOf.constFind(key);
                if (found == indexOf.constEnd()) {
                    indexOf.insert(key, result.tags.size());
                    result.tags.push_back({tag, 1});
                } else {
                    ++result.tags[*found].days;
                }
            }
        }
    }
    std::sort(result.tags.begin(), result.tags.end(), [](const TagCount &a, const TagCount &b) {
        return a.tag.compare(b.tag, Qt::CaseInsensitive) < 0;
    });
    return result;
}
