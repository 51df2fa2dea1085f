// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_folder.h"
#include "diary_import.h"

#include <QDateTime>
#include <QDialog>

#include <atomic>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
template<typename T>
class QFutureWatcher;

// Extras, "Import…": the other diary (a file, a folder or a .zip) and its
// format (guessed unless chosen), the preview of what the import would do,
// and Import, which writes. A path typed into the field is read at Enter or
// when the field is left. Once the import is written the dialog says what
// it did, as the command line does, and is accepted; the window then shows
// the day again from the disk. A conflict
// copy beside its year file, once merged, is offered to be moved into the
// Backup folder; it stays where it is unless the user says so.
// Reading the source, planning and writing run on another thread, with a
// progress bar, so the window stays responsive however large the source;
// Cancel stops them, and an import stopped before it wrote writes nothing.
class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    // now stamps the session backups the import makes.
    ImportDialog(const DiaryFolder &folder, const QDateTime &now, QWidget *parent = nullptr);
    // Waits for the work under way, asked to stop, so that none outlives
    // the dialog.
    ~ImportDialog() override;

    // Starts the preview of path, as if chosen with the buttons, read as
    // format when one is given; previewShown says when it is there.
    void choose(const QString &path, std::optional<ImportFormat> format = std::nullopt);
    QString previewText() const;
    QPushButton *importButton() const { return importer; }
    // A preview or the import is under way.
    bool isBusy() const;

    // While the import writes, Cancel asks it to stop and waits for it: it
    // stops at once while nothing is written yet, or else finishes.
    void reject() override;

signals:
    void previewShown();

private:
    struct Preview;
    struct Written;
    // What the thread at work tells, and Cancel tells it.
    struct Job
    {
        std::atomic<bool> cancelled{false};
        std::atomic<int> stepsDone{0};
        std::atomic<int> steps{0};
        ImportProgress progress();
    };

    void chooseFolder();
    void chooseFile();
    void comeBack();
    // The path of the preview shown or under way, "~" standing for the home
    // folder.
    QString sourcePath() const;
    void showPreview();
    void previewFinished();
    void importSource();
    void importFinished();
    void showWritten(bool mayAsk);
    void offerToMoveCopyAside(const QString &copy, const QString &summary, const QString &days);
    void showWorking(const QString &what, const std::shared_ptr<Job> &job);
    void showIdle();

    DiaryFolder folder;
    QDateTime now;
    QLineEdit *pathField = nullptr;
    QString previewedPath; // the field's text the preview is of
    QPushButton *folderButton = nullptr;
    QPushButton *fileButton = nullptr;
    QComboBox *formatBox = nullptr;
    QPlainTextEdit *preview = nullptr;
    QLabel *working = nullptr;
    QProgressBar *progress = nullptr;
    QTimer *progressTimer = nullptr;
    QPushButton *importer = nullptr;
    std::shared_ptr<const ImportSource> source;
    std::shared_ptr<Job> job; // the work under way, if any
    QFutureWatcher<Preview> *previewWatcher = nullptr;
    QFutureWatcher<Written> *writeWatcher = nullptr;
    bool writing = false; // an import is under way, or its end not shown yet
};
