// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// The note above the text when the shown file changed on disk under the
// window and the window could not simply show the new text: the view holds
// unsaved words, the file could not be read, or the folder was encrypted or
// decrypted by another program. It asks nothing; the typed words stay.
class DiskChangeNote : public QFrame
{
    Q_OBJECT

public:
    explicit DiskChangeNote(QWidget *parent = nullptr);

    // What changed under the view; empty takes that part of the note away.
    // The folder's kind goes before the rest: no save is possible then.
    void setKindChange(const QString &words);
    void setFileChange(const QString &words);

    QString shownText() const;
    bool holdsKindChange() const { return !kindChange.isEmpty(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showWords();

    QLabel *text = nullptr;
    QString kindChange;
    QString fileChange;
};
