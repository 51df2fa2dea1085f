// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"
#include "tag_counts.h"

#include <QDockWidget>
#include <QFutureWatcher>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

// Every tag of the diary with its count of days, sortable by name or count
// (a click on the column's header, or the sort choice above the table),
// filtered as the user types. The year
// files are read off the GUI thread through the diary's folder and its
// cache, again after each save and change of folder while the panel is
// shown. Choosing a tag (a click or Enter) says so by a signal; the window
// lists its days in the search panel.
class TagsPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit TagsPanel(QWidget *parent = nullptr);
    ~TagsPanel() override;

    // The folder to list the tags of; read now when the panel is visible,
    // else when it is shown next.
    void follow(const DiaryFolder &folder);
    bool isReading() const;
    // Reads the tags now if they are not known, even while the panel is
    // hidden (the text box offers them as a tag is typed).
    void ensureRead();
    QStringList knownTags() const { return tags; }

signals:
    void tagChosen(const QString &tag);
    // The tags were read: every tag, by name.
    void tagsChanged(const QStringList &tags);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void read();
    void showFound();
    void filter(const QString &text);
    void choose(QTreeWidgetItem *item);
    void restoreCurrentTag();

    QLineEdit *field = nullptr;
    QTreeWidget *table = nullptr;
    QComboBox *sortChoice = nullptr;
    QLabel *note = nullptr;
    QFutureWatcher<DiaryTags> *watcher = nullptr;
    DiaryFolder folder;
    QStringList tags;
    // The tag that was the table's current one when the tags were read
    // again without the keyboard in the table: it is made current again
    // once the keyboard goes there.
    QString currentTag;
    bool outdated = false;
    bool reading = false;
};
