// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

#include <functional>
#include <optional>
#include <vector>

// Bringing a diary in from another program. A reader (import_sources.h)
// turns the other program's files into entries; one merge, the same for
// every source, puts them into the year files:
// - a day without text gets the imported text;
// - an entry whose lines already stand in the day, one after the other, is
//   left out, so importing twice adds nothing;
// - of an entry of three lines or more, most of whose lines the day holds
//   (a day changed in the other program since an earlier import), only the
//   lines the day lacks are added, in their order;
// - anything else is added below the day's text, after a line naming the
//   source and, when known, the entry's time:
//   "-- imported from Day One, 09:14 --".
// Several entries of one day keep their order; an entry with a time gets
// that line even in an empty day, so its time is not lost.
// A line of imported text never becomes a marker line: every "|||| " in it
// is written with broken bars, "¦¦¦¦ " (see importedText).

enum class ImportFormat { DailyNotes, JrnlText, JrnlJson, DayOne, Quillory, RedNotebook, Journey };

// "daily-notes", "jrnl-text", "jrnl-json", "dayone", "quillory",
// "rednotebook", "journey": the names the command line takes.
std::optional<ImportFormat> importFormatNamed(QStringView name);
QString importFormatName(ImportFormat format);
QStringList importFormatNames();
// How the separator line names the source: "daily notes", "jrnl", "Day One",
// "Quillory", "RedNotebook", "Journey".
QString importSourceName(ImportFormat format);

struct ImportEntry
{
    QDate date;
    QTime time; // not valid: the source gives none
    QString text;
    QString source; // importSourceName, or a conflict copy's file name
    // From a conflict copy of a year file (conflict_copies.h): its separator
    // line reads "-- merged from <file name> --".
    bool merged = false;
    // The day's undone flag: from another Quillory diary, or a daily note
    // whose front matter says "undone: true".
    bool undone = false;
    // The text is importedText's already: the import cleans the entries it
    // reads a year at a time as it reads them.
    bool cleaned = false;
};

// A file, or a part of one, that could not be imported; text names the file
// (absolute, as a user would look for it) and the reason.
struct ImportProblem
{
    QString file;
    QString text;
};

// A file (or an archive's member) of the source whose year is known without
// reading it: a daily note named by its day, a year file. The import reads
// it only when it comes to that year, and lets its text go after the year,
// so that ten years of notes are never in memory at once.
struct ImportLocator
{
    int year = 0;
    QString file;
    QString member; // in the archive file, when not empty
    QDate date;     // the day, when the name gives it
};

struct ImportSource
{
    ImportFormat format = ImportFormat::DailyNotes;
    std::vector<ImportEntry> entries; // read already
    // Read a year at a time through readLocated, which gives the entries of
    // one locator (only those of its year are taken) and what could not be
    // read. It is called on other threads while the years before are
    // planned and written, a year after the other in the years' order: one
    // call at a time, unless readsApart says that each call stands on its
    // own (a file of its own opened and read, nothing shared), when a year's
    // locators are read in two halves at once.
    std::vector<ImportLocator> located;
    std::function<void(const ImportLocator &locator, std::vector<ImportEntry> *entries,
                       QList<ImportProblem> *problems)>
            readLocated;
    bool readsApart = false;
    // When set, the import hands back the entries readLocated gave once it is
    // done with their year, so that the texts of the years after may be read
    // into the same memory instead of fresh memory.
    std::function<void(std::vector<ImportEntry> &&entries)> handBack;
    QList<ImportProblem> problems;
};

// The years the source has entries in, read or located, in order; entries
// outside the years 1 to 9999 (which no year file is named for) are a problem.
QList<int> importYears(const ImportSource &source, QList<ImportProblem> *problems);

// The entries of one year, in the source's order: those read already, then
// the located ones, read now into owned. A located entry of another year (a
// day of 2023 standing in the year file of 2024, which never shows there)
// is a problem, as is every file that cannot be read.
std::vector<const ImportEntry *> importEntriesOf(const ImportSource &source, int year,
                                                 std::vector<ImportEntry> *owned,
                                                 QList<ImportProblem> *problems);

// The text an entry brings in: line ends as LF, no white space at either end,
// and every "|||| " (which would end the day and open another on loading)
// written as "¦¦¦¦ ". Changed in place when the text is not shared, and
// handed back untouched when it needs no change, so cleaning a cleaned text
// costs no copy.
QString importedText(QString text);

enum class DayOutcome { New, Merged, Identical, Skipped };

struct PlannedDay
{
    QDate date;
    DayOutcome outcome = DayOutcome::Skipped;
    int entries = 0;    // the entries of the source for this day
    QString firstLine;  // of the first entry added, for the preview
    QString reason;     // why a day is skipped
};

struct PlannedYear
{
    int year = 0;
    QString path;        // the year file
    bool exists = false; // false: the import creates it
    QString error;       // the year file cannot be read: nothing goes into it
    std::vector<PlannedDay> days;
    // The import writes the year file. Its new text is not kept in the plan:
    // the write makes it again, one year at a time, so an import of many
    // years holds one year's new text at a time.
    bool changesFile = false;
    bool changes() const { return changesFile; }
    // The year file's size in bytes once the import has changed it: one
    // larger than the diary reads is not written, and nothing is imported.
    qint64 newBytes = 0;
};

struct ImportPlan
{
    // Stopped when asked, before the end: the plan is not whole, and an
    // import that stopped wrote nothing.
    bool cancelled = false;
    std::vector<PlannedYear> years;
    QList<ImportProblem> problems; // the source's, and year files that cannot be read
    int count(DayOutcome outcome) const;
    bool changesAnything() const;
};

// How far a plan or an import has come: steps (a year read and planned, or
// written) of all it will take, told between steps, on the thread that runs
// it. Returning false asks it to stop there.
using ImportProgress = std::function<bool(int stepsDone, int steps)>;

// What importing source into folder would do, read now; writes nothing. The
// source's located entries are read one year at a time and let go.
ImportPlan planImport(const DiaryFolder &folder, const ImportSource &source,
                      const ImportProgress &progress = {});

// The preview as lines of text, per year: the days new, merged, identical
// and skipped, then (for EveryDay) each day but the identical ones with the
// first line of what it gets (below a note's front matter) or why it is
// skipped; then the problems of the source. Of a plan carried out
// (writeImport's done), what the import did.
enum class ImportListing { EveryDay, YearsOnly };
QString importPreview(const ImportPlan &plan, ImportListing listing = ImportListing::EveryDay);
// The line that ends the report of an import written:
// "Imported: 3 new and 2 merged days."
QString importTotals(const ImportPlan &done);

// Imports source into folder. Under the folder's write lock, held
// throughout: reads the year files again and plans anew (the diary may have
// changed since the preview), first makes a session backup of every year file
// that will change (stamped with now), then writes each such file once,
// crash-safely (written whole, flushed, renamed over the old one), one year
// after another with the new text of one year in memory at a time. A year
// file is thus always its old or its new version; after a failure or a crash
// the same import run again finishes the work. A year file that would be
// larger than a diary file can be is told before anything is written, and
// nothing is (a year file made for the import before such a year is found is
// removed again). done, when given, receives
// the plan that was carried out. On failure error names the file and the
// reason, and the year files not yet written stay as they were.
// progress may stop the import until its first year file that was there is
// backed up: it then writes nothing (removing the year files it made), and
// done->cancelled is set. From then on it finishes, as a stop halfway
// would leave the diary half imported.
bool writeImport(const DiaryFolder &folder, const ImportSource &source, const QDateTime &now,
                 QString *error, ImportPlan *done = nullptr, const ImportProgress &progress = {});
