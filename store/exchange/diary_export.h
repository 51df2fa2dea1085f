// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Export reads the diary and writes a copy in another format. It is a
// read-only view: it never creates a missing year file (a missing year simply
// has no days) and never runs the date fix, so the year files stay exactly as
// they were.


enum class ExportFormat { Markdown, Html, Pdf, Text };

// "markdown", "html", "pdf", "text" (the names the command line takes).
std::optional<ExportFormat> exportFormatNamed(QStringView name);
QString exportFormatName(ExportFormat format);
// "md", "html", "pdf", "txt".
QString exportSuffix(ExportFormat format);

struct ExportRequest
{
    // The DB folder, read through its cache of year texts (the window's;
    // none reads each file).
    DiaryFolder folder;
    QDate from;
    QDate to;
    bool includeJumble = false;
    bool includeEmptyDays = false;
    ExportFormat format = ExportFormat::Markdown;
};

// One day as the export shows it. Its text runs up to the next day's marker
// line: a line holding "|||| " that names no readable date, or holds it
// somewhere inside the line, opens no day, so it stays part of the day before
// it and is exported as that day's text.
struct ExportDay
{
    QDate date;
    bool undone = false;
    QStringView markerLine; // as it stands, with its line end
    QStringView text;       // the lines after the marker line, with their line ends
};

struct ExportYear
{
    int year = 0;
    QString file; // the year file's text; the views of the days point into it
    // Text before the first marker line; kept only when the range starts on
    // or before 1 January of the year.
    QStringView preface;
    std::vector<ExportDay> days;
};

struct DiaryExtract
{
    QDate from;
    QDate to;
    std::vector<ExportYear> years;
    bool hasJumble = false;
    QString jumble;

    int dayCount() const;
};

// Called as work proceeds with the steps done and the steps in all; returning
// false stops the export.
using ExportProgress = std::function<bool(int done, int total)>;

enum class ExportOutcome { Done, Failed, Cancelled };

// Whether the day's text holds nothing but white space.
bool isEmptyDay(const ExportDay &day);

// Reads the days from request.from to request.to (and the jumble when asked)
// without changing any file.
ExportOutcome readForExport(const ExportRequest &request, DiaryExtract *extract, QString *error,
                            const ExportProgress &progress = {});

// The name the file dialog proposes: "Quillory 2024.md" for a whole year,
// "Quillory 2024-01.md" for a month, "Quillory 2024-01-15.md" for a day,
// "Quillory 2020-2024.md" for whole years, else "Quillory <from> to <to>.md".
QString proposedExportName(QDate from, QDate to, ExportFormat format);

// Replaces path crash-safely: the data goes to a scratch file of a name no
// one else uses, beside path, and is renamed over it once flushed. A new file
// gets the permissions the user's umask gives (exports are meant to be
// shared). On failure nothing is left behind and error names the file and the
// reason.
bool writeExportFile(const QString &path, QByteArrayView data, QString *error);

// Makes count pieces with make, on up to threads threads of its own at once
// and in any order, and writes them in order to path as writeExportFile
// does, each as soon as it and all before it are made. goOn is asked after
// each piece is written with the number written so far; returning false
// stops the export and leaves no file behind.
ExportOutcome writeExportInPieces(const QString &path, int count,
                                  const std::function<QByteArray(int index)> &make, int threads,
                                  QString *error, const std::function<bool(int written)> &goOn = {});

// Refuses (false, with error) a target that is, or is a link to, one of the
// diary's own files: a year file, the jumble, a scratch file, a conflict
// copy, a backup or a recovery copy. Export never writes over the diary.
bool checkExportTarget(const DiaryFolder &folder, const QString &path, QString *error);

// Markdown, HTML or text: reads, converts and writes to path.
ExportOutcome exportTextFormat(const ExportRequest &request, const QString &path, QString *error,
                               const ExportProgress &progress = {});
