// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_folder.h"

#include "day_marks.h"
#include "day_text.h"
#include "diary_encryption.h"
#include "diary_lists.h"
#include "markers.h"
#include "undone_scan.h"
#include "year_text_cache.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

// Gives access to one diary folder by binding its path, a shared text cache, a clock and an
// optional passphrase, and passing them to free functions that do the file work. A null key stands
// for a plain diary, and the key's presence decides which file names are used. Loading and saving
// a day or a whole file, creating files, making a backup and writing the lists first pass
// keepsItsKind, so a folder converted meanwhile by another program is refused before the work
// starts. The cache may be null too.
DiaryFolder::DiaryFolder(const QString &dbFolder, std::shared_ptr<YearTextCache> texts,
                         Clock clock, std::shared_ptr<const Passphrase> key)
    : folder(dbFolder), cache(std::move(texts)), clock(std::move(clock)), key(std::move(key))
{
}

ViewFile DiaryFolder::viewFileOf(ViewKind view, QDate date) const
{
    return ::viewFileOf(folder, view, date, isEncrypted());
}

QString DiaryFolder::yearFilePath(int year) const
{
    // The names of year files and the jumble do not depend on the clock.
    return fileNameOf(folder, FileKind::Year, year, QDateTime(), isEncrypted());
}

QString DiaryFolder::jumblePath() const
{
    return fileNameOf(folder, FileKind::Jumble, 0, QDateTime(), isEncrypted());
}

QString DiaryFolder::absolutePath() const
{
    // Takes the folder from the path of a year file, so it resolves just as the real file paths
    // do, an empty folder name included. Year 1 is arbitrary: the file need not exist, as only its
    // path is used.
    return QFileInfo(yearFilePath(1)).absolutePath();
}

QList<int> DiaryFolder::yearsInFolder() const
{
    return ::yearsInFolder(folder, isEncrypted());
}

// Lists the year files newest first and the jumble last, marked by year 0. Only names of the
// diary's current kind are looked for, and nothing is opened here.
std::vector<DiaryFile> DiaryFolder::wordFiles() const
{
    // Every entry by the name, links that lead nowhere included: a file that
    // cannot be read is reported, not passed over.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::vector<DiaryFile> files;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        // A year of 0 means the name is not a year file's, and only then is it compared with the
        // jumble's name.
        if (const int year = yearOfFileName(name, isEncrypted()))
            files.push_back({dir.filePath(name), year});
        else if (name == QFileInfo(jumblePath()).fileName())
            files.push_back({dir.filePath(name), 0});
    }
    // Year 0 has to be handled apart to put the jumble last: 2023, 0, 2024 becomes 2024, 2023, 0.
    // Testing a first makes two equal entries compare false both ways, which std::sort requires.
    std::sort(files.begin(), files.end(), [](const DiaryFile &a, const DiaryFile &b) {
        return a.year == 0 ? false : b.year == 0 ? true : a.year > b.year;
    });
    return files;
}

bool DiaryFolder::holds(const QString &path) const
{
    return isFileOfDiary(folder, path);
}

bool DiaryFolder::readText(const QString &path, QString *text, QString *error) const
{
    return readDiaryFile(cache.get(), path, text, error, key.get());
}

// Reads without the cache, unlike readText: the bytes go into memory the caller supplies through
// grow, so no copy is left in the cache by this call.
bool DiaryFolder::readBytes(const QString &path, const std::function<char *(qint64 bytes)> &grow,
                            qint64 *size, QString *error, fileio::FileIdentity *identity) const
{
    return readDiaryBytes(path, grow, size, error, identity, key.get());
}

bool DiaryFolder::readViewAsStored(ViewKind view, QDate date, QString *text,
                                   QString *error) const
{
    const ViewFile file = viewFileOf(view, date);
    // Checked before reading, so that a missing file is reported as an error instead of being
    // shown as an empty view.
    if (!fileio::identify(file.path).valid) {
        *error = QStringLiteral("\"%1\" is not there.")
                         .arg(QDir::toNativeSeparators(QFileInfo(file.path).absoluteFilePath()));
        return false;
    }
    QString whole;
    if (!readText(file.path, &whole, error))
        return false;
    if (view != ViewKind::Day) {
        *text = std::move(whole);
        return true;
    }
    // A day view is cut out of the whole year's text by its date marker. A day that isn't in the
    // file is no error: the text is then a single line ending and the result is still true.
    DayText day = findDayText(whole, dateMarker(date));
    *text = day.found ? std::move(day.text) : lineEnding;
    return true;
}

// Prefers the identity the cache holds for the path, which belongs to the text read earlier, over
// the file's present one on disk. Comparing the two can thus reveal a change made since that
// reading. Without a cache or an entry, the disk is asked.
fileio::FileIdentity DiaryFolder::heldIdentity(const QString &path) const
{
    if (cache) {
        if (std::optional<fileio::FileIdentity> held = cache->identityOf(path))
            return *held;
    }
    return fileio::identify(path);
}

// Looks at the folder again on each call, since another program may convert it while it is open.
// error is written only on a refusal, and must not be null then.
bool DiaryFolder::keepsItsKind(QString *error) const
{
    const QString refusal = refusalForChangedKind(folder, isEncrypted());
    if (!refusal.isEmpty())
        *error = refusal;
    return refusal.isEmpty();
}

bool DiaryFolder::loadDay(QDate date, QString *text, QString *error, QString *textInFile) const
{
    if (!keepsItsKind(error))
        return false;
    return ::loadDay(cache.get(), folder, date, text, error, textInFile, key.get());
}

bool DiaryFolder::saveDay(QDate date, const QString &flag, const QString &content,
                          QString *error, SaveGuard *guard) const
{
    // The guard gets its time from this object's clock, replacing whatever the caller had set, so
    // saves follow the same clock that was passed in at construction.
    if (guard)
        guard->now = clock.now();
    if (!keepsItsKind(error))
        return false;
    return ::saveDay(cache.get(), folder, date, flag, content, error, guard, key.get());
}

bool DiaryFolder::loadWholeFile(const ViewFile &file, QString *text, QString *error) const
{
    if (!keepsItsKind(error))
        return false;
    return ::loadWholeFile(cache.get(), file.path, file.dbYear, text, error, key.get());
}

bool DiaryFolder::saveWholeFile(const ViewFile &file, const QString &content, QString *error,
                                SaveGuard *guard) const
{
    if (guard)
        guard->now = clock.now();
    if (!keepsItsKind(error))
        return false;
    return ::saveWholeFile(cache.get(), file.path, file.dbYear, content, error, guard,
                           key.get());
}

bool DiaryFolder::scanYear(QDate selected, QDate today, UndoneScan *scan, QString *error) const
{
    return ::scanYear(cache.get(), folder, selected, today, scan, error, key.get());
}

bool DiaryFolder::yearMarks(int year, DayMarks *marks, QString *error) const
{
    return ::yearMarks(cache.get(), folder, year, marks, error, key.get());
}

bool DiaryFolder::ensureYearFile(int year, QString *error) const
{
    if (!keepsItsKind(error))
        return false;
    return ::ensureYearFile(folder, year, error, key.get());
}

bool DiaryFolder::ensureJumbleFile(QString *error) const
{
    if (!keepsItsKind(error))
        return false;
    return ::ensureJumbleFile(folder, error, key.get());
}

bool DiaryFolder::pruneBackups(int keep, const QString &justMade, QString *error) const
{
    return ::pruneBackups(backupFolderIn(folder), keep, justMade, error);
}

// The time comes from the caller here, not from the folder's own clock as in the saves.
bool DiaryFolder::createBackup(const QDateTime &now, QString *error, QString *made) const
{
    if (!keepsItsKind(error))
        return false;
    return ::createBackup(folder, now, error, made, isEncrypted());
}

namespace {

QString refusalForPlain(const QString &folder)
{
    return QStringLiteral("The diary in \"%1\" is not encrypted: its day templates and "
                          "personal words are the ones in your settings.")
            .arg(QDir::toNativeSeparators(
                    QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath()));
}

} // namespace

// The lists of an encrypted diary live with it; a plain diary has none.
bool DiaryFolder::holdsKey(QString *error) const
{
    // Callers dereference key right after this returns true, so it has to come first in their &&
    // chains.
    if (key)
        return true;
    *error = refusalForPlain(folder);
    return false;
}

bool DiaryFolder::readDayTemplates(DayTemplates *templates, QString *error) const
{
    return holdsKey(error) && ::readDiaryTemplates(folder, *key, templates, error);
}

bool DiaryFolder::writeDayTemplates(const DayTemplates &templates, QString *error) const
{
    // The order matters: holdsKey guards the dereference of key, and keepsItsKind stops the write
    // if the folder no longer holds encrypted files. The first check that fails leaves its message
    // in error, and the later steps don't run.
    return holdsKey(error) && keepsItsKind(error) && ::writeDiaryTemplates(folder, *key, templates, error);
}

bool DiaryFolder::readPersonalWords(QStringList *words, QString *error) const
{
    return holdsKey(error) && ::readDiaryWords(folder, *key, words, error);
}

bool DiaryFolder::writePersonalWords(const QStringList &words, QString *error) const
{
    return holdsKey(error) && keepsItsKind(error) && ::writeDiaryWords(folder, *key, words, error);
}
