// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Taking the diary along when another DB folder is chosen: its year files
// ("db<year>.txt"), the jumble and the session backups. Each file is copied
// as safely as any save (written completely, flushed, then given its name in
// one step); a move removes the old files only once every copy is in place
// and every old file still holds what its copy holds. A file the new folder
// holds already is never written over, nor is anything written through a
// link in the new folder.

enum class TransferMode { Copy, Move };

struct TransferReport
{
    // The files now in the new folder under their own names.
    QStringList carried;
    // A file of the same name with other content was in the new folder
    // already: it stays, and the old folder's version is kept beside it
    // under these names, "<file name>.conflict-<time>".
    QStringList keptBeside;
    // A move only: old files whose copy is in the new folder but which
    // could not be removed; each text names the file and the reason.
    QStringList notRemoved;
    // A move only: old files that another program wrote to after every
    // copy was checked. They stay in the old folder with their new words;
    // the new folder holds them as they were before.
    QStringList changedSinceCopied;
};

// The files that go along, relative to dbFolder ("" is the working
// directory): the year files, the jumble, an encrypted diary's own lists
// (diary_lists.h) and what the backup folder holds.
QStringList diaryFilesIn(const QString &dbFolder);

// Whether choosing to as the DB folder would leave the diary behind: from
// holds year files and to, another folder, holds none.
bool diaryStaysBehind(const QString &from, const QString &to);

// Copies or moves diaryFilesIn(from) into to, holding both folders' locks so
// no save runs meanwhile. now names the copies kept beside a file that was
// there already. A file the new folder holds with the same bytes counts as
// carried. On failure from is as it was, the copies made so far are removed
// again, and error names the file and the reason (and any copy that could
// not be removed again). A move fails so when an old file changed after it
// was copied, and a move or copy when the new folder's backup folder is a
// symbolic link.
bool transferDiary(const QString &from, const QString &to, TransferMode mode,
                   const QDateTime &now, TransferReport *report, QString *error);
