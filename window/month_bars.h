// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>

// The words of each month of a year as bars, January at the left, each bar's
// height a share of the busiest month's; the month's name under its bar and
// its words in the tool tip.
class MonthBars : public QWidget
{
    Q_OBJECT

public:
    explicit MonthBars(QWidget *parent = nullptr);

    void setWords(const std::array<int, 12> &words);
    // month from 1; where its bar is painted, empty for a month without words.
    QRect barRect(int month) const;
    QString describe(int month) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The column of month from 1, its bar and label included.
    QRect columnRect(int month) const;
    int monthAt(QPoint point) const;

    std::array<int, 12> words{};
};
