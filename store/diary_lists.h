// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

struct DayTemplates;
class Passphrase;
class QSettings;

// The day templates and the personal word list. A plain diary uses the
// user's: the templates in the settings, the words in
// userPersonalWordsPath(), shared by every plain diary. An encrypted diary
// keeps its own in its DB folder, encrypted with its passphrase like its
// year files (UTF-16 after a byte-order mark, lines ending in CR LF), so
// that nothing of them is plain on the disk: "day-templates.txt.gpg"
// (DayTemplates::toText) and "personal-words.txt.gpg" (one word a line).
// They are read once the passphrase is given.

inline constexpr QLatin1String dayTemplatesFileName("day-templates.txt.gpg");
inline constexpr QLatin1String personalWordsFileName("personal-words.txt.gpg");
// Both names, as the folder's own files.
QStringList diaryListFileNames();

// "~/.local/share/quillory/personal-words.txt".
QString userPersonalWordsPath();

// The user's personal word list: a UTF-8 file, one word a line. A missing
// file is an empty list. Written sorted, each word once, through a scratch
// file beside it, the file and a folder made for it the user's only.
bool readWordListFile(const QString &path, QStringList *words, QString *error);
bool writeWordListFile(const QString &path, const QStringList &words, QString *error);

// An encrypted diary's own lists in dbFolder, read and written with key.
// A missing file is an empty list or no templates. Writes go through the
// crash-safe save of the year files under the folder's lock, the scratch
// file holding only the encrypted message.
bool readDiaryTemplates(const QString &dbFolder, const Passphrase &key, DayTemplates *templates,
                        QString *error);
bool writeDiaryTemplates(const QString &dbFolder, const Passphrase &key,
                         const DayTemplates &templates, QString *error);
bool readDiaryWords(const QString &dbFolder, const Passphrase &key, QStringList *words,
                    QString *error);
bool writeDiaryWords(const QString &dbFolder, const Passphrase &key, const QStringList &words,
                     QString *error);

// Where the lists of plain diaries are, for Encrypt Diary (which takes them
// along into the diary, and leaves them as they are for the plain diaries)
// and Decrypt Diary (which brings the diary's back into them).
struct PlainLists
{
    QSettings *settings = nullptr;
    QString wordsPath;
};

// The words of a list's text, one a line, white space around them dropped.
QStringList wordsOfList(QStringView text);

// Overwrites the words where they lie, for words that were decrypted, and
// empties the list.
void wipeWords(QStringList *words);
