// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Two versions of a day (or of the jumble) merged into one, with nothing
// duplicated: the version both started from (the base), when known, tells
// which side changed what. A day that only one side changed takes that
// side; a day both changed keeps the lines both hold once, then each side's
// own lines in their order (libgit2's three-way merge with the union of
// conflicting lines, or, without a base, the union along the longest common
// run of lines).

// A text as the merge compares it: lines end in LF, no white space at their
// ends, no empty lines before the first line or after the last. White space
// at the start of a line is the user's and is kept.
QString mergeableText(QStringView text);

struct LineMerge
{
    QString text;             // as mergeableText gives texts
    bool bothChanged = false; // both sides changed the same lines: both kept
    bool failed = false;      // the merge library refused (then text is empty)
};
// The lines of ours and theirs merged; base null: no base is known.
LineMerge mergeLines(const QString *base, QStringView ours, QStringView theirs);

struct DayVersion
{
    QString text;
    bool flagged = false; // "++++": not done
};

struct MergedDay
{
    DayVersion day;
    bool changed = false;     // the day is not ours as it was
    bool bothChanged = false; // both sides changed the same lines
    bool failed = false;
};
// A day of ours and of theirs merged, its undone flag too: a flag that one
// side changed from the base takes that side (Mark Done on one computer
// stays done); without a base, a day flagged on either side stays flagged,
// so no open to-do is lost. An unchanged day's text is ours as given;
// a day taken from one side is that side's text without white space at its end.
MergedDay mergeDayVersions(const std::optional<DayVersion> &base, const DayVersion &ours,
                           const DayVersion &theirs);

// The undone flag of a day as the rule above merges it, for a base flag
// known apart from the base text.
bool mergedFlag(std::optional<bool> base, bool ours, bool theirs);

// The words the window shows after a save or merge that merged days:
// "Merged with changes made elsewhere into 15 January 2024, 3 March 2024."
QString mergedDaysNote(const QList<QDate> &days);
