#include "main_window.h"

#include "diary_folder.h"
#include "on_this_day_panel.h"

#include <QDateEdit>
#include <QMenu>
#include <QSettings>

// The diary shown back. The panels read through the shown folder off the GUI
// thread and never write; a day the user picks is shown through the view
// cycle, which saves the shown view first, as any change of day does.

namespace {

const QString onThisDayKey = QStringLiteral("onThisDayVisible");

} // namespace

void MainWindow::createLookBack()
{
    onThisDay = new OnThisDayPanel(this);
    addDockWidget(Qt::RightDockWidgetArea, onThisDay);
    onThisDay->setVisible(settings->value(onThisDayKey).toString() == QLatin1String("true"));
    connect(onThisDay, &OnThisDayPanel::dayChosen, this, &MainWindow::showEarlierDay);
}

void MainWindow::addLookBackEntries(QMenu *extras)
{
    QAction *panel = onThisDay->toggleViewAction();
    panel->setText(tr("On &This Day"));
    panel->setToolTip(tr("Show what you wrote on this date in earlier years"));
    extras->addAction(panel);
}

void MainWindow::writeLookBackSettings()
{
    settings->setValue(onThisDayKey, !onThisDay->isHidden());
}

void MainWindow::followShownDay()
{
    onThisDay->follow(shownFolder(), diary.prevDate);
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
