// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

class QLabel;

// The note shown above the text at the very first start: where the year
// files will be kept and how to keep them elsewhere. It closes with its
// button and never comes back once settings are stored.
class FirstStartNote : public QFrame
{
    Q_OBJECT

public:
    FirstStartNote(const QString &folder, QWidget *parent);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *text = nullptr;
};
