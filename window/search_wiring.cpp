// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "area_cycle.h"
#include "diary_folder.h"
#include "enhanced_text_edit.h"
#include "find_bar.h"
#include "search_panel.h"

#include <QAction>
#include <QDateEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QVBoxLayout>

namespace {

const QString searchPanelKey = QStringLiteral("searchPanelVisible");

QAction *addSearchEntry(QMenu *menu, const QString &text, const QKeySequence &keys,
                        const QString &tip)
{
    QAction *action = menu->addAction(text);
    action->setShortcut(keys);
    action->setToolTip(tip);
    return action;
}

} // namespace

// The find bar and the search panel are made on first use; a panel left open
// at the last end is made at start.
void MainWindow::createSearch(QVBoxLayout *column)
{
    searchColumn = column;
    if (settings->value(searchPanelKey).toString() == QLatin1String("true"))
        searchPanelMade()->show();
}

FindBar *MainWindow::findBarMade()
{
    if (findBar)
        return findBar;
    findBar = new FindBar(textb);
    // Under the text box, where it searches.
    searchColumn->insertWidget(searchColumn->indexOf(textb) + 1, findBar);
    return findBar;
}

SearchPanel *MainWindow::searchPanelMade()
{
    if (searchPanel)
        return searchPanel;
    searchPanel = new SearchPanel(yearTexts, this);
    searchPanel->hide();
    addDockWidget(Qt::RightDockWidgetArea, searchPanel);
    // What the search needs of the window: the folder and, when the shown
    // text holds changes, that text, which stands for its day or file.
    searchPanel->setScopeProvider([this] {
        const DiaryState &state = diary;
        SearchScope scope{shownFolder(), {}};
        if (!checkForChanges())
            return scope;
        ShownText &shown = scope.shown;
        shown.text = textb->diaryText();
        if (shownView(state) == ViewKind::Day) {
            shown.kind = ShownText::Kind::Day;
            shown.date = state.prevDate;
        } else {
            shown.kind = ShownText::Kind::WholeFile;
            shown.path = shownFolder().viewFileOf(shownView(state), state.prevDate).path;
        }
        return scope;
    });
    connect(searchPanel, &SearchPanel::resultActivated, this, &MainWindow::showSearchResult);
    // Opened to look something up, it is closed again as the find bar is.
    addPanelKeys(searchPanel, [this] { return textb; }, true);
    return searchPanel;
}

QMenu *MainWindow::createSearchMenu()
{
    QMenu *search = new QMenu(tr("&Search"), this);
    search->setToolTipsVisible(true);
    QAction *find = addSearchEntry(search, tr("&Find…"), QKeySequence(QStringLiteral("Ctrl+F")),
                                   tr("Find words in the shown text"));
    QAction *next = addSearchEntry(search, tr("Find &Next"), QKeySequence(QStringLiteral("F3")),
                                   tr("Go to the next match in the shown text"));
    QAction *previous = addSearchEntry(search, tr("Find &Previous"),
                                       QKeySequence(QStringLiteral("Shift+F3")),
                                       tr("Go to the previous match in the shown text"));
    search->addSeparator();
    QAction *diary = addSearchEntry(search, tr("Search &Diary…"),
                                    QKeySequence(QStringLiteral("Ctrl+Shift+F")),
                                    tr("Find words in every year and the jumble"));
    connect(find, &QAction::triggered, this, &MainWindow::openFindBar);
    connect(next, &QAction::triggered, this, [this] { findBarMade()->findNext(); });
    connect(previous, &QAction::triggered, this, [this] { findBarMade()->findPrevious(); });
    connect(diary, &QAction::triggered, this, &MainWindow::openSearchPanel);
    menubar->addMenu(search);
    return search;
}

void MainWindow::writeSearchSettings()
{
    settings->setValue(searchPanelKey, searchPanel && !searchPanel->isHidden());
}

void MainWindow::openFindBar()
{
    findBarMade()->open();
}

void MainWindow::openSearchPanel()
{
    searchPanelMade()->open();
}

// The day (or the jumble) is shown through the view cycle, which saves the
// shown view first; when that fails, nothing moves. Then the first match is
// selected in the text box.
void MainWindow::showSearchResult(const DayMatch &match, const SearchQuery &query)
{
    if (match.jumble) {
        if (!diary.showJumbleFlag)
            jumbleSwitch();
        if (!diary.showJumbleFlag)
            return;
    } else {
        dateSel->setDate(match.date);
        if (diary.showJumbleFlag)
            jumbleSwitch();
        else
            showText();
        if (diary.showJumbleFlag || diary.prevDate != match.date) {
            dateSel->setDate(diary.prevDate);
            return;
        }
    }
    const QString shown = textb->diaryText();
    // Raw view shows the whole year with the day's marker selected: the
    // match is looked for from there.
    const qsizetype from =
            diary.showRawDBFlag && !match.jumble ? textb->textCursor().selectionEnd() : 0;
    const MatchRange first = firstMatchIn(shown, query, from);
    if (first.start >= 0 && first.length > 0) {
        QTextCursor cursor(textb->document());
        cursor.setPosition(int(first.start));
        cursor.setPosition(int(first.start + first.length), QTextCursor::KeepAnchor);
        textb->setTextCursor(cursor);
        textb->ensureCursorVisible();
    }
    textb->setFocus();
}
