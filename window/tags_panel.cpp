// SPDX-License-Identifier: GPL-3.0-or-later
#include "tags_panel.h"

#include "focus_ring_style.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <tuple>

namespace {

// Sorts the count column by number, the tag column without regard to case.
class TagItem : public QTreeWidgetItem
{
public:
    // Lists a diary's tags with their numbers of days in a dock that can be filtered and sorted.
    // follow() stores the folder and marks the list outdated; read() collects the tags on another
    // thread, and showFound() rebuilds the table from them and emits tagsChanged. The flags
    // reading and outdated allow one read at a time, and a folder set meanwhile is read next. The
    // sort box and the table header keep each other in step, and choosing a row emits tagChosen.
    TagItem(const TagCount &count) : QTreeWidgetItem({count.tag, QString::number(count.days)})
    {
        // The number is kept beside its text for sorting: as texts, "10" would come before "9".
        setData(1, Qt::UserRole, count.days);
        setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }

    // Tags of the same count stay in the order of their names, whichever
    // way the counts run.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const QTreeWidget *tree = treeWidget();
        const int byName = text(0).compare(other.text(0), Qt::CaseInsensitive);
        if (!tree || tree->sortColumn() != 1)
            return byName < 0;
        const int mine = data(1, Qt::UserRole).toInt();
        const int theirs = other.data(1, Qt::UserRole).toInt();
        if (mine != theirs)
            return mine < theirs;
        // For a descending sort the tree asks the comparison the other way round, so the name
        // order is turned round here to cancel that out. With "home" and "work" both at 3 days,
        // "work" then counts as less than "home", and "home" is still listed first.
        const bool descending = tree->header()->sortIndicatorOrder() == Qt::DescendingOrder;
        return descending ? byName > 0 : byName < 0;
    }
};

} // namespace

TagsPanel::TagsPanel(QWidget *parent) : QDockWidget(tr("Tags"), parent)
{
    setObjectName(QStringLiteral("tagsPanel"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 4, 4, 4);
    field = new QLineEdit;
    field->setObjectName(QStringLiteral("tagFilter"));
    field->setPlaceholderText(tr("Filter tags"));
    field->setAccessibleName(tr("Filter tags"));
    field->setClearButtonEnabled(true);
    table = new QTreeWidget;
    table->setObjectName(QStringLiteral("tagTable"));
    table->setAccessibleName(tr("Tags and their days"));
    table->setRootIsDecorated(false);
    table->setHeaderLabels({tr("Tag"), tr("Days")});
    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::AscendingOrder);
    table->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table->header()->setStretchLastSection(false);
    table->setToolTip(tr("Click or press Enter to list the tag's days in the search"));
    FocusRingStyle::mark(table);
    // The header sorts by a click; this by the keyboard too, and says how
    // the table is sorted.
    sortChoice = new QComboBox;
    sortChoice->setObjectName(QStringLiteral("tagSort"));
    // Each entry carries its column and order as data, in the same form the header's handler below
    // searches for. The two must stay alike, or the box stops following the header.
    for (const auto &[text, column, order] :
         {std::tuple{tr("Name, A to Z"), 0, Qt::AscendingOrder},
          std::tuple{tr("Name, Z to A"), 0, Qt::DescendingOrder},
          std::tuple{tr("Most days first"), 1, Qt::DescendingOrder},
          std::tuple{tr("Fewest days first"), 1, Qt::AscendingOrder}})
        sortChoice->addItem(text, QVariantList{column, int(order)});
    auto *sortLabel = new QLabel(tr("S&ort:"));
    sortLabel->setBuddy(sortChoice);
    auto *sortRow = new QHBoxLayout;
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(sortChoice, 1);
    note = new QLabel;
    note->setObjectName(QStringLiteral("tagsNote"));
    note->setWordWrap(true);
    note->hide();
    column->addWidget(field);
    column->addLayout(sortRow);
    column->addWidget(table);
    column->addWidget(note);
    setWidget(content);
    // Giving focus to the panel puts the cursor in the filter field.
    setFocusProxy(field);
    QWidget::setTabOrder(field, sortChoice);
    QWidget::setTabOrder(sortChoice, table);
    table->installEventFilter(this);

    watcher = new QFutureWatcher<DiaryTags>(this);
    connect(watcher, &QFutureWatcher<DiaryTags>::finished, this, &TagsPanel::showFound);
    connect(field, &QLineEdit::textChanged, this, &TagsPanel::filter);
    connect(table, &QTreeWidget::itemActivated, this, &TagsPanel::choose);
    connect(table, &QTreeWidget::itemClicked, this, &TagsPanel::choose);
    connect(sortChoice, &QComboBox::currentIndexChanged, this, [this] {
        const QVariantList by = sortChoice->currentData().toList();
        // This moves the header's sort indicator, which calls the handler below; that finds the
        // box already at the right entry and stops there.
        table->sortByColumn(by.value(0).toInt(), Qt::SortOrder(by.value(1).toInt()));
    });
    connect(table->header(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                const int index = sortChoice->findData(QVariantList{column, int(order)});
                if (index >= 0 && index != sortChoice->currentIndex()) {
                    // The table is already sorted by the header, so the box only has to show it.
                    // Without the blocker its change would sort the table once more. A click
                    // giving column 1, descending, selects "Most days first".
                    const QSignalBlocker quiet(sortChoice);
                    sortChoice->setCurrentIndex(index);
                }
            });
}

TagsPanel::~TagsPanel()
{
    watcher->waitForFinished();
}

void TagsPanel::follow(const DiaryFolder &folder)
{
    this->folder = folder;
    // A read that is running keeps its own copy of the former folder; this flag makes showFound()
    // drop its result.
    outdated = true;
    if (isVisible())
        read();
}

bool TagsPanel::isReading() const
{
    return reading || (outdated && isVisible());
}

// Reads even while the panel is hidden, for a caller that needs the tags themselves. It does not
// wait: the tags come later with tagsChanged.
void TagsPanel::ensureRead()
{
    if (outdated)
        read();
}

void TagsPanel::showEvent(QShowEvent *event)
{
    QDockWidget::showEvent(event);
    if (outdated)
        read();
}

void TagsPanel::read()
{
    // outdated stays set on this return, and that is what makes showFound() start the next read.
    if (reading)
        return;
    reading = true;
    outdated = false;
    const DiaryFolder readFrom = folder;
    watcher->setFuture(QtConcurrent::run([readFrom] { return tagsOf(readFrom); }));
}

void TagsPanel::showFound()
{
    // Cleared first, since read() does nothing while it is set.
    reading = false;
    if (outdated) {
        read();
        return;
    }
    const DiaryTags found = watcher->result();
    // Remembered before clear() deletes the rows. With no current row the tag noted earlier is
    // kept, so it survives several reads in a row.
    if (table->currentItem())
        currentTag = table->currentItem()->text(0);
    // With sorting on, rows would be put in order one by one as they are added. Switching it on
    // again afterwards sorts them all once, by the column and order chosen before.
    table->setSortingEnabled(false);
    table->clear();
    tags.clear();
    for (const TagCount &count : found.tags) {
        table->addTopLevelItem(new TagItem(count));
        tags << count.tag;
    }
    table->setSortingEnabled(true);
    // A current row is where a screen reader's focus goes: made only while
    // the keyboard is in the table, never while the person writes.
    if (table->hasFocus())
        restoreCurrentTag();
    // The new rows all start visible, so the filter text has to be applied to them again.
    filter(field->text());
    QStringList lines;
    if (found.tags.empty())
        lines << tr("No tags yet. Write #word in a day to tag it.");
    // The hint about missing tags and any read errors can appear together, one per line.
    lines << found.errors;
    note->setText(lines.join(QLatin1Char('\n')));
    note->setVisible(!lines.isEmpty());
    // Sends all tags in the order they were found, whatever the table's sorting or filter.
    emit tagsChanged(tags);
}

void TagsPanel::restoreCurrentTag()
{
    // A row that is already current is left alone, so the user's own move in the table is not
    // undone.
    if (table->currentItem() || currentTag.isEmpty())
        return;
    // If the tag is gone from the diary nothing is selected, but its name stays remembered in case
    // it comes back.
    const QList<QTreeWidgetItem *> found = table->findItems(currentTag, Qt::MatchExactly);
    if (!found.isEmpty())
        table->setCurrentItem(found.first());
}

bool TagsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the table does, so the row is current again by the time the
    // table handles the focus.
    if (watched == table && event->type() == QEvent::FocusIn)
        restoreCurrentTag();
    return QDockWidget::eventFilter(watched, event);
}

void TagsPanel::filter(const QString &text)
{
    const QString wanted = text.trimmed();
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = table->topLevelItem(i);
        // Rows are hidden, not removed, so a shorter text brings them back without a new read. "
        // wor " is trimmed and matches both "Work" and "homework"; blanks alone show every tag.
        item->setHidden(!wanted.isEmpty() && !item->text(0).contains(wanted, Qt::CaseInsensitive));
    }
}

void TagsPanel::choose(QTreeWidgetItem *item)
{
    // The name is read from column 0, so a click on the number of days chooses the tag too.
    if (item)
        emit tagChosen(item->text(0));
}
