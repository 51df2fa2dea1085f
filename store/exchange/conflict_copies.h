// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"

#include <QString>
#include <QStringView>

#include <vector>

// Copies of a year file left beside it when two machines changed it at once:
// by a sync tool, or by this program's own save when the file had changed on
// disk. Their days are merged into the year file with the import's merge
// (diary_import.h): a day the year file holds already is left alone, other
// words come in below "-- merged from <copy's name> --", so merging a copy
// twice adds nothing.

struct ConflictCopy
{
    QString path; // the copy
    int year = 0; // of the year file it is a copy of
};

// The year whose year file a name is a conflict copy of, or 0. Names as the
// tools write them for "db2024.txt":
//   db2024.sync-conflict-20241101-101010-ABCDEFG.txt   Syncthing
//   db2024 (conflicted copy 2024-11-01).txt            Dropbox, also with
//   db2024 (Anna's conflicted copy 2024-11-01).txt     the machine's owner
//   db2024.txt.conflict-20241101101010, ...-2          this program's saves
// The year is spelt as the year file's own name spells it (1 to 9999, no
// leading zero). Encrypted copies (".gpg") are not recognised here.
int yearOfConflictCopy(QStringView fileName);

// The conflict copies in the folder whose year file is there too, by name.
// In an encrypted diary, the encrypted ones: those its conversion made
// ("db2024 (conflicted copy 2024-11-01).txt.gpg") and those a sync tool
// made of an encrypted year file ("db2024.txt (conflicted copy
// 2024-11-01).gpg").
std::vector<ConflictCopy> conflictCopiesIn(const DiaryFolder &folder);

// Whether path is a conflict copy that lies in the diary's folder beside its
// year file: the one a merge may offer to move away.
bool isConflictCopyIn(const DiaryFolder &folder, const QString &path);

// Moves a merged copy out of the DB folder into its Backup folder, under its
// own name ("-2", "-3", ... when that is taken): copied there first, as
// safely as any backup, then removed, so the words are in one place or both
// at every moment. movedTo receives the new path.
bool moveConflictCopyAside(const DiaryFolder &folder, const QString &path, QString *movedTo,
                           QString *error);
