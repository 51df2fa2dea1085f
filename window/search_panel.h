// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_search.h"

#include <QDockWidget>
#include <QFutureWatcher>

#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;
class SearchResultModel;
class YearTextCache;

// Where to search: the DB folder, and the shown text when it holds changes
// not saved yet.
struct SearchScope
{
    DiaryFolder folder;
    ShownText shown;
};

// Search the diary: a dock with a query field, switches for exact case and
// for undone days only, and the days found. The search runs off the GUI
// thread shortly after the last keystroke; a newer query cancels the one
// running, and results are listed as each file is done. Activating a result
// says so by a signal; the window decides what to show.
class SearchPanel : public QDockWidget
{
    Q_OBJECT

public:
    // texts: the cache of year texts the search reads through.
    explicit SearchPanel(std::shared_ptr<YearTextCache> texts, QWidget *parent = nullptr);
    ~SearchPanel() override;

    // Asked at the start of each search.
    void setScopeProvider(std::function<SearchScope()> provider);

    QLineEdit *queryField() const { return field; }
    QListView *resultList() const { return list; }
    bool isSearching() const { return searching; }
    int daysFound() const;
    QString statusText() const;

public slots:
    // Shows the panel with the query selected, ready for typing.
    void open();
    // Shows the panel and searches for text at once, as if typed.
    void searchFor(const QString &text);
    // Searches again in a moment; many calls in a row give one search.
    void scheduleSearch();
    void searchNow();

signals:
    void resultActivated(const DayMatch &match, const SearchQuery &query);
    // Every file of the newest search is done (or there was nothing to search).
    void searchDone();

private:
    void addResults(quint64 search, std::vector<DayMatch> found);
    void searchFinished(quint64 search);
    void activate(const QModelIndex &index);
    void showStatus();

    std::function<SearchScope()> scopeProvider;
    std::shared_ptr<DiarySearcher> searcher;
    std::shared_ptr<std::atomic<bool>> cancelRunning;
    QFutureWatcher<void> running;
    quint64 searchCount = 0;
    bool searching = false;
    SearchQuery shownQuery;

    QLineEdit *field;
    QCheckBox *exactCase;
    QCheckBox *undoneOnly;
    QLabel *status;
    QListView *list;
    SearchResultModel *results;
    QTimer *debounce;
};
