// SPDX-License-Identifier: GPL-3.0-or-later
// How long the statistics view and the tags panel take over a big diary: ten
// year files of about 1 MB each, counted the first time (a fresh counter and
// text cache, so every file is read and decoded), again with nothing changed,
// and after one file changed; and how long the year's heatmap takes to
// paint. scripts/bench.sh runs it:
//   quillory_statistics_bench FOLDER [ROUNDS]

#include "bench_support.h"
#include "diary_folder.h"
#include "diary_statistics.h"
#include "tag_counts.h"
#include "year_file_maker.h"
#include "year_heatmap.h"
#include "year_text_cache.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int firstYear = 2016;
constexpr int yearCount = 10;
constexpr qint64 yearBytes = 1000 * 1000;
// Lines a day template might hold: every line of every day is compared with
// them, the slower of the two ways of counting.
const QStringList templateLines{QStringLiteral("Mood:"), QStringLiteral("Weather:"),
                                QStringLiteral("Grateful for:")};

// The maker's days hold no tags: a line of one to three of them is put
// under every marker, a few dozen tags in several scripts in all.
QString withTags(const QString &text)
{
    static const char *const names[] = {"travel", "work", "family", "garden", "books", "run",
                                        "music", "friends", "rain", "cooking", "Åre",
                                        "путешествие", "旅行", "new-york", "sleep", "doctor"};
    constexpr int nameCount = int(sizeof names / sizeof names[0]);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    QStringList tagged;
    tagged.reserve(lines.size() * 2);
    int day = 0;
    for (const QString &line : std::as_const(lines)) {
        tagged << line;
        if (!line.startsWith(QStringLiteral("|||| ")))
            continue;
        QStringList tags;
        for (int i = 0; i <= day % 3; ++i)
            tags << QStringLiteral("#%1%2").arg(QString::fromUtf8(names[(day * 7 + i * 5) % nameCount]))
                            .arg(day % 40 < 20 ? QString() : QString::number(i));
        tagged << tags.join(QLatin1Char(' '));
        ++day;
    }
    return tagged.join(QStringLiteral("\r\n"));
}

struct Timing
{
    double median = 0;
    double fastest = 0;
};

// prepare runs before each round, untimed.
Timing timed(int rounds, const std::function<void()> &prepare, const std::function<void()> &run)
{
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        if (prepare)
            prepare();
        const qint64 start = monotonicNs();
        run();
        ms.push_back(double(monotonicNs() - start) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

void report(const char *what, const Timing &timing)
{
    std::printf("%-58s %9.2f %9.2f\n", what, timing.median, timing.fastest);
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillory_statistics_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    if (!QDir().mkpath(folder))
        return 1;
    qint64 total = 0;
    for (int year = firstYear; year < firstYear + yearCount; ++year) {
        const QString path = folder + QStringLiteral("/db%1.txt").arg(year);
        if (!writeYearFile(path, withTags(makeYearFileText(year, yearBytes, quint64(year)))))
            return 1;
        total += QFileInfo(path).size();
    }
    const int lastYear = firstYear + yearCount - 1;
    const QDate today(lastYear, 7, 1);
    std::printf("Statistics and tags of %d year files, %.1f MB in all (the files in the system's\n"
                "page cache); median and fastest of %d rounds, in ms.\n\n",
                yearCount, double(total) / 1e6, rounds);
    std::printf("%-58s %9s %9s\n", "", "median", "fastest");

    std::shared_ptr<YearTextCache> texts;
    std::unique_ptr<StatisticsCounter> counter;
    DiaryStatistics counted;
    const auto freshCounterAndCache = [&] {
        texts = std::make_shared<YearTextCache>();
        counter = std::make_unique<StatisticsCounter>();
    };
    const auto countAll = [&] {
        counted = counter->count(DiaryFolder(folder, texts), lastYear, today, templateLines);
    };
    report("statistics, first (read, decode, count)", timed(rounds, freshCounterAndCache, countAll));
    if (!counted.errors.isEmpty() || counted.daysInAllYears == 0) {
        std::fprintf(stderr, "counting failed: %s\n", qPrintable(counted.errors.join('\n')));
        return 1;
    }
    report("statistics, again, nothing changed", timed(rounds, nullptr, countAll));
    report("statistics, texts kept, counts not (count only)",
           timed(rounds, [&] { counter = std::make_unique<StatisticsCounter>(); }, countAll));
    const QString changed = folder + QStringLiteral("/db%1.txt").arg(lastYear);
    const QString changedText = withTags(makeYearFileText(lastYear, yearBytes, quint64(lastYear)));
    report("statistics, one year file written anew",
           timed(rounds, [&] { writeYearFile(changed, changedText); }, countAll));

    DiaryTags tags;
    report("tags, first (read, decode, collect)",
           timed(rounds, [&] { texts = std::make_shared<YearTextCache>(); },
                 [&] { tags = tagsOf(DiaryFolder(folder, texts)); }));
    report("tags, again, nothing changed (texts kept)",
           timed(rounds, nullptr, [&] { tags = tagsOf(DiaryFolder(folder, texts)); }));

    YearHeatmap heatmap;
    heatmap.resize(heatmap.sizeHint());
    heatmap.setYear(counted.year, counted.wordsPerDay, counted.flaggedDays);
    QImage image(heatmap.size() * heatmap.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(heatmap.devicePixelRatioF());
    const Timing paint = timed(std::max(rounds, 20), [&] { image.fill(Qt::transparent); },
                               [&] { heatmap.render(&image); });
    char what[100];
    std::snprintf(what, sizeof what, "heatmap painted into an image, %dx%d", heatmap.width(),
                  heatmap.height());
    report(what, paint);

    std::printf("\n%d days written, %lld words; %zu tags.\n", counted.daysInAllYears,
                static_cast<long long>(counted.wordsInAllYears), tags.tags.size());
    return 0;
}
