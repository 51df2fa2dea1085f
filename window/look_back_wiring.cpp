#include "main_window.h"

#include "diary_folder.h"
#include "on_this_day_panel.h"
#include "search_panel.h"
#include "tags_panel.h"

#include <QDateEdit>
#include <QMenu>
#include <QSettings>

// The diary shown back. The panels read through the shown folder off the GUI
// thread and never write; a day the user picks is shown through the view
// cycle, which saves the shown view first, as any change of day does.

namespace {

const QString onThisDayKey = QStringLiteral("onThisDayVisible");
const QString tagsKey = QStringLiteral("tagsVisible");

} // namespace

void MainWindow::createLookBack()
{
    onThisDay = new OnThisDayPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, onThisDay);
    onThisDay->setVisible(settings->value(onThisDayKey).toString() == QLatin1String("true"));
    connect(onThisDay, &OnThisDayPanel::dayChosen, this, &MainWindow::showEarlierDay);

    tagsPanel = new TagsPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, tagsPanel);
    tagsPanel->setVisible(settings->value(tagsKey).toString() == QLatin1String("true"));
    // The search panel is made later; it is there by the time a tag is chosen.
    connect(tagsPanel, &TagsPanel::tagChosen, this,
            [this](const QString &tag) { searchPanel->searchFor(tag); });
}

void MainWindow::addLookBackEntries(QMenu *extras)
{
    QAction *panel = onThisDay->toggleViewAction();
    panel->setText(tr("On &This Day"));
    panel->setToolTip(tr("Show what you wrote on this date in earlier years"));
    extras->addAction(panel);
    QAction *tags = tagsPanel->toggleViewAction();
    tags->setText(tr("T&ags"));
    tags->setToolTip(tr("List the #tags of the diary and the days that hold them"));
    extras->addAction(tags);
    extras->addAction(tr("Stat&istics…"), this, &MainWindow::openStatistics)
            ->setToolTip(tr("A year at a glance: the words written each day and month, and streaks"));
}

void MainWindow::writeLookBackSettings()
{
    settings->setValue(onThisDayKey, !onThisDay->isHidden());
    settings->setValue(tagsKey, !tagsPanel->isHidden());
}

void MainWindow::followShownDay()
{
    onThisDay->follow(shownFolder(), diary.prevDate);
    followSavedWords();
}

void MainWindow::followSavedWords()
{
    tagsPanel->follow(shownFolder());
    followStatistics();
}

void MainWindow::showEarlierDay(QDate date)
{
    if (diary.prevDate == date && shownView(diary) == ViewKind::Day)
        return;
    dateSel->setDate(date);
    if (diary.showJumbleFlag)
        jumbleSwitch();
    else
        showText();
    // A failed save or load leaves the shown day, and the selector with it.
    if (diary.showJumbleFlag || diary.prevDate != date)
        dateSel->setDate(diary.prevDate);
}
