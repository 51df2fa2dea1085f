// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_export.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

// The text formats of an export, as UTF-8 with LF line ends. Weekday and
// month names are English, as in the year files' markers.

// A heading per month ("# January 2024") and per day ("## Monday 2024-01-15",
// followed by "- [ ] undone" for an undone day); the day's lines as written,
// escaped where Markdown would read them as markup.
QByteArray markdownExport(const DiaryExtract &extract);

// One self-contained page: inline style sheet (light and dark, print-ready),
// a table of contents by month, a section with an anchor ("d2024-01-15") for
// every day.
QByteArray htmlExport(const DiaryExtract &extract);

// The year files' own layout: marker lines and flags as they stand.
QByteArray plainTextExport(const DiaryExtract &extract);

// One of the three above; empty for PDF, which is drawn, not written.
QByteArray textFormatExport(const DiaryExtract &extract, ExportFormat format);

// Pieces shared with the printed form.
QString dayHeading(QDate date);   // "Monday 2024-01-15"
QString monthHeading(QDate date); // "January 2024"
// The lines of a text without their line ends, trailing blank lines left out.
std::vector<QStringView> exportLines(QStringView text);
// One line as Markdown shows it unchanged.
QString markdownLine(QStringView line);
