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
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

struct ImportDialog::Preview
{
    QString text;
    std::shared_ptr<const ImportSource> source;
    bool changes = false;
    bool cancelled = false;
};

struct ImportDialog::Written
{
    bool written = false;
    bool cancelled = false;
    QString error;
    ImportPlan done;
};

ImportProgress ImportDialog::Job::progress()
{
    return [this](int done, int all) {
        steps = all;
        stepsDone = done;
        return !cancelled.load();
    };
}

ImportDialog::ImportDialog(const DiaryFolder &folder, const QDateTime &now, QWidget *parent)
    : QDialog(parent), folder(folder), now(now)
{
    setWindowTitle(tr("Import"));
    pathField = new QLineEdit(this);
    pathField->setPlaceholderText(tr("Choose the other diary: a folder, a file or a .zip"));
    pathField->setAccessibleName(tr("Diary to import"));
    folderButton = new QPushButton(tr("&Folder…"), this);
    // Alt+I is the Import button's.
    fileButton = new QPushButton(tr("Fi&le…"), this);
    formatBox = new QComboBox(this);
    formatBox->addItem(tr("Guess from the content"), QString());
    for (const QString &name : importFormatNames())
        formatBox->addItem(name, name);
    preview = new QPlainTextEdit(this);
    preview->setReadOnly(true);
    preview->setAccessibleName(tr("What the import would do"));
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview->setMinimumSize(560, 320);
    working = new QLabel(this);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("importProgress"));
    progressTimer = new QTimer(this);
    previewWatcher = new QFutureWatcher<Preview>(this);
    writeWatcher = new QFutureWatcher<Written>(this);

    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    importer = buttons->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
    importer->setEnabled(false);

    QHBoxLayout *pathRow = new QHBoxLayout;
    pathRow->addWidget(pathField, 1);
    pathRow->addWidget(folderButton);
    pathRow->addWidget(fileButton);
    QHBoxLayout *formatRow = new QHBoxLayout;
    auto *formatLabel = new QLabel(tr("Format:"), this);
    formatLabel->setBuddy(formatBox);
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(formatBox, 1);
    QHBoxLayout *workingRow = new QHBoxLayout;
    workingRow->addWidget(working);
    workingRow->addWidget(progress, 1);
    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addLayout(formatRow);
    layout->addWidget(new QLabel(tr("What the import would do (nothing is written yet):"), this));
    layout->addWidget(preview, 1);
    layout->addLayout(workingRow);
    layout->addWidget(buttons);
    showIdle();

    // A path typed or pasted is read at Enter, or when the field is left.
    // Enter reads it again even unchanged, and is not taken as the Import
    // button's: what Import would write is the preview of the path shown.
    connect(pathField, &QLineEdit::returnPressed, this, &ImportDialog::showPreview);
    connect(pathField, &QLineEdit::editingFinished, this, [this] {
        if (pathField->text() != previewedPath)
            showPreview();
    });
    connect(folderButton, &QPushButton::clicked, this, &ImportDialog::chooseFolder);
    connect(fileButton, &QPushButton::clicked, this, &ImportDialog::chooseFile);
    connect(formatBox, &QComboBox::currentIndexChanged, this, &ImportDialog::showPreview);
    connect(buttons, &QDialogButtonBox::rejected, this, &ImportDialog::reject);
    connect(importer, &QPushButton::clicked, this, &ImportDialog::importSource);
    connect(previewWatcher, &QFutureWatcher<Preview>::finished, this,
            &ImportDialog::previewFinished);
    connect(writeWatcher, &QFutureWatcher<Written>::finished, this,
            &ImportDialog::importFinished);
    connect(progressTimer, &QTimer::timeout, this, [this] {
        if (!job)
            return;
        progress->setMaximum(std::max(1, job->steps.load()));
        progress->setValue(std::min(job->stepsDone.load(), progress->maximum()));
    });
}

ImportDialog::~ImportDialog()
{
    // Tearing down moves the focus out of the path field, which reports
    // finished editing to a dialog that is no longer there.
    pathField->disconnect(this);
    if (job)
        job->cancelled = true;
    previewWatcher->waitForFinished();
    writeWatcher->waitForFinished();
}

void ImportDialog::choose(const QString &path, std::optional<ImportFormat> format)
{
    // The path has to be set before the index, as changing the index runs showPreview() at once
    // and that reads this field.
    pathField->setText(QDir::toNativeSeparators(path));
    const int index = format ? formatBox->findData(importFormatName(*format)) : 0;
    // One call gives one preview. With the box at 2 and no format given, the index goes to 0 and
    // the signal does the work; with the box at 0 already there is no signal, so showPreview() is
    // called below.
    if (index != formatBox->currentIndex()) {
        // The box's change shows the preview.
        formatBox->setCurrentIndex(index);
        return;
    }
    showPreview();
}

QString ImportDialog::sourcePath() const
{
    QString path = QDir::fromNativeSeparators(previewedPath.trimmed());
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return path;
}

QString ImportDialog::previewText() const
{
    return preview->toPlainText();
}

bool ImportDialog::isBusy() const
{
    return previewWatcher->isRunning() || writeWatcher->isRunning() || job != nullptr;
}

void ImportDialog::chooseFolder()
{
    const QString path = QFileDialog::getExistingDirectory(this, tr("Import a Folder"));
    comeBack();
    if (!path.isEmpty())
        choose(path);
}

void ImportDialog::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(
            this, tr("Import a File"), QString(),
            tr("Diaries (*.json *.zip *.txt *.md);;All files (*)"));
    comeBack();
    if (!path.isEmpty())
        choose(path);
}

// A chooser closed with the keyboard leaves no window active on some
// platforms, and the keys typed next would go nowhere.
void ImportDialog::comeBack()
{
    activateWindow();
    raise();
}

void ImportDialog::showWorking(const QString &what, const std::shared_ptr<Job> &started)
{
    job = started;
    working->setText(what);
    working->show();
    progress->setRange(0, 0);
    progress->show();
    progressTimer->start(50);
}

void ImportDialog::showIdle()
{
    job.reset();
    progressTimer->stop();
    working->hide();
    progress->hide();
}

// A newer choice cancels the preview of an older one, which then ends
// unseen.
void ImportDialog::showPreview()
{
    if (writeWatcher->isRunning())
        return;
    if (job)
        job->cancelled = true;
    source.reset();
    importer->setEnabled(false);
    previewedPath = pathField->text();
    const QString path = sourcePath();
    if (path.isEmpty()) {
        showIdle();
        preview->clear();
        return;
    }
    const std::optional<ImportFormat> format =
            importFormatNamed(formatBox->currentData().toString());
    const auto started = std::make_shared<Job>();
    showWorking(tr("Reading…"), started);
    preview->setPlainText(tr("Reading \"%1\"…").arg(QDir::toNativeSeparators(path)));
    const DiaryFolder into = folder;
    previewWatcher->setFuture(QtConcurrent::run([into, path, format, started] {
        Preview shown;
        std::optional<ImportFormat> as = format;
        QString reason;
        if (!as)
            as = guessImportFormat(path, &reason);
        if (!as) {
            shown.text = reason + QLatin1Char('\n') + ImportDialog::tr("Choose the format above.");
            return shown;
        }
        // An encrypted diary's own conflict copies are read with its passphrase.
        ImportLimits limits;
        limits.key = into.passphrase();
        auto read = std::make_shared<ImportSource>(openImportSource(path, *as, limits));
        const ImportPlan plan = planImport(into, *read, started->progress());
        shown.cancelled = plan.cancelled;
        shown.text = ImportDialog::tr("As %1:\n").arg(importFormatName(*as)) + importPreview(plan);
        shown.changes = plan.changesAnything();
        shown.source = std::move(read);
        return shown;
    }));
}

void ImportDialog::previewFinished()
{
    // A preview cancelled by a newer one is not shown.
    if (!previewWatcher->future().isValid() || previewWatcher->isRunning()
        || (job && job->cancelled))
        return;
    const Preview shown = previewWatcher->result();
    showIdle();
    preview->setPlainText(shown.text);
    source = shown.source;
    importer->setEnabled(shown.changes && !shown.cancelled);
    emit previewShown();
}

void ImportDialog::importSource()
{
    if (!source || isBusy())
        return;
    importer->setEnabled(false);
    pathField->setEnabled(false);
    folderButton->setEnabled(false);
    fileButton->setEnabled(false);
    formatBox->setEnabled(false);
    const auto started = std::make_shared<Job>();
    showWorking(tr("Importing…"), started);
    writing = true;
    writeWatcher->setFuture(QtConcurrent::run(
            [into = folder, from = source, stamp = now, started] {
                Written result;
                result.written = writeImport(into, *from, stamp, &result.error, &result.done,
                                             started->progress());
                result.cancelled = result.done.cancelled;
                return result;
            }));
}

void ImportDialog::importFinished()
{
    showWritten(true);
}

// Once for each import: after a wait in reject() the watcher still tells
// that it finished.
void ImportDialog::showWritten(bool mayAsk)
{
    if (!writing)
        return;
    writing = false;
    const Written result = writeWatcher->result();
    showIdle();
    pathField->setEnabled(true);
    folderButton->setEnabled(true);
    fileButton->setEnabled(true);
    formatBox->setEnabled(true);
    if (result.cancelled) {
        QDialog::reject();
        return;
    }
    if (!result.written) {
        importer->setEnabled(true);
        QMessageBox::warning(this, tr("Import"), result.error);
        return;
    }
    // What was done is said as the command line says it, per year; the
    // days one by one under Show Details.
    const QString summary = (importPreview(result.done, ImportListing::YearsOnly)
                             + importTotals(result.done))
                                    .trimmed();
    const QString days = importPreview(result.done).trimmed();
    // Closed while it wrote (Cancel too late, or the session ending): no
    // question keeps the window, and the copy stays where it is.
    const QString path = sourcePath();
    if (mayAsk && isConflictCopyIn(folder, path)) {
        offerToMoveCopyAside(path, summary, days);
    } else {
        QMessageBox said(QMessageBox::Information, tr("Import"),
                         mayAsk ? summary
                                : tr("The import was writing already, and was finished.\n\n%1")
                                          .arg(summary),
                         QMessageBox::Ok, this);
        said.setObjectName(QStringLiteral("importDone"));
        if (days != summary)
            said.setDetailedText(days);
        said.exec();
    }
    accept();
}

void ImportDialog::reject()
{
    if (job)
        job->cancelled = true;
    if (writeWatcher->isRunning()) {
        // Nothing is written yet, and the import stops at its next step; or
        // the year files are being written, and it finishes them. Either way
        // not for long.
        writeWatcher->waitForFinished();
        showWritten(false);
        if (result() == QDialog::Accepted || !isVisible())
            return;
    }
    QDialog::reject();
}

// The copy's words are in the year file now, but it may hold lines the merge
// does not take (before the first day) and is the user's file: it goes only
// when they say so, and then into the Backup folder, not away.
void ImportDialog::offerToMoveCopyAside(const QString &copy, const QString &summary,
                                        const QString &days)
{
    const QString name = QFileInfo(copy).fileName();
    const QString yearFile = QFileInfo(folder.yearFilePath(yearOfConflictCopy(name))).fileName();
    QMessageBox question(
            QMessageBox::Question, tr("Import"),
            tr("%3\n\nThe days of \"%1\" are merged into %2. Move the copy out of the diary's "
               "folder, into its Backup folder?\n\nIf you keep it here, merging it again adds "
               "nothing.")
                    .arg(name, yearFile, summary),
            QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    if (days != summary)
        question.setDetailedText(days);
    if (question.exec() != QMessageBox::Yes)
        return;
    QString error;
    if (!moveConflictCopyAside(folder, copy, nullptr, &error))
        QMessageBox::warning(this, tr("Import"), error);
}
