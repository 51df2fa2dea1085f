#include "day_marks.h"

#include "day_iterator.h"
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"
#include "diary_text.h"
#include "markers.h"

#include <QHash>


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
    QSet<QDate> found;
    QHash<qint64, bool> flagOfDay;
    DayIterator days(file);
    for (DaySpan day; days.next(&day);) {
        // A later line for the same day overrides an earlier one.
        flagOfDay[day.dayNumber] = day.flagged;
        const QList<QDate> dates = exactMarkerDates(day.markerLine(file));
        for (const QDate &date : dates) {
            // Only the first line holding a day's marker is the day.
            if (found.contains(date))
                continue;
            found.insert(date);
            if (!trimmedDiary(day.text(file)).isEmpty())
                marks.withText.insert(date);
        }
    }
    for (auto it = flagOfDay.cbegin(); it != flagOfDay.cend(); ++it) {
        if (it.value())
            marks.flagged.insert(dateOfDayNumber(it.key()));
    }
    return marks;
}

bool yearMarks(const QString &dbFolder, int year, DayMarks *marks, QString *error)
{
    *marks = DayMarks();
    const QString path = fileNameOf(dbFolder, FileKind::Year, year, {});
    if (!fileio::exists(path))
        return true;
    QString file;
    if (!readDiaryFile(path, &file, error))
        return false;
    *marks = markDays(file);
    return true;
}
