#include "diary_folder.h"

#include "day_marks.h"
#include "undone_scan.h"
#include "year_text_cache.h"

#include <utility>

DiaryFolder::DiaryFolder(const QString &dbFolder, std::shared_ptr<YearTextCache> texts,
                         Clock clock)
    : folder(dbFolder), cache(std::move(texts)), clock(std::move(clock))
{
}

ViewFile DiaryFolder::viewFileOf(ViewKind view, QDate date) const
{
    return ::viewFileOf(folder, view, date);
}

QList<int> DiaryFolder::yearsInFolder() const
{
    return ::yearsInFolder(folder);
}

bool DiaryFolder::loadDay(QDate date, QString *text, QString *error, QString *textInFile) const
{
    return ::loadDay(cache.get(), folder, date, text, error, textInFile);
}

bool DiaryFolder::saveDay(QDate date, const QString &flag, const QString &content,
                          QString *error, SaveGuard *guard) const
{
    if (guard)
        guard->now = clock.now();
    return ::saveDay(cache.get(), folder, date, flag, content, error, guard);
}

bool DiaryFolder::loadWholeFile(const ViewFile &file, QString *text, QString *error) const
{
    return ::loadWholeFile(cache.get(), file.path, file.dbYear, text, error);
}

bool DiaryFolder::saveWholeFile(const ViewFile &file, const QString &content, QString *error,
                                SaveGuard *guard) const
{
    if (guard)
        guard->now = clock.now();
    return ::saveWholeFile(cache.get(), file.path, file.dbYear, content, error, guard);
}

bool DiaryFolder::scanYear(QDate selected, QDate today, UndoneScan *scan, QString *error) const
{
    return ::scanYear(cache.get(), folder, selected, today, scan, error);
}

bool DiaryFolder::yearMarks(int year, DayMarks *marks, QString *error) const
{
    return ::yearMarks(cache.get(), folder, year, marks, error);
}

bool DiaryFolder::ensureYearFile(int year, QString *error) const
{
    return ::ensureYearFile(folder, year, error);
}

bool DiaryFolder::ensureJumbleFile(QString *error) const
{
    return ::ensureJumbleFile(folder, error);
}

bool DiaryFolder::createBackup(const QDateTime &now, QString *error, QString *made) const
{
    return ::createBackup(folder, now, error, made);
}
