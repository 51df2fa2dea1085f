// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class DiaryFolder;
class Passphrase;
struct PlainLists;

// Switching a diary between plain and encrypted files, and changing its
// passphrase. Every file is converted through the crash-safe save: the new
// file is written, flushed and renamed into place before the old one is
// removed, so that a conversion stopped at any point leaves every file
// readable, old or new, and running it again completes it.

// What a DB folder holds. Mixed is a folder with both plain and encrypted
// files of the diary (a conversion that was stopped, or files put there by
// hand): it is never opened as either, and names lists the plain and the
// encrypted files the user has to know about.
enum class DiaryKind { Plain, Encrypted, Mixed };
DiaryKind diaryKindOf(const QString &dbFolder, QStringList *names = nullptr);

// The name a file of the diary has in the other kind of diary:
// "db2024.txt" <-> "db2024.txt.gpg", "jumble.txt" <-> "jumble.txt.gpg",
// "db2024.txt.conflict-..." <-> "db2024.txt.gpg.conflict-...", a sync tool's
// copy "db2024 (conflicted copy ...).txt" <-> "db2024 (conflicted copy
// ...).txt.gpg", and in the backup folder "db2024_<stamp>.bak" <->
// "db2024_<stamp>.bak.gpg". The copies a sync tool makes of an encrypted
// file ("db2024.txt.sync-conflict-....gpg", "db2024.txt (conflicted copy
// ...).gpg") become the names the tool gives a plain file's copies.
// For the tools that open a diary without a window (the search, the export
// and the import from the command line): a message naming the folder when
// it holds both plain and encrypted files of the diary, which they open as
// neither, so that it is neither taken for an empty one nor given files of
// the wrong kind; empty for a plain or an encrypted diary.
QString refusalForMixed(const QString &dbFolder, const QString &what);

// How folder's passphrase fares on the diary's year files and jumble,
// newest first. It is the diary's when it opens one of them (or there are
// none): a file planted by someone else, encrypted with another passphrase,
// or a damaged one must not lock the owner out. unopened holds a line for
// each file it does not open, naming it and the reason. UntilOneOpens stops
// at the first file it opens, for a reader that meets the others anyway.
// Read through the folder's cache.
struct PassphraseCheck
{
    int opened = 0;
    QStringList unopened;
    QStringList unopenedFiles; // their paths, as DiaryFolder::wordFiles gives them
    bool opensDiary() const { return opened > 0 || unopened.isEmpty(); }
};
enum class FilesChecked { Every, UntilOneOpens };
PassphraseCheck checkPassphrase(const DiaryFolder &folder, FilesChecked which);

// The line for a file that a passphrase which opens other files of the
// diary does not open, from the error its reading gave: not a wrong
// passphrase, but a damaged file or one encrypted with another passphrase
// (the two look the same). checkPassphrase words its lines so once a file
// opened; a reader that meets a file after the check words its error so.
QString unopenedByDiaryPassphrase(const QString &error);

// Whether folder's passphrase opens every year file and the jumble, before
// a tool that writes (the import) or writes them out (the export) starts:
// a wrong passphrase then writes nothing. Each file it does not open adds a
// line to unopened that names it and the reason. The texts are read through
// the folder's cache, so the tool finds them there.
bool opensEveryFile(const DiaryFolder &folder, QStringList *unopened);

QString encryptedNameOf(const QString &plainName);
QString plainNameOf(const QString &encryptedName);

enum class ConversionOutcome {
    Done,
    WrongPassphrase, // nothing was changed
    Failed,          // error names the file and the reason
};

// What a conversion converted, by the kind of file.
struct ConversionCount
{
    int yearFiles = 0;
    int jumbles = 0;
    int conflictCopies = 0; // this program's and sync tools', also those moved to Backup/
    int backups = 0;
    int recoveryCopies = 0;

    // What became of the day templates and the personal word list, in a
    // sentence for the user (ListConversion::note); "" for nothing.
    QString lists;

    int total() const { return yearFiles + jumbles + conflictCopies + backups + recoveryCopies; }
    // "3 year files, the jumble, 2 conflict copies and 4 backups converted";
    // "nothing needed converting" for none.
    QString summary() const;
};

// from null: the diary's files are plain now; to null: they become plain.
// Both given: the passphrase changes. The files are the year files, the
// jumble, every conflict copy beside them (this program's and sync tools'),
// every copy of them in the backup folder (session backups, merged conflict
// copies moved there), and recoveryCopies: files outside the folder that
// hold its words (recovery copies, recovery::copiesToConvert), converted
// under their own names. Every file to convert is read (and decrypted)
// first: a wrong passphrase or a file that cannot be read stops the
// conversion before anything is written. A file already converted by an
// earlier, stopped run is left as it is. Where both a file and its
// converted twin exist and hold different words, nothing is decided: the
// conversion stops with an error that names both.
// The diary's own day templates and personal word list go with it
// (list_conversion.h): plainLists names where the user's are, which
// Encrypt Diary takes along and Decrypt Diary adds the diary's to; null
// leaves the user's out of it.
ConversionOutcome convertDiary(const QString &dbFolder, const Passphrase *from,
                               const Passphrase *to, QString *error,
                               ConversionCount *count = nullptr,
                               const QStringList &recoveryCopies = {},
                               const PlainLists *plainLists = nullptr);

// Before a save, made from what the window opened as a plain (encrypted
// false) or an encrypted diary: empty while dbFolder still holds that kind;
// a message naming the folder and a file of the other kind when another
// program converted the diary since (or put such a file there). The save
// then writes nothing, so that no plain file is written beside encrypted
// ones, nor the reverse.
QString refusalForChangedKind(const QString &dbFolder, bool encrypted);
