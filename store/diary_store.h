// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_state.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Passphrase;
class YearTextCache;
namespace fileio {
struct FileIdentity;
}

// Where the diary's files live and how they are read and written. Every
// function that touches the disk returns false on failure and sets error to
// a text for the user that names the file and the reason; the files on disk
// then stay as they were. The functions that read or write a year file's
// text take the cache of texts they go through (texts); null keeps nothing.
// The window reaches them through its DiaryFolder (diary_folder.h).

// "/" when a DB folder is chosen, "" when the working directory is used.
QString getFolderSeparator(const QString &dbFolder);

// The kinds of file the diary keeps in its DB folder.
enum class FileKind {
    Year,     // "db<year>.txt"
    Backup,   // "Backup/db<year>_<time stamp>.bak"
    Scratch,  // "tmp1.db"
    Scratch2, // "tmp2.db"
    DateFix,  // "dateFixTmp.db"
    Jumble,   // "jumble.txt"
};

// An encrypted diary's year files, jumble and backups are the plain names
// followed by ".gpg" (each an OpenPGP message, openpgp_codec.h); scratch
// files keep their names.
QString fileNameOf(const QString &dbFolder, FileKind kind, int year, const QDateTime &now,
                   bool encrypted = false);
inline constexpr QLatin1String encryptedEnding(".gpg");

// The one rule for the name of a year file: "db", the year in ASCII digits
// without a leading zero, ".txt" (and ".gpg" in an encrypted diary), as
// fileNameOf writes it; years run from 1 to 9999, as dates do. Gives the
// year, or 0 for any other name.
int yearOfFileName(QStringView name, bool encrypted = false);
// The years that have a year file in dbFolder, in order.
QList<int> yearsInFolder(const QString &dbFolder, bool encrypted = false);

// Whether path names one of the files the diary keeps in dbFolder, however
// it is reached: a year file, the jumble, an encrypted diary's own lists
// (diary_lists.h), a scratch file, a conflict copy beside them, or any file
// in the backup folder. Names are compared without
// regard to case, as some file systems do.
bool isFileOfDiary(const QString &dbFolder, const QString &path);

// The file a view shows: the date's year file for the day and raw view, the
// jumble for the jumble. dbYear is what checkDatabaseFile and the whole-file
// load and save take: the year, or -1 for the jumble.
struct ViewFile
{
    QString path;
    int dbYear = 0;
};
ViewFile viewFileOf(const QString &dbFolder, ViewKind view, QDate date, bool encrypted = false);

// The same by the kind's name: "standard", "backup", "tmp1", "tmp2",
// "datefix", "jumble"; any other name gives "db<year>".
QString getFilename(const QString &dbFolder, int year, const QString &fnType, const QDateTime &now);

// Creates a missing year file with every day's marker (dbYear > 0), or an
// empty file of zero bytes (the jumble, dbYear <= 0). An existing path is
// left alone. Every function below that takes key reads and writes the
// files of an encrypted diary with it (and names them so); null is a plain
// diary.
bool checkDatabaseFile(const QString &filename, int dbYear, QString *error,
                       const Passphrase *key = nullptr);

// Makes sure the year's file, or the jumble, exists in the DB folder.
bool ensureYearFile(const QString &dbFolder, int year, QString *error,
                    const Passphrase *key = nullptr);
bool ensureJumbleFile(const QString &dbFolder, QString *error, const Passphrase *key = nullptr);

// Copies the year's file, when there is one, into the backup folder under a
// name stamped with now; a second backup in the same second gets "-2" (then
// "-3", ...) before ".bak". made, when given, receives the new backup's path.
bool createBackup(const QString &dbFolder, const QDateTime &now, QString *error,
                  QString *made = nullptr, bool encrypted = false);

// The folder session backups go to.
QString backupFolderIn(const QString &dbFolder);
// Keeps the newest keep backups of each year file in backupFolder (newest by
// the time in their names) and removes the rest; keep 0 keeps all. justMade,
// the backup just completed, is never removed, even when its name says an
// earlier time than others (a clock set back).
bool pruneBackups(const QString &backupFolder, int keep, const QString &justMade, QString *error);

// A year file's or the jumble's text, decoded, through the cache.
bool readDiaryFile(YearTextCache *texts, const QString &path, QString *text, QString *error,
                   const Passphrase *key = nullptr);
// Its bytes as stored, into the memory grow hands out (as fileio::readAll
// does), for a reader that decodes them where they lie (the search). Every
// read of a diary file goes through one of these two, and every write through
// writeDiaryFile and the saves below: a way of storing the files (an
// encoding, a cipher) is added in these few places.
// With a key, the bytes are the file's content decrypted: nothing but
// ciphertext is on the disk, and the content is only ever in memory.
bool readDiaryBytes(const QString &path, const std::function<char *(qint64 bytes)> &grow,
                    qint64 *size, QString *error, fileio::FileIdentity *identity,
                    const Passphrase *key = nullptr);
// A write that would make a file larger than fileio::largestDiaryFile() is
// refused, with tooLargeForDiaryFile's words, and the file left as it was.
bool writeDiaryFile(YearTextCache *texts, const QString &path, const QString &text,
                    const QString &scratchPath, QString *error, const Passphrase *key = nullptr);
// Why a file of so many bytes (the text with its byte-order mark; -1 when not
// known) is not written at path.
QString tooLargeForDiaryFile(const QString &path, qint64 bytes);
// The bytes of the file writeDiaryFile makes of a text of so many
// characters, unencrypted: UTF-16 after a byte-order mark.
inline qint64 diaryFileBytes(qsizetype characters)
{
    return (qint64(characters) + 1) * qint64(sizeof(char16_t));
}

// What the program last saw of the text a save is about to replace. When the
// file holds other words there now (another program or computer wrote
// them), the save merges them with its own day by day (day_merge.h), with
// expected as the base: a day changed on one side takes that side, a day
// changed on both keeps the lines both hold once and then each side's own.
// Only when the merge cannot hold both versions (the merge library fails,
// or the merged file would be larger than a diary file can be) does the
// save keep the file as it is in a conflict copy beside it,
// "<file name>.conflict-<YYYYMMDDHHMMSS>", and then write its own text.
struct SaveGuard
{
    QString expected;     // the text as loaded or saved last
    // Set by a successful save: the base for the next save of the same view.
    // Without a merge, the text as now stored; after one, the view's own
    // text as stored, so that a next save of a view not shown again merges
    // onto the file once more instead of writing over the other side's words.
    QString textInFile;
    QString conflictCopy; // set when a conflict copy was kept: its path
    QDateTime now;        // names a conflict copy; the machine's time when not set
    // The day's undone flag as loaded; unset, a save's flag wins over one
    // changed elsewhere.
    std::optional<bool> expectedFlagged;
    // Set when words written elsewhere were merged in: the days of a year
    // file they went into (mergedDaysNote in day_merge.h words them), and
    // whether anything was merged at all (the jumble has no days). The view
    // then shows the file as it is now.
    QList<QDate> mergedDays;
    bool merged = false;
    // Both sides changed the same lines: both versions stand one after the
    // other in those days.
    bool bothChanged = false;
};

// The day's text, creating the year file and inserting a missing marker on
// the way. A day whose marker had to be inserted shows empty, "\r\n";
// textInFile, when given, receives the day's text as the file holds it.
bool loadDay(YearTextCache *texts, const QString &dbFolder, QDate date, QString *text,
             QString *error, QString *textInFile = nullptr, const Passphrase *key = nullptr);
bool saveDay(YearTextCache *texts, const QString &dbFolder, QDate date, const QString &flag,
             const QString &content, QString *error, SaveGuard *guard = nullptr,
             const Passphrase *key = nullptr);

// Raw view and the jumble: the whole file, created when missing.
bool loadWholeFile(YearTextCache *texts, const QString &path, int dbYear, QString *text,
                   QString *error, const Passphrase *key = nullptr);
bool saveWholeFile(YearTextCache *texts, const QString &path, int dbYear, const QString &content,
                   QString *error, SaveGuard *guard = nullptr, const Passphrase *key = nullptr);
