// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "diary_folder.h"
#include "enhanced_text_edit.h"
#include "view_cycle.h"
#include "on_this_day_panel.h"
#include "search_panel.h"
#include "tags_panel.h"

#include <QCompleter>
#include <QDateEdit>
#include <QDir>
#include <QMenu>
#include <QSettings>
#include <QStringListModel>

// The diary shown back. The panels read through the shown folder off the GUI
// thread and never write; a day the user picks is shown through the view
// cycle, which saves the shown view first, as any change of day does.

namespace {

const QString onThisDayKey = QStringLiteral("onThisDayVisible");
const QString tagsKey = QStringLiteral("tagsVisible");

} // namespace

void MainWindow::createLookBack()
{
    dayTemplates = DayTemplates::read(*settings);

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
    panel->setText(tr("On This &Day"));
    panel->setToolTip(tr("Show what you wrote on this date in earlier years"));
    extras->addAction(panel);
    QAction *tags = tagsPanel->toggleViewAction();
    tags->setText(tr("T&ags"));
    tags->setToolTip(tr("List the #tags of the diary and the days that hold them"));
    extras->addAction(tags);
    extras->addAction(tr("Stat&istics…"), this, &MainWindow::openStatistics)
            ->setToolTip(tr("A year at a glance: the words written each day and month, and streaks"));
    QAction *dayTemplate = extras->addAction(tr("Da&y Template…"));
    dayTemplate->setToolTip(tr("The text an empty day starts with"));
    connect(dayTemplate, &QAction::triggered, this, &MainWindow::editDayTemplate);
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

// A new template is shown at once on an empty day that shows the old one
// unchanged; typed words are never replaced.
void MainWindow::editDayTemplate()
{
    DayTemplateDialog dialog(dayTemplates, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const DayTemplates chosen = dialog.templates();
    if (!chosen.write(settings)) {
        reportError(tr("The day template could not be written to \"%1\"; it is not changed.")
                            .arg(QDir::toNativeSeparators(settings->fileName())));
        return;
    }
    dayTemplates = chosen;
    followStatistics();
    if (shownView(diary) == ViewKind::Day && !viewCycle->shownTextChanged())
        showText();
}

// Typing "#" where a tag can start offers the tags already used; they are read
// then, if the tags panel has not read them since the last save.
void MainWindow::attachTagCompletion()
{
    auto *model = new QStringListModel(this);
    auto *completer = new QCompleter(model, this);
    textb->setTagCompleter(completer);
    connect(textb, &QEnhancedTextEdit::tagStarted, tagsPanel, &TagsPanel::ensureRead);
    connect(tagsPanel, &TagsPanel::tagsChanged, model, &QStringListModel::setStringList);
}
