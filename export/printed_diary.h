// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_export.h"

#include <QByteArray>
#include <QPageSize>
#include <QString>

#include <memory>

class QLocale;
class QPagedPaintDevice;
class QTextDocument;

// The diary on paper: the document that PDF export and printing draw, and the
// drawing itself. Needs a QGuiApplication (fonts); without a display, the
// offscreen platform will do.

// Letter where the locale's country uses it (United States, Canada), else A4.
QPageSize::PageSizeId pageSizeForLocale(const QLocale &locale);

// Month and day headings, undone days marked, each day's lines as written.
std::unique_ptr<QTextDocument> printedDocument(const DiaryExtract &extract);

// Lays the document out on the device's pages, moves a heading that would
// end a page to the next one so it stays with its first lines, and draws
// every page with its number. device must not be painted on yet.
ExportOutcome printDocument(QTextDocument *document, QPagedPaintDevice *device, QString *error,
                            const ExportProgress &progress = {});

// The extract as a PDF file's bytes, on pages of the given size.
ExportOutcome pdfExport(const DiaryExtract &extract, QPageSize::PageSizeId pageSize, QByteArray *pdf,
                        QString *error, const ExportProgress &progress = {});

// Any format, read, converted and written crash-safely to path; a cancelled
// or failed export leaves no file there (an older one stays as it was).
ExportOutcome exportToFile(const ExportRequest &request, const QString &path,
                           QPageSize::PageSizeId pageSize, QString *error,
                           const ExportProgress &progress = {});
