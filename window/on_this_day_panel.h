// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"
#include "on_this_day.h"

#include <QDate>
#include <QDockWidget>
#include <QFutureWatcher>

class QLabel;
class QListWidget;
class QListWidgetItem;

// "On this day": the shown date in every earlier year that holds words,
// newest first, with the year, the weekday and the first line. The year
// files are read off the GUI thread, through the diary's folder and its
// cache; a newer date's list replaces one still being read. Choosing a row
// (a click or Enter) says so by a signal; the window shows the day.
class OnThisDayPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit OnThisDayPanel(QWidget *parent = nullptr);
    ~OnThisDayPanel() override;

    // Lists shown's earlier days, now when the panel is visible, else when
    // it is shown next.
    void follow(const DiaryFolder &folder, QDate shown);
    // Whether a list is still being read (tests wait for it).
    bool isReading() const;

signals:
    void dayChosen(QDate date);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void read();
    void showFound();
    void makeARowCurrent();
    void choose(QListWidgetItem *item);

    QListWidget *list = nullptr;
    QLabel *note = nullptr;
    QFutureWatcher<EarlierDays> *watcher = nullptr;
    DiaryFolder folder;
    QDate shown;
    QDate listed;     // the date the list shows, or is being read for
    bool outdated = false;
    bool reading = false; // until the read's result is shown
};
