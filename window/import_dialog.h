// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"
#include "diary_import.h"

#include <QDateTime>
#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Extras, "Import…": the other diary (a file, a folder or a .zip) and its
// format (guessed unless chosen), the preview of what the import would do,
// and Import, which writes. The dialog is accepted once the import is
// written; the window then shows the day again from the disk. A conflict
// copy beside its year file, once merged, is offered to be moved into the
// Backup folder; it stays where it is unless the user says so.
class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // now stamps the session backups the import makes.
    ImportDialog(const DiaryFolder &folder, const QDateTime &now, QWidget *parent = nullptr);

    // Shows the preview of path, as if chosen with the buttons, read as
    // format when one is given.
    void choose(const QString &path, std::optional<ImportFormat> format = std::nullopt);
    QString previewText() const;
    QPushButton *importButton() const { return importer; }

private:
    void chooseFolder();
    void chooseFile();
    void showPreview();
    void importSource();
    void offerToMoveCopyAside(const QString &copy);

    DiaryFolder folder;
    QDateTime now;
    QLineEdit *pathField = nullptr;
    QComboBox *formatBox = nullptr;
    QPlainTextEdit *preview = nullptr;
    QPushButton *importer = nullptr;
    ImportSource source;
};
