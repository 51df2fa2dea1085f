// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>

// A row of the keys table: the keys and what they do.
struct KeyHelp
{
    QList<QKeySequence> keys;
    QString what;
};

// Every key the window answers to, in the order of the keys table.
QList<KeyHelp> keyTable();

// "About Quillory": the version, the Qt version and the folder where the
// year files are kept. exec() returns OpenFolder when the user asked to see
// that folder; the caller opens it.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    enum Result { OpenFolder = QDialog::Accepted + 1 };

    AboutDialog(const QString &folder, QWidget *parent);
};

// "Keyboard Shortcuts": the keys table, read-only.
class KeysDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KeysDialog(QWidget *parent);
};

// Runs the About dialog and opens the folder in the file manager when asked.
void showAbout(const QString &folder, QWidget *parent);
