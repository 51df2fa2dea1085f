// SPDX-License-Identifier: GPL-3.0-or-later
#include "import_dialog.h"

#include "conflict_copies.h"
#include "import_sources.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ImportDialog::ImportDialog(const DiaryFolder &folder, const QDateTime &now, QWidget *parent)
    : QDialog(parent), folder(folder), now(now)
{
    setWindowTitle(tr("Import"));
    pathField = new QLineEdit(this);
    pathField->setReadOnly(true);
    pathField->setPlaceholderText(tr("Choose the other diary: a folder, a file or a .zip"));
    QPushButton *folderButton = new QPushButton(tr("&Folder…"), this);
    QPushButton *fileButton = new QPushButton(tr("F&ile…"), this);
    formatBox = new QComboBox(this);
    formatBox->addItem(tr("Guess from the content"), QString());
    for (const QString &name : importFormatNames())
        formatBox->addItem(name, name);
    preview = new QPlainTextEdit(this);
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview->setMinimumSize(560, 320);

    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    importer = buttons->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
    importer->setEnabled(false);

    QHBoxLayout *pathRow = new QHBoxLayout;
    pathRow->addWidget(pathField, 1);
    pathRow->addWidget(folderButton);
    pathRow->addWidget(fileButton);
    QHBoxLayout *formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel(tr("Format:"), this));
    formatRow->addWidget(formatBox, 1);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(formatRow);
    layout->addWidget(new QLabel(tr("What the import would do (nothing is written yet):"), this));
    layout->addWidget(preview, 1);
    layout->addWidget(buttons);

    connect(folderButton, &QPushButton::clicked, this, &ImportDialog::chooseFolder);
    connect(fileButton, &QPushButton::clicked, this, &ImportDialog::chooseFile);
    connect(formatBox, &QComboBox::currentIndexChanged, this, &ImportDialog::showPreview);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(importer, &QPushButton::clicked, this, &ImportDialog::importSource);
}

void ImportDialog::choose(const QString &path, std::optional<ImportFormat> format)
{
    pathField->setText(QDir::toNativeSeparators(path));
    const int index = format ? formatBox->findData(importFormatName(*format)) : 0;
    if (index != formatBox->currentIndex()) {
        // The box's change shows the preview.
        formatBox->setCurrentIndex(index);
        return;
    }
    showPreview();
}

QString ImportDialog::previewText() const
{
    return preview->toPlainText();
}

void ImportDialog::chooseFolder()
{
    const QString path = QFileDialog::getExistingDirectory(this, tr("Import a Folder"));
    if (!path.isEmpty())
        choose(path);
}

void ImportDialog::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(
            this, tr("Import a File"), QString(),
            tr("Diaries (*.json *.zip *.txt *.md);;All files (*)"));
    if (!path.isEmpty())
        choose(path);
}

void ImportDialog::showPreview()
{
    source = ImportSource();
    importer->setEnabled(false);
    const QString path = QDir::fromNativeSeparators(pathField->text());
    if (path.isEmpty())
        return;
    std::optional<ImportFormat> format = importFormatNamed(formatBox->currentData().toString());
    QString reason;
    if (!format)
        format = guessImportFormat(path, &reason);
    if (!format) {
        preview->setPlainText(reason + QLatin1Char('\n') + tr("Choose the format above."));
        return;
    }
    // An encrypted diary's own conflict copies are read with its passphrase.
    ImportLimits limits;
    limits.key = folder.passphrase();
    source = openImportSource(path, *format, limits);
    const ImportPlan plan = planImport(folder, source);
    preview->setPlainText(tr("As %1:\n").arg(importFormatName(*format)) + importPreview(plan));
    importer->setEnabled(plan.changesAnything());
}

void ImportDialog::importSource()
{
    QString error;
    ImportPlan done;
    if (!writeImport(folder, source, now, &error, &done)) {
        QMessageBox::warning(this, tr("Import"), error);
        return;
    }
    const QString path = QDir::fromNativeSeparators(pathField->text());
    if (isConflictCopyIn(folder, path))
        offerToMoveCopyAside(path);
    accept();
}

// The copy's words are in the year file now, but it may hold lines the merge
// does not take (before the first day) and is the user's file: it goes only
// when they say so, and then into the Backup folder, not away.
void ImportDialog::offerToMoveCopyAside(const QString &copy)
{
    const QString name = QFileInfo(copy).fileName();
    const QString yearFile = QFileInfo(folder.yearFilePath(yearOfConflictCopy(name))).fileName();
    const auto answer = QMessageBox::question(
            this, tr("Import"),
            tr("The days of \"%1\" are merged into %2. Move the copy out of the diary's folder, "
               "into its Backup folder?\n\nIf you keep it here, merging it again adds nothing.")
                    .arg(name, yearFile),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    QString error;
    if (!moveConflictCopyAside(folder, copy, nullptr, &error))
        QMessageBox::warning(this, tr("Import"), error);
}
