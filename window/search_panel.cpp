// SPDX-License-Identifier: GPL-3.0-or-later
#include "search_panel.h"

#include "focus_ring_style.h"
#include "search_results.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <utility>

namespace {

// Long enough to let a word be typed, short enough to feel immediate.
constexpr int debounceMs = 150;

} // namespace

// Builds the widgets without a parent; the layout set on the inner widget, and setWidget, give
// them their owners. The timer and the model belong to the panel from the start.
SearchPanel::SearchPanel(std::shared_ptr<YearTextCache> texts, QWidget *parent)
    : QDockWidget(tr("Search Diary"), parent),
      searcher(std::make_shared<DiarySearcher>(std::move(texts))),
      field(new QLineEdit),
      exactCase(new QCheckBox(tr("Exact case"))),
      undoneOnly(new QCheckBox(tr("Only undone days"))),
      status(new QLabel),
      list(new QListView),
      results(new SearchResultModel(this)),
      debounce(new QTimer(this))
{
    setObjectName(QStringLiteral("searchPanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                | QDockWidget::DockWidgetFloatable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

    field->setObjectName(QStringLiteral("searchField"));
    field->setPlaceholderText(tr("Words or \"a phrase\""));
    field->setAccessibleName(tr("Search the diary"));
    field->setClearButtonEnabled(true);
    exactCase->setObjectName(QStringLiteral("exactCase"));
    exactCase->setToolTip(tr("Match upper and lower case and accents exactly as typed"));
    undoneOnly->setObjectName(QStringLiteral("undoneOnly"));
    undoneOnly->setToolTip(tr("List only days flagged undone; with no words, every undone day"));
    status->setObjectName(QStringLiteral("searchStatus"));
    list->setObjectName(QStringLiteral("searchResults"));
    list->setAccessibleName(tr("Days found"));
    list->setModel(results);
    list->setItemDelegate(new SearchResultDelegate(list));
    // Lets the view take one row's size for all rows instead of measuring each, which matters when
    // many days are found.
    list->setUniformItemSizes(true);
    // Rows are cut to the panel's width, with the first match kept in view.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FocusRingStyle::mark(list);

    auto *switches = new QHBoxLayout;
    switches->addWidget(exactCase);
    switches->addWidget(undoneOnly);
    switches->addStretch();
    auto *column = new QVBoxLayout;
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(field);
    column->addLayout(switches);
    column->addWidget(status);
    column->addWidget(list, 1);
    auto *inside = new QWidget;
    inside->setLayout(column);
    setWidget(inside);

    debounce->setSingleShot(true);
    debounce->setInterval(debounceMs);
    connect(debounce, &QTimer::timeout, this, &SearchPanel::searchNow);
    // All three inputs share one timer, so changing the words and then a switch in quick
    // succession still gives one search.
    connect(field, &QLineEdit::textChanged, this, &SearchPanel::scheduleSearch);
    connect(exactCase, &QCheckBox::toggled, this, &SearchPanel::scheduleSearch);
    connect(undoneOnly, &QCheckBox::toggled, this, &SearchPanel::scheduleSearch);
    connect(list, &QListView::activated, this, &SearchPanel::activate);
    // Enter in the query field opens the chosen result, or the first.
    connect(field, &QLineEdit::returnPressed, this, [this] {
        const QModelIndex current = list->currentIndex();
        // With no results this passes on an index that activate turns away, so Enter does nothing.
        activate(current.isValid() ? current : results->index(0));
    });
}

SearchPanel::~SearchPanel()
{
    // Cancelling first keeps the wait below short. The wait is needed because the running search
    // posts its results to this panel.
    if (cancelRunning)
        cancelRunning->store(true);
    running.waitForFinished();
}

void SearchPanel::setScopeProvider(std::function<SearchScope()> provider)
{
    scopeProvider = std::move(provider);
}

int SearchPanel::daysFound() const
{
    return results->daysFound();
}

QString SearchPanel::statusText() const
{
    return status->text();
}

void SearchPanel::open()
{
    show();
    raise();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void SearchPanel::searchFor(const QString &text)
{
    show();
    raise();
    // Setting the text starts the timer only if it differs from what the field holds, so the
    // search is started here directly rather than left to the signal.
    field->setText(text);
    debounce->stop();
    searchNow();
}

void SearchPanel::scheduleSearch()
{
    // Starting a running timer begins its interval again: changes at 0, 100 and 200 ms give one
    // search at about 350 ms.
    debounce->start();
}

void SearchPanel::searchNow()
{
    // A direct call may come while the timer runs; left running, it would repeat the same search.
    debounce->stop();
    if (cancelRunning)
        cancelRunning->store(true);
    // Raised before the check for an empty query, so that clearing the field also makes results
    // still on their way from the last search out of date.
    const quint64 search = ++searchCount;
    results->clear();
    shownQuery = parseSearchQuery(field->text(), exactCase->isChecked(), undoneOnly->isChecked());
    if (!shownQuery.hasTerms() && !shownQuery.flaggedOnly) {
        // Must be reset here: the search just cancelled may still report its end, but
        // searchFinished ignores it because its number is old.
        searching = false;
        showStatus();
        // Emitted before searchNow returns, unlike the end of a real search, which arrives through
        // the event loop.
        emit searchDone();
        return;
    }
    // Asked here on the panel's own thread; the worker then gets the answer as part of a request
    // copied into its lambda.
    const SearchScope scope = scopeProvider ? scopeProvider() : SearchScope();
    const SearchRequest request{scope.folder, shownQuery, scope.shown};
    // Each search gets a flag of its own, since lowering a shared one would set a cancelled search
    // going again. The lambda holds the shared pointer, so the flag outlives the raw pointer given
    // to the searcher even after cancelRunning moves on.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancelRunning = cancel;
    searching = true;
    showStatus();
    // The searcher's results come back by queued calls to this panel, which
    // drop those of a search that is no longer the newest.
    std::shared_ptr<DiarySearcher> worker = searcher;
    running.setFuture(QtConcurrent::run([this, worker, request, cancel, search] {
        worker->search(request, cancel.get(), [this, search](std::vector<DayMatch> found) {
            // The list and the labels may be touched only on the GUI thread, so the matches are
            // moved into a queued call. The inner lambda is mutable so that it can move them on
            // once more.
            QMetaObject::invokeMethod(
                    this, [this, search, found = std::move(found)]() mutable {
                        addResults(search, std::move(found));
                    },
                    Qt::QueuedConnection);
        });
        // Posted once the search has returned, so it arrives behind the results posted during it.
        // A cancelled search posts it too, which is why the number goes along.
        QMetaObject::invokeMethod(this, [this, search] { searchFinished(search); },
                                  Qt::QueuedConnection);
    }));
}

void SearchPanel::addResults(quint64 search, std::vector<DayMatch> found)
{
    // If search 3 starts while a batch of search 2 is queued, 2 differs from 3 and the batch is
    // dropped instead of mixing into the new list.
    if (search != searchCount)
        return;
    // Only the first batch with rows sets the current row; later ones leave alone a row the user
    // has chosen meanwhile.
    const bool wasEmpty = results->rowCount() == 0;
    results->add(std::move(found));
    if (wasEmpty && results->rowCount() > 0)
        list->setCurrentIndex(results->index(0));
    showStatus();
}

void SearchPanel::searchFinished(quint64 search)
{
    // The end of an older search must not mark the newest one as done.
    if (search != searchCount)
        return;
    searching = false;
    showStatus();
    emit searchDone();
}

void SearchPanel::showStatus()
{
    const int days = results->daysFound();
    const QString found = days == 1 ? tr("1 day found") : tr("%1 days found").arg(days);
    // Checked first, so the count grows behind the searching text as batches arrive. With no
    // search running, a query that asks for nothing leaves the label empty rather than showing 0
    // days.
    if (searching)
        status->setText(tr("Searching… %1").arg(found));
    else if (!shownQuery.hasTerms() && !shownQuery.flaggedOnly)
        status->clear();
    else
        status->setText(found);
}

void SearchPanel::activate(const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= results->rowCount())
        return;
    const DayMatch &match = results->matchAt(index.row());
    // A row that carries an error has no day to open, so activating it emits nothing. The query
    // sent along is the one the list was made with, which may differ from the field while the
    // timer runs.
    if (match.error.isEmpty())
        emit resultActivated(match, shownQuery);
}
