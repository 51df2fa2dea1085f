// SPDX-License-Identifier: GPL-3.0-or-later
#include "printed_diary.h"

#include "diary_text.h"
#include "export_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace {

// Blocks marked so belong with the block after them on one page: month and
// day headings and the undone note.
constexpr int keepWithNext = 1;

// Space for one separator per line is reserved, one more than is used: the lines "ab" and "c"
// reserve 5 characters and fill 4.
QString withLineSeparators(QStringView text)
{
    // One block per day: its lines become line separators within the block,
    // which lays out much faster than a block per line.
    QString joined;
    const std::vector<QStringView> lines = exportLines(text);
    qsizetype size = 0;
    for (QStringView line : lines)
        size += line.size() + 1;
    joined.reserve(size);
    for (size_t i = 0; i < lines.size(); ++i) {
        // Separators go between lines only; one after the last would add an empty line to the day.
        if (i > 0)
            joined.append(QChar::LineSeparator);
        joined.append(lines[i]);
    }
    return joined;
}

// Appends styled blocks in reading order through one cursor, each with its margins and its mark
// for keepHeadingsWithText. The body format sets nothing, so day texts follow the document's
// default font. The document must outlive the writer.
class DocumentWriter
{
public:
    explicit DocumentWriter(QTextDocument *document) : cursor(document)
    {
        titleFormat.setFontPointSize(20);
        titleFormat.setFontWeight(QFont::Bold);
        monthFormat.setFontPointSize(16);
        monthFormat.setFontWeight(QFont::Bold);
        dayFormat.setFontPointSize(12.5);
        dayFormat.setFontWeight(QFont::Bold);
        noteFormat.setFontItalic(true);
        noteFormat.setFontPointSize(9);
    }

    void title(const QString &text, const QString &range)
    {
        add(text, titleFormat, 0, 4, false);
        add(range, noteFormat, 0, 12, false);
    }
    void month(const QString &text) { add(text, monthFormat, 18, 4, true); }
    void day(const QString &text) { add(text, dayFormat, 10, 2, true); }
    void note(const QString &text) { add(text, noteFormat, 0, 2, true); }
    void body(QStringView text) { add(withLineSeparators(text), bodyFormat, 0, 0, false); }

private:
    void add(const QString &text, const QTextCharFormat &format, qreal top, qreal bottom, bool keep)
    {
        QTextBlockFormat block;
        block.setTopMargin(top);
        block.setBottomMargin(bottom);
        // A new QTextDocument already holds one empty block. The first text reuses it, as
        // inserting another would leave a blank line above the title.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        first = false;
        cursor.setCharFormat(format);
        cursor.insertText(text, format);
        // The cursor now stands in the block just filled, so the mark lands on that one. This
        // relies on the text having no paragraph breaks, which would split it into several blocks;
        // body() joins its lines for that reason.
        cursor.block().setUserState(keep ? keepWithNext : 0);
    }

    QTextCursor cursor;
    bool first = true;
    QTextCharFormat titleFormat, monthFormat, dayFormat, noteFormat, bodyFormat;
};

// Where on the document's pages the line of a block starts and ends.
struct LineSpan
{
    qreal top = 0;
    qreal bottom = 0;
};

// A line's position is relative to its block, so the block's top is added to get document
// coordinates. A block without laid out lines is answered with its whole rectangle.
LineSpan lineOf(QAbstractTextDocumentLayout *layout, const QTextBlock &block, bool last)
{
    const QRectF rect = layout->blockBoundingRect(block);
    const QTextLayout *lines = block.layout();
    if (!lines || lines->lineCount() == 0)
        return {rect.top(), rect.bottom()};
    const QTextLine line = lines->lineAt(last ? lines->lineCount() - 1 : 0);
    return {rect.top() + line.y(), rect.top() + line.y() + line.height()};
}

// Pages are stacked without gaps in document coordinates and counted from 0: with a height of
// 1000, y = 2500 lies on page 2.
int pageAt(qreal y, qreal pageHeight)
{
    return int(std::floor(y / pageHeight));
}

// QTextDocument knows no "keep with next": a heading that would be left at
// the foot of a page gets a page break before it instead. Walking forward,
// each break moves only what follows, which is laid out afresh when asked.
void keepHeadingsWithText(QTextDocument *document)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const qreal pageHeight = document->pageSize().height();
    // Breaks set for another page size (the print preview lays out anew for
    // each paper) would now fall anywhere.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Blocks that are already automatic are left untouched, which spares a layout change for
        // nearly the whole document.
        if (format.pageBreakPolicy() == QTextFormat::PageBreak_Auto)
            continue;
        format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        QTextCursor(block).setBlockFormat(format);
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.userState() != keepWithNext)
            continue;
        const QTextBlock start = block;
        // A month heading, a day heading and the undone note can follow one another. They are
        // taken as one run, and a break goes before its first block, so that the month is not left
        // behind when the day moves.
        while (block.next().isValid() && block.next().userState() == keepWithNext)
            block = block.next();
        const QTextBlock text = block.next();
        // A run at the very end has no text to stay with.
        if (!text.isValid())
            break;
        const LineSpan heading = lineOf(layout, start, false);
        const LineSpan firstLine = lineOf(layout, text, false);
        // Half a unit is taken off so that a line ending exactly on the page edge counts for the
        // page it stands on. With a height of 1000, a heading at 960 and a first line ending at
        // 1000 share page 0 (999.5), while a line ending at 1020 is on page 1 and the heading
        // needs a break.
        if (pageAt(heading.top, pageHeight) == pageAt(firstLine.bottom - 0.5, pageHeight))
            continue;
        // Already at the top of a page: a break would only leave a blank page.
        if (std::fmod(heading.top, pageHeight) < 1)
            continue;
        QTextCursor cursor(start);
        QTextBlockFormat format = start.blockFormat();
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        cursor.setBlockFormat(format);
    }
}

QString rangeText(const DiaryExtract &extract)
{
    return extract.from.toString(Qt::ISODate) + QStringLiteral(" to ")
            + extract.to.toString(Qt::ISODate);
}

} // namespace

QPageSize::PageSizeId pageSizeForLocale(const QLocale &locale)
{
    const QLocale::Territory territory = locale.territory();
    return territory == QLocale::UnitedStates || territory == QLocale::Canada ? QPageSize::Letter
                                                                              : QPageSize::A4;
}

std::unique_ptr<QTextDocument> printedDocument(const DiaryExtract &extract)
{
    auto document = std::make_unique<QTextDocument>();
    // Neither building the document nor setting page breaks later is ever undone, so no history is
    // kept for them.
    document->setUndoRedoEnabled(false);
    QFont font(QStringLiteral("DejaVu Serif"));
    // The hint leads Qt to another serif font where the named one is not installed.
    font.setStyleHint(QFont::Serif);
    font.setPointSize(11);
    document->setDefaultFont(font);
    DocumentWriter writer(document.get());
    writer.title(QStringLiteral("Quillory"), rangeText(extract));
    for (const ExportYear &year : extract.years) {
        // Trimming only decides whether there is a preface at all; its text is written as it
        // stands.
        if (!trimmedDiary(year.preface).isEmpty()) {
            writer.month(QString::number(year.year));
            writer.body(year.preface);
        }
        int shownMonth = 0;
        for (const ExportDay &day : year.days) {
            // Counts months across years, so that the same month of two years differs: March 2024
            // is 2024 * 12 + 3 = 24291. The heading appears whenever the number changes, which
            // gives one per month as long as the days come in date order.
            const int month = day.date.year() * 12 + day.date.month();
            if (month != shownMonth) {
                shownMonth = month;
                writer.month(monthHeading(day.date));
            }
            writer.day(dayHeading(day.date));
            if (day.undone)
                writer.note(QStringLiteral("undone"));
            writer.body(day.text);
        }
    }
    if (extract.hasJumble) {
        writer.month(QStringLiteral("Jumble"));
        writer.body(extract.jumble);
    }
    return document;
}

ExportOutcome printDocument(QTextDocument *document, QPagedPaintDevice *device, QString *error,
                            const ExportProgress &progress)
{
    const int dpi = device->logicalDpiY();
    const QRectF paintRect = device->pageLayout().paintRectPixels(dpi);
    // The page number stands in a strip at the foot of each page.
    const qreal footer = dpi * 0.35;
    // Text has to be measured at the device's resolution before pages are counted, or line widths
    // and heights would not match what is drawn.
    document->documentLayout()->setPaintDevice(device);
    // The page height leaves out the footer strip, so text cannot run into the page number. At 300
    // dpi the strip is 105 pixels high.
    document->setPageSize(QSizeF(paintRect.width(), paintRect.height() - footer));
    keepHeadingsWithText(document);
    // Counted after the headings are moved, since the breaks can add pages.
    const int pages = document->pageCount();
    const qreal pageHeight = document->pageSize().height();

    QPainter painter;
    if (!painter.begin(device)) {
        *error = QCoreApplication::translate("Export", "Could not start drawing the pages.");
        return ExportOutcome::Failed;
    }
    QFont numberFont = document->defaultFont();
    numberFont.setPointSize(9);
    for (int page = 0; page < pages; ++page) {
        if (progress && !progress(page, pages)) {
            painter.end();
            return ExportOutcome::Cancelled;
        }
        // Painting starts on a first page that is already there; asking for a new one at page 0
        // would leave a blank sheet in front.
        if (page > 0 && !device->newPage()) {
            painter.end();
            *error = QCoreApplication::translate("Export", "Could not start page %1.").arg(page + 1);
            return ExportOutcome::Failed;
        }
        painter.save();
        // Moves the wanted slice of the document to the top of the paper: for page index 2
        // everything shifts up by two page heights, and the rectangle passed below limits drawing
        // to that slice.
        painter.translate(0, -page * pageHeight);
        document->drawContents(&painter, QRectF(0, page * pageHeight, paintRect.width(), pageHeight));
        // The shift is undone before the number is drawn, as its strip is given in page
        // coordinates, from the end of the text area to the foot of the paint area.
        painter.restore();
        painter.setFont(numberFont);
        painter.drawText(QRectF(0, pageHeight, paintRect.width(), footer),
                         Qt::AlignHCenter | Qt::AlignBottom, QString::number(page + 1));
    }
    painter.end();
    // The answer is ignored here: every page is drawn, so there is nothing left to cancel.
    if (progress)
        progress(pages, pages);
    return ExportOutcome::Done;
}

ExportOutcome pdfExport(const DiaryExtract &extract, QPageSize::PageSizeId pageSize, QByteArray *pdf,
                        QString *error, const ExportProgress &progress)
{
    std::unique_ptr<QTextDocument> document = printedDocument(extract);
    QBuffer buffer(pdf);
    if (!buffer.open(QIODevice::WriteOnly)) {
        *error = QCoreApplication::translate("Export", "Could not prepare the PDF in memory.");
        return ExportOutcome::Failed;
    }
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Quillory"));
    writer.setTitle(QStringLiteral("Quillory ") + rangeText(extract));
    writer.setPageSize(QPageSize(pageSize));
    writer.setPageMargins(QMarginsF(20, 18, 20, 14), QPageLayout::Millimeter);
    // Page size, margins and resolution must be set before printDocument, which derives the text
    // area and the footer from them.
    writer.setResolution(300);
    return printDocument(document.get(), &writer, error, progress);
}

ExportOutcome exportToFile(const ExportRequest &request, const QString &path,
                           QPageSize::PageSizeId pageSize, QString *error,
                           const ExportProgress &progress)
{
    if (request.format != ExportFormat::Pdf)
        return exportTextFormat(request, path, error, progress);
    // Checked before the diary is read, so that an unusable target is reported without the work of
    // reading and drawing.
    if (!checkExportTarget(request.folder, path, error))
        return ExportOutcome::Failed;
    // Reading counts for a tenth, drawing the pages for the rest.
    constexpr int scale = 1000;
    // Maps the progress of one step onto its part of the whole: with base 100 and share 890, 5 of
    // 10 pages give 100 + 445 = 545 of 1000. A step with a total of 0 counts as finished, which
    // also avoids dividing by zero. Without a progress callback the answer is true, so the step
    // goes on.
    const auto part = [&progress](int base, int share) {
        return [&progress, base, share](int done, int total) {
            return !progress || progress(base + (total ? done * share / total : share), scale);
        };
    };
    DiaryExtract extract;
    const ExportOutcome read = readForExport(request, &extract, error, part(0, 100));
    if (read != ExportOutcome::Done)
        return read;
    // The PDF is completed in memory first, so cancelling or failing while drawing never touches
    // the file at path.
    QByteArray pdf;
    const ExportOutcome drawn = pdfExport(extract, pageSize, &pdf, error, part(100, 890));
    if (drawn != ExportOutcome::Done)
        return drawn;
    // The last point at which the export can be cancelled; once the file is written, the final
    // report's answer no longer matters.
    if (progress && !progress(990, scale))
        return ExportOutcome::Cancelled;
    if (!writeExportFile(path, pdf, error))
        return ExportOutcome::Failed;
    if (progress)
        progress(scale, scale);
    return ExportOutcome::Done;
}
