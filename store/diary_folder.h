#pragma once

#include "clock.h"
#include "diary_state.h"
#include "diary_store.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class YearTextCache;
struct DayMarks;
struct UndoneScan;

// The DB folder as the window sees it: the one object through which it names,
// reads and writes the diary's files, handed the cache of year texts it reads
// through. A value: cheap to copy, and copies share the cache. Every function
// that touches the disk returns false on failure and sets error to a text
// that names the file and the reason, as the functions of diary_store.h do.
class DiaryFolder
{
public:
    DiaryFolder() = default;
    // dbFolder "" is the working directory; texts may be null: nothing kept.
    // The clock names conflict copies.
    DiaryFolder(const QString &dbFolder, std::shared_ptr<YearTextCache> texts,
                Clock clock = Clock());

    const QString &path() const { return folder; }
    const std::shared_ptr<YearTextCache> &texts() const { return cache; }

    ViewFile viewFileOf(ViewKind view, QDate date) const;
    QList<int> yearsInFolder() const;

    bool loadDay(QDate date, QString *text, QString *error, QString *textInFile = nullptr) const;
    bool saveDay(QDate date, const QString &flag, const QString &content, QString *error,
                 SaveGuard *guard = nullptr) const;
    bool loadWholeFile(const ViewFile &file, QString *text, QString *error) const;
    bool saveWholeFile(const ViewFile &file, const QString &content, QString *error,
                       SaveGuard *guard = nullptr) const;

    bool scanYear(QDate selected, QDate today, UndoneScan *scan, QString *error) const;
    bool yearMarks(int year, DayMarks *marks, QString *error) const;

    bool ensureYearFile(int year, QString *error) const;
    bool ensureJumbleFile(QString *error) const;
    bool createBackup(const QDateTime &now, QString *error, QString *made = nullptr) const;

private:
    QString folder;
    std::shared_ptr<YearTextCache> cache;
    Clock clock;
};
