// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QWidget>

#include <array>
#include <vector>

class QPalette;

// The heatmap's shades on palette, from a day without words to the busiest:
// each stands out more from the palette's base than the one before, on a
// light palette and a dark one alike, whatever the highlight colour.
std::array<QColor, 5> heatmapShades(const QPalette &palette);
// The mark round the day the arrow keys stand on: the palette's window text,
// which stands out from the window between the squares and from every shade.
QColor heatmapFocusColour(const QPalette &palette);

// A year at a glance: a square per day, weeks in columns and the days of the
// week in rows (the locale's first day at the top), shaded by the words
// written that day, an undone day outlined. A click on a day, or Enter on
// the day moved to with the arrow keys, says so by a signal. Only paints
// what it is handed; the counting is done elsewhere.
class YearHeatmap : public QWidget
{
    Q_OBJECT

public:
    explicit YearHeatmap(QWidget *parent = nullptr);

    // words and flagged by day of the year, from 0 for 1 January.
    void setYear(int year, const std::vector<int> &words, const std::vector<bool> &flagged);
    int year() const { return shownYear; }

    // Where the day's square is, or an empty rectangle for a day of
    // another year; the day under point, or none.
    QRect cellRect(QDate date) const;
    QDate dateAt(QPoint point) const;
    // The date, its words and whether it is undone, as the tool tip says.
    QString describe(QDate date) const;
    // The day the arrow keys stand on: the start day when it is in the
    // shown year, else the year's first day.
    QDate currentDate() const { return current; }
    void setStartDay(QDate day);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // As tall as the squares that fit the width need.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void dayChosen(QDate date);

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Grid
    {
        QPoint origin; // the top left of the first week's first row
        int step = 0;  // a square and the gap after it
    };
    Grid grid() const;
    int leadingDays() const; // rows left empty before 1 January
    int weekCount() const;
    int wordsOn(QDate date) const;
    bool flaggedOn(QDate date) const;
    // 0 for no words, then 1 to 4 by the day's rank among the year's
    // written days, the most words 4.
    int levelOf(int words) const;

    int shownYear = 0;
    std::vector<int> words;
    std::vector<bool> flagged;
    std::vector<int> written; // the words of the days written, fewest first
    QDate current;
    QDate startDay;
};
