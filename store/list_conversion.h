// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "day_templates.h"
#include "diary_lists.h"

#include <QString>
#include <QStringList>

class Passphrase;

// What becomes of the day templates and the personal word list when a diary
// is encrypted, decrypted or given a new passphrase (convertDiary). Encrypt
// Diary takes the user's plain lists along into the diary's encrypted files
// (joined with what an earlier, stopped run wrote there) and leaves the
// plain ones as they are, for plain diaries. Decrypt Diary adds the diary's
// to the user's: every word, and each template the settings hold none of;
// its files go only once the year files are plain. A new passphrase
// encrypts them anew. Like the year files, everything is read before
// anything is written, and running a stopped conversion again completes it.
class ListConversion
{
public:
    // plain null: the user's lists are left out; a diary that holds lists
    // of its own is then not decrypted.
    ListConversion(const QString &dbFolder, const Passphrase *from, const Passphrase *to,
                   const PlainLists *plain);
    ~ListConversion();
    ListConversion(const ListConversion &) = delete;
    ListConversion &operator=(const ListConversion &) = delete;

    enum class Outcome { Done, WrongPassphrase, Failed };
    // Reads the diary's list files, with from or else with to (a file an
    // earlier run converted), and the user's lists where they are needed.
    // openedWithFrom becomes true when from opened one of the files.
    Outcome read(bool *openedWithFrom, QString *error);
    // Before the year files are converted.
    bool writeBefore(QString *error);
    // After them.
    bool removeAfter(QString *error);
    // A sentence for the user on what became of the lists; "" for nothing.
    QString note() const { return said; }

private:
    struct ListFile
    {
        QString path;
        bool there = false;
        const Passphrase *openedWith = nullptr;
    };
    Outcome open(ListFile *file, QString *text, QString *error);

    QString folder;
    const Passphrase *from;
    const Passphrase *to;
    const PlainLists *plain;
    ListFile templatesFile;
    ListFile wordsFile;
    DayTemplates diaryTemplates;
    QStringList diaryWords;
    DayTemplates userTemplates;
    QStringList userWords;
    QString said;
};
