// SPDX-License-Identifier: GPL-3.0-or-later
// How long export takes for a big diary: ten year files of about 1 MB each,
// exported to Markdown and HTML, against the floor of reading the same files
// twice and writing the same number of bytes with a flush to disk; both are
// measured side by side in each round. The export is timed as it runs
// (exportTextFormat: its stretches converted on several threads while the
// file is written), by the clock and in processor time of all its threads,
// and step by step on one thread (read, convert, write) to show where the
// time goes. PDF is timed as it comes.
// scripts/bench.sh runs it:
//   quillory_export_bench FOLDER [ROUNDS] [--no-pdf]

#include "bench_support.h"
#include "export_formats.h"
#include "diary_export.h"
#include "file_io.h"
#include "printed_diary.h"
#include "year_file_maker.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <vector>

namespace {

constexpr int firstYear = 2016;
constexpr int yearCount = 10;
constexpr qint64 yearBytes = 1000 * 1000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double msSince(qint64 start)
{
    return double(monotonicNs() - start) / 1e6;
}

// Processor time of every thread of the process.
qint64 processorNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The floor: every year file read twice, then bytes of the export's size
// written and flushed.
bool floorRun(const QString &folder, qint64 outputBytes, double *ms)
{
    const QByteArray output(qsizetype(outputBytes), 'x');
    const qint64 start = monotonicNs();
    QString error;
    for (int pass = 0; pass < 2; ++pass) {
        for (int year = firstYear; year < firstYear + yearCount; ++year) {
            QByteArray data;
            if (!fileio::readAll(folder + QStringLiteral("/db%1.txt").arg(year), &data, &error))
                return false;
        }
    }
    if (!fileio::replaceFile(folder + QStringLiteral("/floor.out"), folder + QStringLiteral("/floor.tmp"),
                             output, &error))
        return false;
    *ms = msSince(start);
    return true;
}

struct Phases
{
    double read = 0;
    double convert = 0;
    double write = 0;
    double total() const { return read + convert + write; }
};

// The steps of exportToFile for a text format, timed one by one.
bool textExportRun(const ExportRequest &request, const QString &path, Phases *phases,
                   qint64 *bytes)
{
    QString error;
    qint64 start = monotonicNs();
    DiaryExtract extract;
    if (readForExport(request, &extract, &error) != ExportOutcome::Done) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return false;
    }
    phases->read = msSince(start);
    start = monotonicNs();
    const QByteArray data = textFormatExport(extract, request.format);
    phases->convert = msSince(start);
    start = monotonicNs();
    if (!writeExportFile(path, data, &error)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return false;
    }
    phases->write = msSince(start);
    *bytes = data.size();
    return true;
}

// The export as the window and the command line run it.
bool wholeExportRun(const ExportRequest &request, const QString &path, double *ms,
                    double *processorMs)
{
    QString error;
    const qint64 start = monotonicNs();
    const qint64 processorStart = processorNs();
    if (exportTextFormat(request, path, &error) != ExportOutcome::Done) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return false;
    }
    *processorMs = double(processorNs() - processorStart) / 1e6;
    *ms = msSince(start);
    return true;
}

bool pdfExportRun(const ExportRequest &request, const QString &path, double *ms, qint64 *bytes)
{
    QString error;
    const qint64 start = monotonicNs();
    const bool done = exportToFile(request, path, QPageSize::A4, &error) == ExportOutcome::Done;
    *ms = msSince(start);
    *bytes = QFileInfo(path).size();
    if (!done)
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
    return done;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillory_export_bench FOLDER [ROUNDS] [--no-pdf]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const bool withPdf = !(argc > 3 && qstrcmp(argv[3], "--no-pdf") == 0);
    if (!QDir().mkpath(folder))
        return 1;
    qint64 total = 0;
    for (int year = firstYear; year < firstYear + yearCount; ++year) {
        const QString path = folder + QStringLiteral("/db%1.txt").arg(year);
        if (!writeYearFile(path, makeYearFileText(year, yearBytes, quint64(year))))
            return 1;
        total += QFileInfo(path).size();
    }
    std::printf("Export of %d year files, %.1f MB in all; median of %d rounds, each with its floor\n"
                "(read every file twice, write the output's bytes with a flush).\n\n",
                yearCount, double(total) / 1e6, rounds);
    std::printf("%-10s %9s | %8s %10s %8s | %9s %11s %8s %6s\n", "", "", "step by step, one thread", "", "",
                "as run", "", "", "");
    std::printf("%-10s %9s | %8s %10s %8s | %9s %11s %8s %6s\n", "format", "output MB", "read ms",
                "convert ms", "write ms", "export ms", "processor ms", "floor ms", "ratio");

    ExportRequest request;
    request.folder = DiaryFolder(folder, nullptr);
    request.from = QDate(firstYear, 1, 1);
    request.to = QDate(firstYear + yearCount - 1, 12, 31);
    for (ExportFormat format : {ExportFormat::Markdown, ExportFormat::Html, ExportFormat::Text}) {
        request.format = format;
        const QString out = folder + QStringLiteral("/export.") + exportSuffix(format);
        std::vector<double> reads, converts, writes, exports, processor, floors;
        qint64 bytes = 0;
        for (int round = 0; round < rounds; ++round) {
            Phases phases;
            double exportMs = 0;
            double processorMs = 0;
            double floorMs = 0;
            if (!textExportRun(request, out, &phases, &bytes)
                || !wholeExportRun(request, out, &exportMs, &processorMs)
                || !floorRun(folder, bytes, &floorMs))
                return 1;
            reads.push_back(phases.read);
            converts.push_back(phases.convert);
            writes.push_back(phases.write);
            exports.push_back(exportMs);
            processor.push_back(processorMs);
            floors.push_back(floorMs);
        }
        std::printf("%-10s %9.1f | %8.1f %10.1f %8.1f | %9.1f %11.1f %8.1f %6.2f\n",
                    qPrintable(exportFormatName(format)), double(bytes) / 1e6, median(reads),
                    median(converts), median(writes), median(exports), median(processor),
                    median(floors), median(exports) / median(floors));
        QFile::remove(out);
    }
    if (!withPdf)
        return 0;
    request.format = ExportFormat::Pdf;
    const QString pdf = folder + QStringLiteral("/export.pdf");
    double pdfMs = 0;
    qint64 pdfBytes = 0;
    if (!pdfExportRun(request, pdf, &pdfMs, &pdfBytes))
        return 1;
    std::printf("%-10s %9.1f | %8s %10s %8s | %9.1f %11s %8s %6s   (one round, as measured)\n",
                "pdf", double(pdfBytes) / 1e6, "", "", "", pdfMs, "", "-", "-");
    QFile::remove(pdf);
    QFile::remove(folder + QStringLiteral("/floor.out"));
    return 0;
}
