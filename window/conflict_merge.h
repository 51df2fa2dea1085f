// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QSet>
#include <QString>

class DiaryFolder;
class QLabel;

// The note above the text when a sync tool (or a save here) has left a
// conflict copy beside a year file: it names the copy and offers "Merge day
// by day…", which the window answers with the import's preview of the copy.
// "Not now" hides the note for the copy until the next start.
class ConflictNotice : public QFrame
{
    Q_OBJECT

public:
    explicit ConflictNotice(QWidget *parent = nullptr);

    // Shows the first copy in folder that was not put off, or hides the note
    // when there is none.
    void showCopiesIn(const DiaryFolder &folder);
    // The copy the note names; empty while hidden.
    QString shownCopy() const { return copy; }
    // The user kept the copy after merging it: no more offers for it.
    void putOff(const QString &path);

signals:
    void mergeRequested(const QString &copyPath);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *text = nullptr;
    QString copy;
    QSet<QString> putOffCopies;
};
