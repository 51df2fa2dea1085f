// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clock.h"
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Passphrase;
class YearTextCache;
struct DayMarks;
struct DayTemplates;
struct UndoneScan;

// A file of the diary that holds words: a year file, or the jumble (year 0).
struct DiaryFile
{
    QString path;
    int year = 0;
};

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
    // key, when given, is the passphrase of an encrypted diary: its files
    // are named, read and written as such (openpgp_codec.h).
    DiaryFolder(const QString &dbFolder, std::shared_ptr<YearTextCache> texts,
                Clock clock = Clock(), std::shared_ptr<const Passphrase> key = nullptr);

    const QString &path() const { return folder; }
    bool isEncrypted() const { return key != nullptr; }
    const std::shared_ptr<const Passphrase> &passphrase() const { return key; }
    const std::shared_ptr<YearTextCache> &texts() const { return cache; }

    // Where the files are, whether or not they exist yet.
    ViewFile viewFileOf(ViewKind view, QDate date) const;
    QString yearFilePath(int year) const;
    QString jumblePath() const;
    // The folder that holds the year files, absolute, as a user would look
    // for it.
    QString absolutePath() const;

    QList<int> yearsInFolder() const;
    // The year files there are, newest year first, then the jumble if there
    // is one.
    std::vector<DiaryFile> wordFiles() const;
    // Whether path names one of the diary's own files, however it is reached
    // (isFileOfDiary).
    bool holds(const QString &path) const;

    // A year file's or the jumble's text, through the cache; its bytes as
    // stored (readDiaryBytes).
    bool readText(const QString &path, QString *text, QString *error) const;
    bool readBytes(const QString &path, const std::function<char *(qint64 bytes)> &grow,
                   qint64 *size, QString *error, fileio::FileIdentity *identity) const;

    // The text the view shows as its file holds it now (a day's text, the
    // whole file in raw view and for the jumble), read through the cache
    // without creating or fixing anything: a day whose marker is missing
    // holds one empty line, as loadDay shows it. False when the file is
    // missing or cannot be read.
    bool readViewAsStored(ViewKind view, QDate date, QString *text, QString *error) const;
    // The identity of the version of path this program read or wrote last
    // (YearTextCache::identityOf), or of the file on disk now when no text of
    // it is kept.
    fileio::FileIdentity heldIdentity(const QString &path) const;

    // Every function below that may write (a load creates a missing year
    // file or marker) first checks that the folder still holds the kind of
    // diary this object was made for (refusalForChangedKind): once another
    // program has encrypted or decrypted it, nothing is written.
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
    // Keeps the newest keep backups of each year (pruneBackups).
    bool pruneBackups(int keep, const QString &justMade, QString *error) const;

    // An encrypted diary's own day templates and personal word list, kept
    // encrypted beside its year files (diary_lists.h). A plain diary has
    // none: it uses the user's, and these refuse.
    bool readDayTemplates(DayTemplates *templates, QString *error) const;
    bool writeDayTemplates(const DayTemplates &templates, QString *error) const;
    bool readPersonalWords(QStringList *words, QString *error) const;
    bool writePersonalWords(const QStringList &words, QString *error) const;

private:
    bool keepsItsKind(QString *error) const;
    bool holdsKey(QString *error) const;

    QString folder;
    std::shared_ptr<YearTextCache> cache;
    Clock clock;
    std::shared_ptr<const Passphrase> key;
};
