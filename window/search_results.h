// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QFontMetrics;

#include "day_matcher.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

// The search panel's list: one row per day found (or per file that could
// not be read), in the order the search lists them, growing as each file's
// results arrive.
class SearchResultModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void clear();
    void add(std::vector<DayMatch> found);
    const DayMatch &matchAt(int row) const { return results.at(size_t(row)); }
    int daysFound() const { return days; }

private:
    std::vector<DayMatch> results;
    int days = 0;
};

// Paints a result as two lines: the day (weekday and date, the undone flag,
// the number of matches) and its first matching line with the matches bold.
class SearchResultDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The colour of a result's undone flag and of a file that could not be read:
// red where it reads on the row's background, else as close to red as reads.
QColor searchWarningColour(const QPalette &palette, bool selected);

// "Monday 2024-01-15", "Jumble", or the file that could not be read.
QString resultHeading(const DayMatch &match);

// The match count a result row's first line has room for, right-aligned
// after a heading that needs headingWidth: "17 matches", or only "17" in a
// narrow row, where the heading is then cut short rather than the count left
// out; empty only when not even the number fits.
QString fittedMatchCount(const QFontMetrics &metrics, int matchCount, int headingWidth, int room);

