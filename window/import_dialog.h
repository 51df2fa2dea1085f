// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"
#include "diary_import.h"

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Extras, "Import…": the other diary (a file, a folder or a .zip) and its
// format (guessed unless chosen), the preview of what the import would do,
// and Import, which writes. The dialog is accepted once the import is
// written; the window then shows the day again from the disk.
class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // now stamps the session backups the import makes.
    ImportDialog(const DiaryFolder &folder, const QDateTime &now, QWidget *parent = nullptr);

    // Shows the preview of path, as if chosen with the buttons.
    void choose(const QString &path);
    QString previewText() const;
    QPushButton *importButton() const { return importer; }

private:
    void chooseFolder();
    void chooseFile();
    void showPreview();
    void importSource();

    DiaryFolder folder;
    QDateTime now;
    QLineEdit *pathField = nullptr;
    QComboBox *formatBox = nullptr;
    QPlainTextEdit *preview = nullptr;
    QPushButton *importer = nullptr;
    ImportSource source;
};
