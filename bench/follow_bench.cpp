// SPDX-License-Identifier: GPL-3.0-or-later
// How soon a window shows a year file that another program replaced by
// renaming a new version over it, as sync tools do: from the rename to the
// new text in the text box, for year files of about 0.1, 1 and 10 MB, in the
// one-day view and in raw view. And what following the files costs where the
// user waits: key presses with the follower watching and with it stopped,
// and the follower's bookkeeping that each change of day adds. scripts/bench.sh
// runs it:
//   quillory_follow_bench FOLDER [ROUNDS]

#include "bench_support.h"
#include "diary_folder.h"
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "file_follower.h"
#include "main_window.h"
#include "markers.h"
#include "year_file_maker.h"
#include "year_text_cache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct YearSize
{
    const char *label; // also the folder of its year file
    qint64 bytes;
};
const YearSize yearSizes[] = {{"0.1MB", 100000}, {"1MB", 1000000}, {"10MB", 10000000}};

std::string rowName(const std::string &operation, const char *sizeLabel)
{
    return operation + ", " + sizeLabel;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double fastest(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

void printRow(const std::string &name, const std::vector<double> &values, const char *unit)
{
    std::printf("%-52s %10.3f %10.3f %s\n", name.c_str(), median(values), fastest(values), unit);
    std::fflush(stdout);
}

// The year text with a line put in front of today's text.
QString withLineOnToday(const QString &year, const QString &line)
{
    const QString marker = dateMarker(benchToday);
    const qsizetype at = year.indexOf(marker);
    const qsizetype lineEnd = year.indexOf(lineEnding, at);
    if (at < 0 || lineEnd < 0)
        return year;
    QString changed = year;
    changed.insert(lineEnd + lineEnding.size(), line + lineEnding);
    return changed;
}

// Milliseconds from the rename to the new line in the text box; -1 when it
// did not come within ten seconds.
double followOnce(MainWindow &window, const QString &path, const QString &text,
                  const QString &line)
{
    const QString fresh = path + QStringLiteral(".sync-tmp");
    if (!writeYearFile(fresh, text))
        return -1;
    QFile::remove(path + QStringLiteral(".old"));
    QElapsedTimer clock;
    clock.start();
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()))
        return -1;
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (window.textBox()->diaryText().contains(line))
            return double(clock.nsecsElapsed()) / 1e6;
    }
    return -1;
}

double keyPressesUs(MainWindow &window, int presses)
{
    QElapsedTimer clock;
    clock.start();
    bool add = true;
    for (int i = 0; i < presses; ++i) {
        typeOrErase(window.textBox(), add);
        add = !add;
    }
    return double(clock.nsecsElapsed()) / 1e3 / presses;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    isolateBenchSettings();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quillory_follow_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const QString root = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 9;
    std::printf("A year file renamed over under a running window, %d rounds; the follower\n"
                "waits %d ms for a burst of changes to settle. Median and fastest.\n\n",
                rounds, FileFollower::settleMs);
    std::printf("%-52s %10s %10s\n", "", "median", "fastest");
    for (const YearSize &size : yearSizes) {
        const QString folder = root + QLatin1Char('/') + QString::fromLatin1(size.label);
        if (!QDir().mkpath(folder))
            return 1;
        const QString path = folder + QStringLiteral("/db%1.txt").arg(benchYear);
        const QString year = makeYearFileText(benchYear, size.bytes);
        if (!writeYearFile(path, year))
            return 1;
        prepareDiary(folder);
        for (bool raw : {false, true}) {
            if (!writeYearFile(path, year))
                return 1;
            MainWindow window(startingDiaryState(benchToday), benchClock());
            window.show();
            waitForFirstPaint(&window);
            if (raw)
                window.toggleRawView();
            settle();
            std::vector<double> times;
            for (int round = 0; round < rounds; ++round) {
                const QString line = QStringLiteral("from the other computer, round %1").arg(round);
                const double ms = followOnce(window, path, withLineOnToday(year, line), line);
                if (ms < 0) {
                    std::fprintf(stderr, "the new text was not shown\n");
                    return 1;
                }
                times.push_back(ms);
            }
            printRow(rowName(raw ? "rename to text shown, raw view" : "rename to text shown, day",
                               size.label),
                     times, "ms");

            // Key presses, the follower watching and stopped, taking turns.
            auto *follower = window.findChild<FileFollower *>();
            cursorToMiddle(window.textBox());
            std::vector<double> watching;
            std::vector<double> stopped;
            for (int round = 0; round < rounds; ++round) {
                watching.push_back(keyPressesUs(window, 40));
                const QStringList files = follower->followedFiles();
                const QString followedFolder = folder;
                follower->stop();
                stopped.push_back(keyPressesUs(window, 40));
                const DiaryFolder diary(QString(), nullptr);
                follower->follow(followedFolder, files,
                                 [diary](const QString &file) { return diary.heldIdentity(file); });
            }
            const char *view = raw ? "raw view" : "day";
            printRow(rowName(std::string("key press, following, ") + view, size.label),
                     watching, "us");
            printRow(rowName(std::string("key press, not following, ") + view, size.label),
                     stopped, "us");
        }
    }

    // What a change of day adds: the follower told of the shown files again.
    {
        const QString folder = root + QStringLiteral("/1MB");
        const QString path = folder + QStringLiteral("/db%1.txt").arg(benchYear);
        auto texts = std::make_shared<YearTextCache>();
        const DiaryFolder diary(folder, texts);
        QString text;
        QString error;
        diary.readText(path, &text, &error);
        FileFollower follower;
        const QStringList files{path, diary.jumblePath()};
        const auto held = [diary](const QString &file) { return diary.heldIdentity(file); };
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            constexpr int calls = 1000;
            for (int i = 0; i < calls; ++i)
                follower.follow(folder, files, held);
            times.push_back(double(clock.nsecsElapsed()) / 1e3 / calls);
        }
        printRow("follower told of the shown files (each change of day)", times, "us");
    }
    return 0;
}
