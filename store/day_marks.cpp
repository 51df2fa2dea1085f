// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_marks.h"

#include "day_flags.h"
#include "day_iterator.h"
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"
#include "diary_text.h"
#include "markers.h"



namespace {

// The day whose exact marker text opens the line: that is how loading finds
// a day, whatever else the line holds.
QDate exactMarkerDate(const DaySpan &day, QStringView file)
{
    const QStringView line = day.markerLine(file);
    if (!day.atLineStart || line.size() < dateMarkerOpening.size() + 17)
        return {};
    // The search for the blank starts behind the marker's opening, so a blank within the opening
    // itself is not taken for the one before the date.
    const qsizetype blank = line.indexOf(u' ', dateMarkerOpening.size());
    if (blank < 0 || line.size() < blank + 11)
        return {};
    const QDate date = QDate::fromString(line.mid(blank + 1, 10).toString(),
                                         QStringLiteral("yyyy-MM-dd"));
    // The date is turned back into a marker and compared with the start of the line, so a line
    // that differs anywhere in the marker gives a null date. What follows the marker, such as a
    // flag, does not matter.
    return date.isValid() && line.startsWith(dateMarker(date)) ? date : QDate();
}

} // namespace

DayMarks markDays(QStringView file)
{
    DayMarks marks;
    QSet<QDate> found;
    DayIterator days(file);
    for (DaySpan day; days.next(&day);) {
        const QDate date = exactMarkerDate(day, file);
        // Only the first line holding a day's marker is the day.
        if (!date.isValid() || found.contains(date))
            continue;
        // Noted before the text is looked at: an empty first copy still hides a later copy that
        // holds text.
        found.insert(date);
        if (!trimmedDiary(day.text(file)).isEmpty())
            marks.withText.insert(date);
    }
    // Flags come from a scan of their own and are not checked against found, so a date may be
    // flagged without being in withText.
    for (const CountedFlag &day : countedFlags(file)) {
        if (day.flagged)
            marks.flagged.insert(dateOfDayNumber(day.dayNumber));
    }
    return marks;
}

bool yearMarks(YearTextCache *texts, const QString &dbFolder, int year, DayMarks *marks,
               QString *error, const Passphrase *key)
{
    *marks = DayMarks();
    const QString path = fileNameOf(dbFolder, FileKind::Year, year, {}, key);
    if (!fileio::exists(path))
        return true;
    QString file;
    if (!readDiaryFile(texts, path, &file, error, key))
        return false;
    *marks = markDays(file);
    return true;
}
