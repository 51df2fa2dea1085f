// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_export.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <vector>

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

// One of the three cut into pieces that can be made apart, on any thread
// and in any order, and written one after another: joined in order they are
// the export. A piece holds the days of one year up to about
// pieceCharacters of their text (a longer day is a piece of its own), or,
// for HTML, the page's head (with the table of contents) or its end.
class TextExportPieces
{
public:
    static constexpr qsizetype defaultPieceCharacters = qsizetype(1) << 18;

    // extract must outlive the pieces.
    TextExportPieces(const DiaryExtract &extract, ExportFormat format,
                     qsizetype pieceCharacters = defaultPieceCharacters);
    ~TextExportPieces();
    TextExportPieces(const TextExportPieces &) = delete;
    TextExportPieces &operator=(const TextExportPieces &) = delete;

    int count() const;
    QByteArray piece(int index) const;
    // All pieces in one, made on the calling thread.
    QByteArray joined() const;

    struct Plan;

private:
    std::unique_ptr<const Plan> plan;
};

// Pieces shared with the printed form.
QString dayHeading(QDate date);   // "Monday 2024-01-15"
QString monthHeading(QDate date); // "January 2024"
// The lines of a text without their line ends, trailing blank lines left out.
std::vector<QStringView> exportLines(QStringView text);
// One line as Markdown shows it unchanged.
QString markdownLine(QStringView line);
