// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct BenchSize
{
    const char *label;   // also the folder of its year file
    qint64 bytes;
};
inline const std::vector<BenchSize> benchSizes = {
        {"0.1MB", 100000}, {"1MB", 1000000}, {"10MB", 10000000}};

std::string benchName(const char *operation, const char *sizeLabel);

// The first, second and third change of day after start-up, each in a fresh
// process (the start-up probe "diary-first-changes").
inline const char *firstChangeName(std::size_t index)
{
    static const char *const names[] = {"first_change_1", "first_change_2", "first_change_3"};
    return names[index];
}

struct BenchResult
{
    double ms = 0;
    std::map<std::string, double> counters;
};

// Prints Google Benchmark's usual lines and keeps each result for the summary.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    CollectingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override;
    std::map<std::string, BenchResult> results;
};

// The table of times and ratios, the targets met or missed, and how to
// reproduce the run.
void printSummary(const std::map<std::string, BenchResult> &results, const QString &yearFiles);
