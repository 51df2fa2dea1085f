// SPDX-License-Identifier: GPL-3.0-or-later
#include "search_results.h"

#include "diary_search.h"
#include "diary_state.h"
#include "markers.h"
#include "readable_colours.h"
#include "shown_date.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>

namespace {

// Keeps search results in a flat list model and paints each one as a two-line row. Batches of
// results enter through add(), which keeps the rows sorted and counts those without an error;
// clear() resets both. The delegate takes a row's DayMatch straight from the model, while data()
// offers the same result as text for display, screen readers and tooltips. Both use
// resultHeading(), and in both a non-empty error replaces the match count and line.
QString countText(int count)
{
    return count == 1 ? QObject::tr("1 match") : QObject::tr("%1 matches").arg(count);
}

} // namespace

QString fittedMatchCount(const QFontMetrics &metrics, int matchCount, int headingWidth, int room)
{
    const int space = metrics.horizontalAdvance(u' ');
    const QString count = countText(matchCount);
    // With a heading of 100 pixels, a space of 4 and a count of 60, the full wording needs a room
    // of 164; at 163 the bare number is tried instead, without regard to the heading's width.
    if (headingWidth + space + metrics.horizontalAdvance(count) <= room)
        return count;
    const QString number = QString::number(matchCount);
    // Room for at least a few letters of the heading besides the number.
    if (metrics.horizontalAdvance(number) + space + metrics.averageCharWidth() * 4 <= room)
        return number;
    return QString();
}

QColor searchWarningColour(const QPalette &palette, bool selected)
{
    // A selected row keeps the selection's own text colour.
    if (selected)
        return palette.color(QPalette::HighlightedText);
    return readableOn(warningAccent, palette.color(QPalette::Base));
}

QString resultHeading(const DayMatch &match)
{
    // The error is tested first, so a file that could not be read is named by its file even if the
    // jumble flag is set or the date is not valid.
    if (!match.error.isEmpty())
        return QFileInfo(match.path).fileName();
    if (match.jumble)
        return QObject::tr("Jumble");
    return shownDate(match.date);
}

int SearchResultModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(results.size());
}

QVariant SearchResultModel::data(const QModelIndex &index, int role) const
{
    // matchAt() uses the vector's at(), which throws for a row past the end; an outdated index
    // gets an empty value instead.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const DayMatch &match = matchAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (!match.error.isEmpty())
            return match.error;
        // All parts go into one arg() call, so a "%1" inside the diary line is kept as text and
        // not taken for a placeholder.
        return QStringLiteral("%1%2 (%3): %4")
                .arg(resultHeading(match), match.flagged ? QStringLiteral(" ++++") : QString(),
                     countText(match.matchCount), match.line);
    case Qt::AccessibleTextRole:
        // Read out in words: "++++" would be spelt out as four plus signs.
        if (!match.error.isEmpty())
            return QStringLiteral("%1: %2").arg(resultHeading(match), match.error);
        return QStringLiteral("%1%2, %3: %4")
                .arg(resultHeading(match), match.flagged ? QObject::tr(", undone") : QString(),
                     countText(match.matchCount), match.line);
    case Qt::ToolTipRole:
        return match.error.isEmpty() ? match.line : match.error;
    default:
        return {};
    }
}

void SearchResultModel::clear()
{
    beginResetModel();
    results.clear();
    days = 0;
    endResetModel();
}

void SearchResultModel::add(std::vector<DayMatch> found)
{
    // An empty batch must stop here: front() below needs an element, and the inserted range would
    // end before it starts.
    if (found.empty())
        return;
    // Rows with an error are not counted, so daysFound() can be smaller than rowCount(). The
    // jumble counts as a day here.
    for (const DayMatch &match : found)
        days += match.error.isEmpty() ? 1 : 0;
    // Files arrive newest first, so their days mostly go at the end; where
    // they do not, the list is put in order again.
    sortSearchResults(&found);
    // Both lists are sorted, so comparing the new first row with the old last one is enough to
    // know that the whole batch can be appended.
    if (results.empty() || !listedBefore(found.front(), results.back())) {
        // The last row is inclusive: 3 results added to 5 rows are announced as rows 5 to 7.
        beginInsertRows({}, int(results.size()), int(results.size() + found.size()) - 1);
        results.insert(results.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
        endInsertRows();
    } else {
        // The new rows may land at several places among the old ones, so the views are told to
        // read everything anew; they lose their selection by it.
        beginResetModel();
        results.insert(results.end(), std::make_move_iterator(found.begin()),
                       std::make_move_iterator(found.end()));
        sortSearchResults(&results);
        endResetModel();
    }
}

namespace {

// A long line is shown from a little before its first match, so the match
// is in view.
constexpr qsizetype contextBeforeMatch = 16;

// The ranges are offsets into this text, so any change to its length must shift them too.
struct ShownLine
{
    QString text;
    QList<MatchRange> matches;
};

ShownLine shownLine(const DayMatch &match)
{
    ShownLine shown{match.line, match.lineMatches};
    const qsizetype first = shown.matches.isEmpty() ? 0 : shown.matches.first().start;
    // A first match at 40 gives a cut of 24, and its start becomes 40 + 1 - 24 = 17: the "…" and
    // 16 characters come before it. A match at 32 or earlier leaves the line whole.
    if (first > 2 * contextBeforeMatch) {
        const qsizetype cut = first - contextBeforeMatch;
        shown.text = QStringLiteral("…") + shown.text.mid(cut);
        for (MatchRange &range : shown.matches)
            range.start += 1 - cut;
    }
    // One character replaces one, so the ranges still fit.
    shown.text.replace(u'\t', u' ');
    return shown;
}

// Draws text from x on, cut off with "…" at right; returns where it ends.
int drawPiece(QPainter *painter, const QFont &font, int x, int right, int baseline,
              const QString &text)
{
    if (text.isEmpty() || x >= right)
        return x;
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const QString fitted = metrics.elidedText(text, Qt::ElideRight, right - x);
    painter->drawText(x, baseline, fitted);
    return x + metrics.horizontalAdvance(fitted);
}

} // namespace

void SearchResultDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const auto *model = qobject_cast<const SearchResultModel *>(index.model());
    if (!model) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const DayMatch &match = model->matchAt(index.row());
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The style then draws the background, selection and focus only; the text is painted below.
    item.text.clear();
    const QWidget *view = item.widget;
    (view ? view->style() : QApplication::style())
            ->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);

    painter->save();
    const bool selected = item.state & QStyle::State_Selected;
    const QColor textColor = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor quietColor = selected ? textColor : item.palette.color(QPalette::PlaceholderText);
    QFont plain = item.font;
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetrics metrics(plain);
    const QRect area = item.rect.adjusted(6, 3, -6, -3);
    const int right = area.right();
    const int firstBaseline = area.top() + metrics.ascent();
    const int secondBaseline = firstBaseline + metrics.lineSpacing();

    painter->setPen(textColor);
    if (!match.error.isEmpty()) {
        drawPiece(painter, bold, area.left(), right, firstBaseline, resultHeading(match));
        painter->setPen(searchWarningColour(item.palette, selected));
        drawPiece(painter, plain, area.left(), right, secondBaseline, match.error);
        painter->restore();
        return;
    }
    // The count is placed first, so that a narrow row cuts the heading short,
    // not the count.
    const QFontMetrics boldMetrics(bold);
    const QString heading = resultHeading(match);
    const int space = metrics.horizontalAdvance(u' ');
    // Measured in bold, as the heading and marker are drawn, with the space in the plain font.
    const int headingWidth = boldMetrics.horizontalAdvance(heading)
            + (match.flagged ? space + boldMetrics.horizontalAdvance(notDoneMarker) : 0);
    const QString count = match.matchCount > 0
            ? fittedMatchCount(metrics, match.matchCount, headingWidth, right - area.left())
            : QString();
    const int countWidth = metrics.horizontalAdvance(count);
    const int headingRight = count.isEmpty() ? right : right - countWidth - space;
    int x = drawPiece(painter, bold, area.left(), headingRight, firstBaseline, heading);
    if (match.flagged) {
        painter->setPen(searchWarningColour(item.palette, selected));
        x = drawPiece(painter, bold, x + space, headingRight, firstBaseline, notDoneMarker);
    }
    if (!count.isEmpty()) {
        painter->setPen(quietColor);
        // The limit lies one pixel further right than the count needs, so that rounding does not
        // elide it.
        drawPiece(painter, plain, right - countWidth, right + 1, firstBaseline, count);
    }

    painter->setPen(textColor);
    const ShownLine line = shownLine(match);
    x = area.left();
    qsizetype done = 0;
    // Plain text up to each match, then the match in bold. In "see cat and cat" with matches at 4
    // and 12, the pieces are "see ", "cat", " and ", "cat". The ranges must be ascending and must
    // not overlap, as done only moves forward.
    for (const MatchRange &range : line.matches) {
        x = drawPiece(painter, plain, x, right, secondBaseline, line.text.mid(done, range.start - done));
        x = drawPiece(painter, bold, x, right, secondBaseline, line.text.mid(range.start, range.length));
        done = range.start + range.length;
    }
    drawPiece(painter, plain, x, right, secondBaseline, line.text.mid(done));
    painter->restore();
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QFontMetrics metrics(option.font);
    Q_UNUSED(index);
    // The 6 extra pixels are the margins of 3 above and below that paint() takes off the row.
    return QSize(metrics.averageCharWidth() * 20, metrics.lineSpacing() * 2 + 6);
}
