#include "bench_table.h"

#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

using Results = std::map<std::string, BenchResult>;

std::optional<double> timeOf(const Results &results, const char *operation, const char *size)
{
    const auto found = results.find(benchName(operation, size));
    if (found == results.end())
        return std::nullopt;
    return found->second.ms;
}

std::optional<double> counterOf(const Results &results, const char *operation, const char *size,
                                 const char *counter)
{
    const auto found = results.find(benchName(operation, size));
    if (found == results.end())
        return std::nullopt;
    const auto value = found->second.counters.find(counter);
    if (value == found->second.counters.end())
        return std::nullopt;
    return value->second;
}

std::optional<double> peakOf(const Results &results, const char *operation, const char *size)
{
    return counterOf(results, operation, size, "peak_MB");
}

// The copy made alongside the operation when there is one, else the copy
// measured on its own.
std::optional<double> copyFor(const Results &results, const char *operation, const char *size)
{
    if (const auto alongside = counterOf(results, operation, size, "copy_ms"))
        return alongside;
    return timeOf(results, "copy", size);
}

QString number(std::optional<double> value, int decimals = -1)
{
    if (!value)
        return QStringLiteral("–");
    if (decimals < 0)
        decimals = *value < 1 ? 3 : *value < 10 ? 2 : *value < 100 ? 1 : 0;
    return QString::number(*value, 'f', decimals);
}

std::optional<double> ratio(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b || *b <= 0)
        return std::nullopt;
    return *a / *b;
}

QString times(std::optional<double> value)
{
    return value ? number(value, 2) + QStringLiteral("×") : QStringLiteral("–");
}

struct Row
{
    const char *operation;
    const char *title;
    bool againstCopy;   // the ratio column divides by the copy of the same file
    bool reference = false;   // measured for comparison, not a program operation
};

const Row timedRows[] = {
        {"copy", "Copy, `dd conv=fsync` (the floor)", true, true},
        {"day_no_edit", "Change of day without an edit", true},
        {"store_no_edit", "… of which the store's part (load, scan)", true},
        {"day_after_edit", "Change of day after an edit", true},
        {"store_after_edit", "… of which the store's part (save, scan, load, scan)", true},
        {"editor_day", "A bare QTextEdit showing the same days in turn", true, true},
        {"raw_open", "Opening raw view", true},
        {"key_handler_day", "Keystroke handler, one-day view", false},
        {"key_handler_raw", "Keystroke handler, raw view", false},
        {"key_press_day", "Whole key press with repaint, one-day view", false},
        {"key_press_raw", "Whole key press with repaint, raw view", false},
        {"key_press_raw_kept", "… the same, recovery copies kept (as the program runs)", false},
        {"key_press_raw_unkept", "… the same, recovery timer cut off", false, true},
        {"recovery_day", "Recovery copy of the one-day view (2 s after typing stops)", false},
        {"recovery_raw", "Recovery copy of raw view (2 s after typing stops)", true},
        {"startup", "Start-up to first shown window (ratio: to the bare window)", false},
        {"store_open", "… of which the store's part (first read, find, scan)", false},
        {"startup_text", "Bare window showing today's text, read by the store", false, true},
};

double fileMib(const BenchSize &size)
{
    return double(size.bytes) / (1024.0 * 1024.0);
}

struct Verdicts
{
    QStringList lines;
    int missed = 0;
    void check(bool met, const QString &what)
    {
        lines << QStringLiteral("- [%1] %2").arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"), what);
        missed += met ? 0 : 1;
    }
};

} // namespace

std::string benchName(const char *operation, const char *sizeLabel)
{
    return std::string(operation) + "/" + sizeLabel;
}

void CollectingReporter::ReportRuns(const std::vector<Run> &runs)
{
    // Repeated benchmarks count by their median, which a busy moment of a
    // shared machine moves least.
    for (const Run &run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
            continue;
        BenchResult result;
        result.ms = run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &[name, counter] : run.counters)
            result.counters[name] = counter.value;
        results[run.run_name.function_name] = result;
    }
    ConsoleReporter::ReportRuns(runs);
}

void printSummary(const Results &results, const QString &yearFiles)
{
    QStringList out;
    QString header = QStringLiteral("| Operation |");
    QString rule = QStringLiteral("|---|");
    for (const BenchSize &size : benchSizes) {
        header += QStringLiteral(" %1 ms | ratio |").arg(QString::fromLatin1(size.label));
        rule += QStringLiteral("---:|---:|");
    }
    header += QStringLiteral(" 10MB ÷ 1MB |");
    rule += QStringLiteral("---:|");
    out << header << rule;

    const std::optional<double> bareStart = timeOf(results, "startup", "bare");
    const std::optional<double> barePeak = peakOf(results, "startup", "bare");
    Verdicts verdicts;
    for (const Row &row : timedRows) {
        QString line = QStringLiteral("| %1 |").arg(QString::fromUtf8(row.title));
        for (const BenchSize &size : benchSizes) {
            const auto t = timeOf(results, row.operation, size.label);
            std::optional<double> r;
            if (row.againstCopy)
                r = ratio(t, copyFor(results, row.operation, size.label));
            else if (std::string(row.operation).rfind("startup", 0) == 0)
                r = ratio(t, bareStart);
            line += QStringLiteral(" %1 | %2 |").arg(number(t), r ? times(r) : QString());
        }
        const auto growth = ratio(timeOf(results, row.operation, "10MB"),
                                  timeOf(results, row.operation, "1MB"));
        line += QStringLiteral(" %1 |").arg(times(growth));
        out << line;
        if (!row.reference)
            verdicts.check(growth && *growth <= 12.0,
                           QStringLiteral("%1 grows at most 12× from 1 MB to 10 MB (%2)")
                                   .arg(QString::fromUtf8(row.title), times(growth)));
    }

    QString memory = QStringLiteral("| Peak memory in MiB after start-up, an edit and a change of day (limit: bare + 4 × file) |");
    QString memoryRaw = QStringLiteral("| Peak memory in MiB after start-up and raw view opened |");
    QString memoryText = QStringLiteral("| Peak memory in MiB, bare window showing today's text |");
    for (const BenchSize &size : benchSizes) {
        const auto peak = peakOf(results, "startup", size.label);
        const std::optional<double> limit =
                barePeak ? std::optional<double>(*barePeak + 4 * fileMib(size)) : std::nullopt;
        memory += QStringLiteral(" %1 | ≤ %2 |").arg(number(peak, 1), number(limit, 1));
        memoryRaw += QStringLiteral(" %1 | |").arg(number(peakOf(results, "startup_raw", size.label), 1));
        memoryText += QStringLiteral(" %1 | |").arg(number(peakOf(results, "startup_text", size.label), 1));
        verdicts.check(peak && limit && *peak <= *limit,
                       QStringLiteral("peak memory with the %1 file at most bare + 4 × file: %2 MiB ≤ %3 MiB")
                               .arg(QString::fromLatin1(size.label), number(peak, 1), number(limit, 1)));
    }
    out << memory + QStringLiteral(" |") << memoryText + QStringLiteral(" |")
        << memoryRaw + QStringLiteral(" |");
    out << QStringLiteral("| Bare window: start-up %1 ms, peak memory %2 MiB | | | | | | | |")
                   .arg(number(bareStart), number(barePeak, 1));
    const auto newStart = timeOf(results, "startup", "new");
    out << QStringLiteral("| New diary (year file without text): start-up %1 ms (%2), peak memory %3 MiB | | | | | | | |")
                   .arg(number(newStart), times(ratio(newStart, bareStart)),
                        number(peakOf(results, "startup", "new"), 1));

    for (const BenchSize &size : benchSizes) {
        const QString label = QString::fromLatin1(size.label);
        const auto after = ratio(timeOf(results, "day_after_edit", size.label),
                                 copyFor(results, "day_after_edit", size.label));
        const auto still = ratio(timeOf(results, "day_no_edit", size.label),
                                 copyFor(results, "day_no_edit", size.label));
        verdicts.check(after && *after <= 1.5,
                       QStringLiteral("change of day after an edit, %1: %2 of the copy (≤ 1.5×)").arg(label, times(after)));
        verdicts.check(still && *still <= 0.5,
                       QStringLiteral("change of day without an edit, %1: %2 of the copy (≤ 0.5×)").arg(label, times(still)));
        const auto key = timeOf(results, "key_handler_day", size.label);
        verdicts.check(key && *key < 1.0,
                       QStringLiteral("keystroke in the one-day view, %1: %2 ms (< 1 ms)").arg(label, number(key)));
        const auto start = ratio(timeOf(results, "startup", size.label), bareStart);
        verdicts.check(start && *start <= 1.25,
                       QStringLiteral("start-up with the %1 file: %2 of the bare window (≤ 1.25×)").arg(label, times(start)));
    }
    const auto rawKey = timeOf(results, "key_handler_raw", "1MB");
    verdicts.check(rawKey && *rawKey < 16.0,
                   QStringLiteral("keystroke in raw view of the 1 MB file: %1 ms (< 16 ms)").arg(number(rawKey)));

    out << QString() << QStringLiteral("Targets (%1 missed):").arg(verdicts.missed) << verdicts.lines;
    out << QString() << QStringLiteral("Year files: %1 (2025, today pinned to 1 July, todo overview on).")
                                .arg(QFileInfo(yearFiles).absoluteFilePath());
    std::printf("\n%s\n", qPrintable(out.join(QLatin1Char('\n'))));
}
