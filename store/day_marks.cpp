#include "day_marks.h"

#include "diary_state.h"
#include "diary_text.h"
#include "markers.h"

#include <QHash>

#include <vector>

namespace {

// The days whose exact marker text stands on the line: that is how loading
// finds a day, whatever else the line holds.
QList<QDate> exactMarkerDates(QStringView line)
{
    QList<QDate> dates;
    for (qsizetype at = line.indexOf(dateMarkerOpening); at >= 0;
         at = line.indexOf(dateMarkerOpening, at + 1)) {
        const QStringView rest = line.mid(at);
        const qsizetype blank = rest.indexOf(u' ', dateMarkerOpening.size());
        if (blank < 0 || rest.size() < blank + 11)
            continue;
        const QDate date = QDate::fromString(rest.mid(blank + 1, 10).toString(),
                                             QStringLiteral("yyyy-MM-dd"));
        if (date.isValid() && rest.startsWith(dateMarker(date)))
            dates << date;
    }
    return dates;
}

} // namespace

DayMarks markDays(QStringView file)
{
    DayMarks marks;
    const std::vector<QStringView> lines = splitLines(file);
    QSet<QDate> found;
    QHash<qint64, bool> flagOfDay;
    qint64 runningDay = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        if (!isMarkerLine(line))
            continue;
        const QDate read = readMarkerDate(line);
        runningDay = read.isValid() ? dayNumber(read) : runningDay + 1;
        // A later line for the same day overrides an earlier one.
        flagOfDay[runningDay] = line.contains(notDoneMarker);

        const QList<QDate> dates = exactMarkerDates(line);
        for (const QDate &date : dates) {
            // Only the first line holding a day's marker is the day.
            if (found.contains(date))
                continue;
            found.insert(date);
            for (size_t j = i + 1; j < lines.size() && !isMarkerLine(lines[j]); ++j) {
                if (!trimmedDiary(lines[j]).isEmpty()) {
                    marks.withText.insert(date);
                    break;
                }
            }
        }
    }
    for (auto it = flagOfDay.cbegin(); it != flagOfDay.cend(); ++it) {
        if (it.value())
            marks.flagged.insert(dateOfDayNumber(it.key()));
    }
    return marks;
}
