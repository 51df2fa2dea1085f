// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"
#include "diary_statistics.h"

#include <QDate>
#include <QDialog>
#include <QFutureWatcher>
#include <QStringList>

class MonthBars;
class QLabel;
class QPushButton;
class YearHeatmap;

// "A year at a glance": a year's days shaded by the words written, the words
// of each month, and figures of the year and of the whole diary. The year
// files are counted off the GUI thread by the view's own counter, which
// keeps each file's counts until the file changes; a newer count replaces
// one still running. Choosing a day says so by a signal; the window shows it.
class StatisticsView : public QDialog
{
    Q_OBJECT

public:
    explicit StatisticsView(QWidget *parent = nullptr);
    ~StatisticsView() override;

    // The diary to count, the day the streaks end on and the lines of the
    // day template, which are no words; counted now when the view is shown,
    // else when it is shown next.
    void follow(const DiaryFolder &folder, QDate today, const QStringList &templateLines = {});
    void showYear(int year);
    // The day the heatmap's keys start on, in its year (the shown day).
    void startAt(QDate day);
    int shownYear() const { return year; }
    // Whether a count is still running or due (tests wait for it).
    bool isCounting() const;

signals:
    void dayChosen(QDate date);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void count();
    void showCounted();

    StatisticsCounter counter;
    QFutureWatcher<DiaryStatistics> *watcher = nullptr;
    DiaryFolder folder;
    QDate today;
    QStringList templateLines;
    int year = 0;
    bool outdated = false;
    bool counting = false;

    QPushButton *previousYear = nullptr;
    QPushButton *nextYear = nullptr;
    QLabel *yearLabel = nullptr;
    YearHeatmap *heatmap = nullptr;
    MonthBars *bars = nullptr;
    QLabel *wordsInYear = nullptr;
    QLabel *daysInYear = nullptr;
    QLabel *averageInYear = nullptr;
    QLabel *wordsInAllYears = nullptr;
    QLabel *daysInAllYears = nullptr;
    QLabel *averageInAllYears = nullptr;
    QLabel *currentStreak = nullptr;
    QLabel *longestStreak = nullptr;
    QLabel *yearHeading = nullptr;
    QLabel *note = nullptr;
};
