// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "area_cycle.h"
#include "diary_folder.h"
#include "enhanced_text_edit.h"
#include "view_cycle.h"
#include "on_this_day_panel.h"
#include "search_panel.h"
#include "spelling_menu.h"
#include "tags_panel.h"

#include <QAction>
#include <QCompleter>
#include <QDateEdit>
#include <QDir>
#include <QDockWidget>
#include <QMenu>
#include <QSettings>
#include <QStringListModel>

#include <algorithm>

// The diary shown back. The panels read through the shown folder off the GUI
// thread and never write; a day the user picks is shown through the view
// cycle, which saves the shown view first, as any change of day does.

namespace {

const QString onThisDayKey = QStringLiteral("onThisDayVisible");
const QString tagsKey = QStringLiteral("tagsVisible");
const QString panelOrderKey = QStringLiteral("panelOrder");

} // namespace

// The panels are made when first shown (or, for the tags, first needed by
// the completion); a panel left open at the last end is made at start.
void MainWindow::createLookBack()
{
    readDiaryLists();

    onThisDayAction = new QAction(tr("On This &Day"), this);
    onThisDayAction->setToolTip(tr("Show what you wrote on this date in earlier years"));
    onThisDayAction->setCheckable(true);
    connect(onThisDayAction, &QAction::toggled, this, [this](bool on) {
        if (on || onThisDay)
            onThisDayMade()->setVisible(on);
    });
    tagsAction = new QAction(tr("T&ags"), this);
    tagsAction->setToolTip(tr("List the #tags of the diary and the days that hold them"));
    tagsAction->setCheckable(true);
    connect(tagsAction, &QAction::toggled, this, [this](bool on) {
        if (on || tagsPanel)
            tagsPanelMade()->setVisible(on);
    });
    // A panel switched on from the menu takes the keyboard, so that it is
    // where a reader of the screen hears it open; one reopened at start
    // leaves the focus in the text box.
    connect(onThisDayAction, &QAction::triggered, this, [this](bool on) {
        if (QWidget *target = on && onThisDay ? AreaCycle::focusTarget(onThisDay) : nullptr)
            target->setFocus(Qt::OtherFocusReason);
    });
    connect(tagsAction, &QAction::triggered, this, [this](bool on) {
        if (QWidget *target = on && tagsPanel ? AreaCycle::focusTarget(tagsPanel) : nullptr)
            target->setFocus(Qt::OtherFocusReason);
    });
    onThisDayAction->setChecked(settings->value(onThisDayKey).toString() == QLatin1String("true"));
    tagsAction->setChecked(settings->value(tagsKey).toString() == QLatin1String("true"));
}

OnThisDayPanel *MainWindow::onThisDayMade()
{
    if (onThisDay)
        return onThisDay;
    onThisDay = new OnThisDayPanel(this);
    onThisDay->hide();
    addDockWidget(Qt::RightDockWidgetArea, onThisDay);
    connect(onThisDay, &OnThisDayPanel::dayChosen, this, &MainWindow::showEarlierDay);
    // Closed by its own button, the panel unticks the menu's entry.
    connect(onThisDay->toggleViewAction(), &QAction::toggled, onThisDayAction, &QAction::setChecked);
    // Switched on to stay beside the text: Escape only goes back to it.
    addPanelKeys(onThisDay, [this] { return textb; }, false);
    if (textb)
        onThisDay->follow(shownFolder(), diary.prevDate);
    return onThisDay;
}

TagsPanel *MainWindow::tagsPanelMade()
{
    if (tagsPanel)
        return tagsPanel;
    tagsPanel = new TagsPanel(this);
    tagsPanel->hide();
    addDockWidget(Qt::RightDockWidgetArea, tagsPanel);
    connect(tagsPanel, &TagsPanel::tagChosen, this,
            [this](const QString &tag) { searchPanelMade()->searchFor(tag); });
    connect(tagsPanel->toggleViewAction(), &QAction::toggled, tagsAction, &QAction::setChecked);
    addPanelKeys(tagsPanel, [this] { return textb; }, false);
    if (tagModel)
        connect(tagsPanel, &TagsPanel::tagsChanged, tagModel, &QStringListModel::setStringList);
    if (textb)
        tagsPanel->follow(shownFolder());
    return tagsPanel;
}

void MainWindow::addLookBackEntries(QMenu *extras)
{
    extras->addAction(onThisDayAction);
    extras->addAction(tagsAction);
    extras->addAction(tr("Stat&istics…"), this, &MainWindow::openStatistics)
            ->setToolTip(tr("A year at a glance: the words written each day and month, and streaks"));
    QAction *dayTemplate = extras->addAction(tr("Da&y Template…"));
    dayTemplate->setToolTip(tr("The text an empty day starts with"));
    connect(dayTemplate, &QAction::triggered, this, &MainWindow::editDayTemplate);
}

// The open panels of the column beside the text, top to bottom: they come
// back in that order, not in the order the window happens to make them.
void MainWindow::restorePanelOrder()
{
    const QStringList order = settings->value(panelOrderKey).toStringList();
    QList<QDockWidget *> open;
    for (const QString &name : order) {
        for (QDockWidget *dock : {static_cast<QDockWidget *>(searchPanel),
                                  static_cast<QDockWidget *>(onThisDay),
                                  static_cast<QDockWidget *>(tagsPanel)}) {
            if (dock && dock->objectName() == name && !dock->isHidden() && !dock->isFloating()
                && !open.contains(dock))
                open << dock;
        }
    }
    if (open.size() < 2)
        return;
    for (QDockWidget *dock : std::as_const(open))
        removeDockWidget(dock);
    for (QDockWidget *dock : std::as_const(open)) {
        addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->show();
    }
}

void MainWindow::writeLookBackSettings()
{
    QList<QDockWidget *> open;
    for (QDockWidget *dock : {static_cast<QDockWidget *>(searchPanel),
                              static_cast<QDockWidget *>(onThisDay),
                              static_cast<QDockWidget *>(tagsPanel)}) {
        if (dock && !dock->isHidden() && !dock->isFloating())
            open << dock;
    }
    std::stable_sort(open.begin(), open.end(), [](const QDockWidget *a, const QDockWidget *b) {
        return a->geometry().top() < b->geometry().top();
    });
    QStringList order;
    for (const QDockWidget *dock : std::as_const(open))
        order << dock->objectName();
    settings->setValue(panelOrderKey, order);
    settings->setValue(onThisDayKey, onThisDay && !onThisDay->isHidden());
    settings->setValue(tagsKey, tagsPanel && !tagsPanel->isHidden());
}

void MainWindow::followShownDay()
{
    if (onThisDay)
        onThisDay->follow(shownFolder(), diary.prevDate);
    followSavedWords();
}

void MainWindow::followSavedWords()
{
    if (tagsPanel)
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
// unchanged; typed words are never replaced. An encrypted diary's templates
// are its own, written encrypted beside its year files; nothing of them goes
// into the settings.
void MainWindow::editDayTemplate()
{
    // A list that could not be read is not written over.
    if (!dayTemplatesError.isEmpty()) {
        reportError(dayTemplatesError + tr("\n\nThe day templates cannot be changed until "
                                           "the file can be read."));
        return;
    }
    DayTemplateDialog dialog(dayTemplates, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    DayTemplates chosen = dialog.templates();
    const DiaryFolder folder = shownFolder();
    QString error;
    if (folder.isEncrypted() ? !folder.writeDayTemplates(chosen, &error) : !chosen.write(settings)) {
        reportError(folder.isEncrypted()
                            ? error
                            : tr("The day template could not be written to \"%1\"; it is not "
                                 "changed.")
                                      .arg(QDir::toNativeSeparators(settings->fileName())));
        chosen.wipe();
        return;
    }
    dayTemplates.wipe();
    dayTemplates = std::move(chosen);
    showNewDayTemplate();
}

void MainWindow::showNewDayTemplate()
{
    followStatistics();
    if (shownView(diary) == ViewKind::Day && !viewCycle->shownTextChanged())
        showText();
}

// The shown diary's day templates and personal words: an encrypted diary's
// own, read once its passphrase is given, or else the user's, shared by
// every plain diary. Those of the diary shown before are wiped from memory.
void MainWindow::readDiaryLists()
{
    const DiaryFolder folder = shownFolder();
    dayTemplates.wipe();
    dayTemplatesError.clear();
    if (!folder.isEncrypted()) {
        dayTemplates = DayTemplates::read(*settings);
        spelling->keepPersonalWordsInFile();
        return;
    }
    folder.readDayTemplates(&dayTemplates, &dayTemplatesError);
    // Words are added to the list of the diary shown then, with its
    // passphrase then (the keeper holds none of its own): never to a plain
    // file.
    spelling->keepPersonalWordsWith(
            {[this](QStringList *words, QString *error) {
                 return shownFolder().readPersonalWords(words, error);
             },
             [this](const QStringList &words, QString *error) {
                 return shownFolder().writePersonalWords(words, error);
             }});
    QStringList errors;
    for (const QString &error : {dayTemplatesError, spelling->checker().personalWordsError()}) {
        if (!error.isEmpty())
            errors << error;
    }
    if (!errors.isEmpty())
        reportError(errors.join(QStringLiteral("\n\n")));
}

// Typing "#" where a tag can start offers the tags already used; they are read
// then, if the tags panel has not read them since the last save.
void MainWindow::attachTagCompletion()
{
    tagModel = new QStringListModel(this);
    auto *completer = new QCompleter(tagModel, this);
    textb->setTagCompleter(completer);
    connect(textb, &QEnhancedTextEdit::tagStarted, this, [this] { tagsPanelMade()->ensureRead(); });
    // A panel open since start may have read the tags already.
    if (tagsPanel) {
        tagModel->setStringList(tagsPanel->knownTags());
        connect(tagsPanel, &TagsPanel::tagsChanged, tagModel, &QStringListModel::setStringList);
    }
}
