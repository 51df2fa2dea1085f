// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_table.h"

#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using Results = std::map<std::string, BenchResult>;

// Turns the collected benchmark results into a Markdown table, then judges them against fixed
// targets. The reporter fills a map from "operation/size" to milliseconds and counters while the
// benchmarks run, and printSummary reads that map once they are done. A result that was not run or
// failed is an empty optional, which passes through the ratio and formatting helpers and ends as a
// dash in the table and a missed target in the list. The rows come from a constant table in which
// each names its operation, its divisor and its limit, so a new row needs no new code unless it
// needs a new kind of divisor.
std::optional<double> timeOf(const Results &results, const char *operation, const char *size)
{
    const auto found = results.find(benchName(operation, size));
    if (found == results.end())
        return std::nullopt;
    return found->second.ms;
}

// Empty in two cases: the benchmark has no result, or it has one without this counter. Neither
// lookup inserts anything, so asking for a missing name leaves the map as it was.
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
    // The test is whether the counter exists, not whether it is non-zero. A copy_ms of 0 is still
    // chosen over the separate copy, and ratio() then gives no value.
    if (const auto alongside = counterOf(results, operation, size, "copy_ms"))
        return alongside;
    return timeOf(results, "copy", size);
}

// Negative decimals mean the precision follows the size: 0.4567 becomes "0.457", 4.567 "4.57",
// 45.67 "45.7" and 456.7 "457". The choice is made before rounding, so 9.999 still gets two places
// and reads "10.00".
QString number(std::optional<double> value, int decimals = -1)
{
    if (!value)
        return QStringLiteral("–");
    if (decimals < 0)
        decimals = *value < 1 ? 3 : *value < 10 ? 2 : *value < 100 ? 1 : 0;
    return QString::number(*value, 'f', decimals);
}

// An empty operand or a divisor of zero or less gives no ratio, so callers can pass lookups
// straight in and need only test the result.
std::optional<double> ratio(std::optional<double> a, std::optional<double> b)
{
    if (!a || !b || *b <= 0)
        return std::nullopt;
    return *a / *b;
}

// Always two decimals, so that ratios line up with the way the limits are written: 1.2 shows as
// "1.20×". The verdicts compare the unrounded value, so a ratio of 1.204 prints as "1.20×" and
// still misses a limit of 1.2.
QString times(std::optional<double> value)
{
    return value ? number(value, 2) + QStringLiteral("×") : QStringLiteral("–");
}

// What a row's ratio divides by.
enum class Floor {
    None,
    Copy,          // the copy of the same file made alongside, else on its own
    PairedRatio,   // the median of the ratios each run had to its own copy
    BareStart,     // the bare window's start-up
    BareStartCpu,  // the bare window's processor time to its first paint
    BareKeyPress,  // the bare QTextEdit's key press on the same text
    BareRaw,       // the bare QTextEdit going to the day's line in the same year
    Gpg,           // gpg --symmetric of the same year file, wall time
    GpgCpu,        // the same, processor time (counter "cpu_ms" of both)
    PlainStartPlusDecryption, // the plain start-up plus one decryption of the year file
};

// timedRows fills these fields by position, so their order is part of the table: a new field
// belongs at the end, with a default, or the existing rows shift. Rows that need a late field
// spell out the ones before it, as the start-up row does to reach its 1.4.
struct Row
{
    // First half of the result key; it must equal the name the benchmark was registered under, or
    // the row shows only dashes.
    const char *operation;
    const char *title;
    Floor floor;
    const char *target = "";   // shown in the target column
    // Compared with the ratio, never with the milliseconds. Targets in milliseconds, such as "< 1
    // ms", are only text in the row and are checked separately near the end of printSummary.
    double limit = 0;          // the ratio the target allows; 0: no ratio target
    const char *counter = nullptr;   // the row shows this counter instead of the time
    // Such a row has no growth from 1 MB to 10 MB, so it has to be a reference row as well;
    // otherwise the growth check would count it as missed.
    const char *size = nullptr;      // the row shows this one result in every column
    // Spares the row the growth check only. A limit, if it had one, would still be judged.
    bool reference = false;          // a floor or a neighbour, not the program's own work
    double limitAt10MB = 0;          // a looser limit for the biggest file; 0: the same
};

// Each target with its floor, cold and warm where both exist, then the parts
// and neighbours that explain them.
const Row timedRows[] = {
        {"startup", "Floor: bare QMainWindow + QTextEdit, start-up to first paint", Floor::None,
         "", 0, nullptr, "bare", true},
        {"startup", "Start-up to first paint (÷ bare window)", Floor::BareStart,
         "≤ 1.2×, 10 MB ≤ 1.4×", 1.2, nullptr, nullptr, false, 1.4},
        {"startup", "… processor time to first paint (÷ the bare window's)", Floor::BareStartCpu,
         "", 0, "cpu_ms"},
        {"day_after_edit", "Floor: copy `dd conv=fsync`, made before each warm change", Floor::None,
         "", 0, "copy_ms", nullptr, true},
        {"day_after_edit", "Change of day after an edit, warm (÷ copy)", Floor::Copy, "≤ 1.2×", 1.2},
        {"first_change_1", "Floor: copy `dd conv=fsync`, made before each fresh process", Floor::None,
         "", 0, "copy_ms", nullptr, true},
        {"first_change_1", "Change of day after an edit, cold: 1st after start (median of ÷ copy)",
         Floor::PairedRatio, "≤ 1.5×", 1.5},
        {"first_change_2", "… cold: 2nd after start", Floor::PairedRatio, "≤ 1.5×", 1.5},
        {"first_change_3", "… cold: 3rd after start", Floor::PairedRatio, "≤ 1.5×", 1.5},
        {"key_press_bare", "Floor: bare QTextEdit holding the whole year, key press (x / Backspace)",
         Floor::None, "", 0, nullptr, nullptr, true},
        {"key_press_raw", "Key press in raw view, with repaint (÷ bare QTextEdit)", Floor::BareKeyPress,
         "≤ 1.1×", 1.1},
        {"raw_open", "Open raw view, warm: again in the running window (÷ copy; FeatherPad: bench_editor.sh rows)",
         Floor::Copy, "FeatherPad rows"},
        {"raw_open_bare", "Floor: bare QTextEdit as wide as the text box, given the year as read: to the day's line, fresh process",
         Floor::None, "", 0, nullptr, nullptr, true},
        {"raw_open_cold", "Open raw view, cold: first in a fresh process (÷ bare QTextEdit; FeatherPad: bench_editor.sh rows)",
         Floor::BareRaw, "10 MB ≤ 1.1×", 0, nullptr, nullptr, false, 1.1},
        {"day_no_edit", "Change of day without an edit, warm (÷ copy)", Floor::Copy, "≤ 0.5×", 0.5},
        {"copy", "Copy `dd conv=fsync` on its own", Floor::Copy, "", 0, nullptr, nullptr, true},
        {"store_no_edit", "… of which the store's part (load, scan)", Floor::Copy},
        {"store_after_edit", "… after an edit, the store's part (save, scan, load, scan)", Floor::Copy},
        {"editor_day", "A bare QTextEdit showing the same days in turn", Floor::Copy, "", 0, nullptr,
         nullptr, true},
        {"key_handler_day", "Keystroke handler, one-day view", Floor::None, "< 1 ms"},
        {"key_handler_raw", "Keystroke handler, raw view", Floor::None, "< 16 ms at 1 MB"},
        {"key_press_day", "Whole key press with repaint, one-day view", Floor::None},
        {"key_press_raw_kept", "Key press in raw view, recovery copies kept (as the program runs)", Floor::None},
        {"key_press_raw_unkept", "… the same, recovery timer cut off", Floor::None, "", 0, nullptr,
         nullptr, true},
        {"recovery_day", "Recovery copy of the one-day view (2 s after typing stops)", Floor::None},
        {"recovery_raw", "Recovery copy of raw view (2 s after typing stops)", Floor::Copy},
        {"store_open", "Start-up, the store's part (first read, find, scan)", Floor::None},
        {"startup_text", "Bare window showing today's text, read by the store (÷ bare window)",
         Floor::BareStart, "", 0, nullptr, nullptr, true},
        {"gpg_symmetric", "Floor: `gpg --symmetric` of the year file (S2K 2^22 SHA-256, AES-256, uncompressed), warm, wall",
         Floor::None, "", 0, nullptr, nullptr, true},
        {"enc_day_after_edit", "Encrypted diary: change of day after an edit, warm, wall (÷ gpg)",
         Floor::Gpg, "≤ 1.5×", 1.5},
        {"gpg_symmetric", "Floor: the same gpg, processor time", Floor::None, "", 0, "cpu_ms", nullptr,
         true},
        {"enc_day_after_edit", "… processor time (÷ gpg's)", Floor::GpgCpu, "≤ 1.5×", 1.5, "cpu_ms"},
        {"enc_store_after_edit", "… of which the store's part (save, load, scan), wall (÷ gpg)",
         Floor::Gpg},
        {"decrypt_year", "One decryption of the year file, from memory", Floor::None, "", 0, nullptr,
         nullptr, true},
        {"startup_encrypted", "Encrypted diary: start-up to first paint, passphrase given at once (÷ plain start-up + one decryption)",
         Floor::PlainStartPlusDecryption, "≤ 1.00×", 1.0},
        {"enc_recovery_day", "Encrypted recovery copy of the one-day view, wall", Floor::None},
        {"enc_recovery_raw", "Encrypted recovery copy of raw view, wall", Floor::None},
};

// Sizes are decimal bytes while the memory table is in MiB, so the 10MB file of 10,000,000 bytes
// counts as about 9.54, not 10.
double fileMib(const BenchSize &size)
{
    return double(size.bytes) / (1024.0 * 1024.0);
}

// Gathers the target lines in the order they are checked, with a running count of the misses. The
// count is printed above the lines, so it is read only after the last check.
struct Verdicts
{
    QStringList lines;
    int missed = 0;
    // Callers fold "no result" into met, as in r && *r <= limit, so a benchmark that was filtered
    // out or failed is reported as missed rather than left out.
    void check(bool met, const QString &what)
    {
        lines << QStringLiteral("- [%1] %2").arg(met ? QStringLiteral("met") : QStringLiteral("MISSED"), what);
        missed += met ? 0 : 1;
    }
};

} // namespace

// The one place that forms the key, for example "startup/10MB". Registration and lookup both go
// through it, which keeps the two in step.
std::string benchName(const char *operation, const char *sizeLabel)
{
    return std::string(operation) + "/" + sizeLabel;
}

void CollectingReporter::ReportRuns(const std::vector<Run> &runs)
{
    // Repeated benchmarks count by their median, which a busy moment of a
    // shared machine moves least.
    for (const Run &run : runs) {
        // With repetitions the library also reports mean, standard deviation and the like as
        // aggregates; only the median passes. A benchmark without repetitions has no aggregates
        // and is kept through its plain iteration run.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
            continue;
        BenchResult result;
        // The adjusted time is per iteration in the run's own unit, and the multiplier is how many
        // of that unit make a second. A time of 2500 in microseconds gives 2500 × 1000 / 1,000,000
        // = 2.5 ms.
        result.ms = run.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &[name, counter] : run.counters)
            result.counters[name] = counter.value;
        // The function name is the registered name without the suffixes the library adds for
        // minimum time, repetitions or manual time, so it matches benchName(). A later run of the
        // same name replaces the earlier one, which lets the median, reported after the single
        // repetitions, win over them.
        results[run.run_name.function_name] = result;
    }
    // The base class gets the full list, including the runs skipped above, so the console still
    // shows errors and the other aggregates.
    ConsoleReporter::ReportRuns(runs);
}

// Works in a fixed order: the rows of timedRows, the memory rows, the new diary, the keystroke
// limits, and last the verdicts gathered on the way. It expects benchSizes to hold the labels
// "1MB" and "10MB", which the growth column and two of the limits name directly.
void printSummary(const Results &results, const QString &yearFiles)
{
    QStringList out;
    QString header = QStringLiteral("| Operation |");
    QString rule = QStringLiteral("|---|");
    // Each size adds two columns, so three sizes make nine with the title, growth and target.
    // Every row below has to fill the same number of cells, if need be with empty ones.
    for (const BenchSize &size : benchSizes) {
        header += QStringLiteral(" %1 ms | ratio |").arg(QString::fromLatin1(size.label));
        rule += QStringLiteral("---:|---:|");
    }
    header += QStringLiteral(" 10MB ÷ 1MB | target |");
    rule += QStringLiteral("---:|---|");
    out << header << rule;

    const std::optional<double> bareStart = timeOf(results, "startup", "bare");
    const std::optional<double> barePeak = peakOf(results, "startup", "bare");
    Verdicts verdicts;
    for (const Row &row : timedRows) {
        const QString title = QString::fromUtf8(row.title);
        QString line = QStringLiteral("| %1 |").arg(title);
        // Kept by column label, not by the label looked up, so that the growth after the loop can
        // find its two values. A fresh map per row keeps one row's times out of the next.
        std::map<std::string, std::optional<double>> shown;
        for (const BenchSize &size : benchSizes) {
            const char *label = row.size ? row.size : size.label;
            const auto t = row.counter ? counterOf(results, row.operation, label, row.counter)
                                       : timeOf(results, row.operation, label);
            shown[size.label] = t;
            std::optional<double> r;
            // No default branch, so a compiler that warns about unhandled enumerators points here
            // when Floor gains one.
            switch (row.floor) {
            case Floor::None:
                break;
            case Floor::Copy:
                r = ratio(t, copyFor(results, row.operation, label));
                break;
            case Floor::PairedRatio:
                // Taken as recorded, so it need not equal the shown time divided by the shown
                // copy. Times of 10, 20 and 30 against copies of 10, 10 and 30 have ratios 1, 2
                // and 1 with median 1, while the medians 20 and 10 would give 2.
                r = counterOf(results, row.operation, label, "ratio");
                break;
            case Floor::BareStartCpu:
                // Processor time is divided by processor time. The rows using this floor set their
                // counter to "cpu_ms", so t is not a wall time here.
                r = ratio(t, counterOf(results, "startup", "bare", "cpu_ms"));
                break;
            case Floor::BareStart:
                r = ratio(t, bareStart);
                break;
            case Floor::BareKeyPress:
                r = ratio(t, timeOf(results, "key_press_bare", label));
                break;
            case Floor::BareRaw:
                r = ratio(t, timeOf(results, "raw_open_bare", label));
                break;
            case Floor::Gpg:
                r = ratio(t, timeOf(results, "gpg_symmetric", label));
                break;
            case Floor::GpgCpu:
                r = ratio(t, counterOf(results, "gpg_symmetric", label, "cpu_ms"));
                break;
            // Both parts must exist, or the sum would be too small and the ratio too harsh. With a
            // plain start of 120 ms and a decryption of 30 ms, an encrypted start of 147 ms gives
            // 147 / 150 = 0.98×.
            case Floor::PlainStartPlusDecryption: {
                const auto plain = timeOf(results, "startup", label);
                const auto decryption = timeOf(results, "decrypt_year", label);
                r = ratio(t, plain && decryption ? std::optional<double>(*plain + *decryption)
                                                 : std::nullopt);
                break;
            }
            }
            // A row without a ratio leaves its cell blank instead of showing a dash, since for
            // Floor::None nothing is missing.
            line += QStringLiteral(" %1 | %2 |").arg(number(t), r ? times(r) : QString());
            // The separate limit applies even where the general one is 0. The cold raw view row
            // uses this: 1.1 for the 10MB file, and no verdict at all for the two smaller ones.
            const double limit = row.limitAt10MB > 0 && std::strcmp(size.label, "10MB") == 0
                    ? row.limitAt10MB
                    : row.limit;
            if (limit > 0)
                verdicts.check(r && *r <= limit,
                               QStringLiteral("%1, %2: %3 (%4)")
                                       .arg(title, QString::fromLatin1(size.label), times(r),
                                            QString::fromUtf8(row.target)));
        }
        // Needs both results. Going from 4 ms at 1MB to 44 ms at 10MB gives 11.00×.
        const auto growth = row.size ? std::nullopt : ratio(shown["10MB"], shown["1MB"]);
        line += QStringLiteral(" %1 | %2 |").arg(row.size ? QString() : times(growth),
                                                 QString::fromUtf8(row.target));
        out << line;
        // The file grows tenfold, so 12 allows linear growth and a fifth more. It applies to rows
        // without a ratio target too, so each non-reference row yields this verdict.
        if (!row.reference)
            verdicts.check(growth && *growth <= 12.0,
                           QStringLiteral("%1 grows at most 12× from 1 MB to 10 MB (%2)")
                                   .arg(title, times(growth)));
    }

    // Peak memory against the bare window's with twice the file on top.
    QString limits = QStringLiteral("| Floor: bare window's peak memory + 2 × file, MiB |");
    QString memory = QStringLiteral("| Peak memory MiB after start-up, an edit and a change of day (÷ bare + 2 × file) |");
    QString rawLimits = QStringLiteral("| Floor: bare QTextEdit's peak memory with the year + 1 × file, MiB |");
    QString memoryRaw = QStringLiteral("| Peak memory MiB after start-up and raw view opened (÷ bare QTextEdit + 1 × file) |");
    QString memoryText = QStringLiteral("| Peak memory MiB, bare window showing today's text |");
    for (const BenchSize &size : benchSizes) {
        const auto peak = peakOf(results, "startup", size.label);
        const auto peakRaw = peakOf(results, "startup_raw", size.label);
        // With a bare peak of 60 and the 1MB file the limit is 60 + 2 × 0.954, about 61.9 MiB.
        // Without the bare result there is no limit, and the verdict below is a miss.
        const std::optional<double> limit =
                barePeak ? std::optional<double>(*barePeak + 2 * fileMib(size)) : std::nullopt;
        limits += QStringLiteral(" %1 | |").arg(number(limit, 1));
        memory += QStringLiteral(" %1 | %2 |").arg(number(peak, 1), times(ratio(peak, limit)));
        const auto bareRawPeak = counterOf(results, "raw_open_bare", size.label, "peak_MB");
        // Unlike the limit above, the floor is measured per size: that editor already holds the
        // year, so only one further copy of the file is allowed on top.
        const std::optional<double> rawLimit = bareRawPeak
                ? std::optional<double>(*bareRawPeak + fileMib(size))
                : std::nullopt;
        rawLimits += QStringLiteral(" %1 | |").arg(number(rawLimit, 1));
        memoryRaw += QStringLiteral(" %1 | %2 |").arg(number(peakRaw, 1), times(ratio(peakRaw, rawLimit)));
        verdicts.check(peakRaw && rawLimit && *peakRaw <= *rawLimit,
                       QStringLiteral("peak memory with raw view of the %1 file at most the bare QTextEdit's + 1 × file: %2 MiB ≤ %3 MiB")
                               .arg(QString::fromLatin1(size.label), number(peakRaw, 1), number(rawLimit, 1)));
        memoryText += QStringLiteral(" %1 | |").arg(number(peakOf(results, "startup_text", size.label), 1));
        verdicts.check(peak && limit && *peak <= *limit,
                       QStringLiteral("peak memory with the %1 file at most bare + 2 × file: %2 MiB ≤ %3 MiB")
                               .arg(QString::fromLatin1(size.label), number(peak, 1), number(limit, 1)));
    }
    // Each of these lines still lacks the growth and target cells. Growth stays empty, and only
    // the two rows with a verdict name a target.
    out << limits + QStringLiteral(" | |") << memory + QStringLiteral(" | ≤ 1.00× |")
        << rawLimits + QStringLiteral(" | |") << memoryRaw + QStringLiteral(" | ≤ 1.00× |") << memoryText + QStringLiteral(" | |");
    const auto newStart = timeOf(results, "startup", "new");
    const auto newCpu = counterOf(results, "startup", "new", "cpu_ms");
    // Everything stands in the first cell, followed by eight empty ones for the nine columns. That
    // count is written out here and has to follow a change in benchSizes.
    out << QStringLiteral("| New diary (year file without text): start-up %1 ms (%2 of bare), processor %3 ms (%4 of bare), peak memory %5 MiB | | | | | | | | |")
                   .arg(number(newStart), times(ratio(newStart, bareStart)), number(newCpu),
                        times(ratio(newCpu, counterOf(results, "startup", "bare", "cpu_ms"))),
                        number(peakOf(results, "startup", "new"), 1));
    const auto newRatio = ratio(newStart, bareStart);
    // The limit stands twice, in the comparison and in the text; change both together.
    verdicts.check(newRatio && *newRatio <= 1.15,
                   QStringLiteral("start-up of a new diary: %1 of the bare window (≤ 1.15×)").arg(times(newRatio)));

    // These limits are absolute times, and strict: exactly 1 ms is a miss. The one-day view is
    // held to it at all sizes, the raw view below only at 1MB.
    for (const BenchSize &size : benchSizes) {
        const QString label = QString::fromLatin1(size.label);
        const auto key = timeOf(results, "key_handler_day", size.label);
        verdicts.check(key && *key < 1.0,
                       QStringLiteral("keystroke in the one-day view, %1: %2 ms (< 1 ms)").arg(label, number(key)));
    }
    const auto rawKey = timeOf(results, "key_handler_raw", "1MB");
    verdicts.check(rawKey && *rawKey < 16.0,
                   QStringLiteral("keystroke in raw view of the 1 MB file: %1 ms (< 16 ms)").arg(number(rawKey)));

    // The empty string makes a blank line, which ends the Markdown table before the list starts.
    // No check may come after this point, as both the count and the lines are copied out here.
    out << QString() << QStringLiteral("Targets (%1 missed):").arg(verdicts.missed) << verdicts.lines;
    out << QString() << QStringLiteral("Year files: %1 (2025, today pinned to 1 July, todo overview on).")
                                .arg(QFileInfo(yearFiles).absoluteFilePath());
    out << QStringLiteral("Warm: in the benchmark's running window; cold: the first changes of day of a fresh "
                          "process (file in the page cache), medians of the start-up rounds.");
    // The text goes through "%s", so a percent sign in a title or folder name is printed and not
    // read as a format.
    std::printf("\n%s\n", qPrintable(out.join(QLatin1Char('\n'))));
}
