// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_export.h"

#include <QByteArray>
#include <QString>

// The diary out as a folder of daily notes, one "YYYY-MM-DD.md" per day, as
// the daily-notes import reads them back: nothing of a day's words or its
// undone flag is lost on the way out and in again.
//
// A note holds the day's text as written (UTF-8, LF line ends, no Markdown
// escaping: the words are the diary's, not markup). An undone day's note
// opens with a front matter block of its own:
//     ---
//     undone: true
//     ---
// and a day that is not undone but whose text itself opens with a "---"
// line gets "undone: false" there, so its own lines are never taken for it.

// The note of one day.
QByteArray dayNoteText(const ExportDay &day);

// Writes the notes of request's days (and the jumble as "jumble.md" when
// asked) into folder, made when missing. Each file is written crash-safely
// and never over one of the diary's own files; a note of the same name that
// is there already is replaced. written, when given, receives the number of
// files written. On failure error names the file and the reason; the notes
// written before it stay.
ExportOutcome exportDayNotes(const ExportRequest &request, const QString &folder, QString *error,
                             int *written = nullptr);
