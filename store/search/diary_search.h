// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "day_matcher.h"
#include "diary_folder.h"

#include <QDate>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class YearTextCache;

// The text the window shows, when it holds changes not saved yet: the search
// takes it instead of what the file says.
struct ShownText
{
    enum class Kind { None, Day, WholeFile };
    Kind kind = Kind::None;
    QDate date;   // Kind::Day: the shown day
    QString path; // Kind::WholeFile: the shown file (raw view, jumble)
    QString text;
};

struct SearchRequest
{
    DiaryFolder folder;
    SearchQuery query;
    ShownText shown;
};

// Searches the year files "db<year>.txt" and the jumble "jumble.txt" of a DB
// folder; every other file there is left alone. Search only reads: it never
// creates, fixes or writes a file. A file that cannot be read gives one
// result with the reason, and the other files are still searched.
//
// The searcher keeps what it read, prepared for searching, in a cache of year
// texts (YearTextCache), which hands a text out only while its file is
// unchanged and keeps within its bound on memory: the window's own, shared
// with its loads and saves, or one of the searcher's. Files are searched
// side by side on a pool of the searcher's own. One search runs at a time; a
// second waits for the first.
class DiarySearcher
{
public:
    static constexpr qint64 defaultMemoryBound = 256LL << 20;
    // A cache of its own that keeps up to memoryBound bytes.
    explicit DiarySearcher(qint64 memoryBound = defaultMemoryBound);
    explicit DiarySearcher(std::shared_ptr<YearTextCache> texts);
    ~DiarySearcher();
    DiarySearcher(const DiarySearcher &) = delete;
    DiarySearcher &operator=(const DiarySearcher &) = delete;

    // Called, one call at a time, with each file's results as soon as the
    // file is done; from the searcher's threads.
    using FileDone = std::function<void(std::vector<DayMatch> results)>;

    // Every match, in the order results are listed: files that could not be
    // read, the jumble, then days newest first. Returns what was found so far
    // when cancelled turns true.
    std::vector<DayMatch> search(const SearchRequest &request,
                                 const std::atomic<bool> *cancelled = nullptr,
                                 const FileDone &fileDone = {});

    // The memory the kept texts take now, in bytes.
    qint64 keptBytes() const;
    qint64 memoryBound() const;

private:
    // pass: the search's start (YearTextCache::startOfUse).
    std::shared_ptr<const PreparedText> prepared(const DiaryFolder &folder, const QString &path,
                                                 bool jumble, quint64 pass,
                                                 QString *error);

    const std::shared_ptr<YearTextCache> texts;
    std::mutex searchRunning;
    QThreadPool pool;
};

// Orders results as the search lists them: files that could not be read,
// the jumble, then days newest first.
bool listedBefore(const DayMatch &a, const DayMatch &b);
void sortSearchResults(std::vector<DayMatch> *results);
