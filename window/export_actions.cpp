// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_actions.h"

#include "day_files_export.h"
#include "diary_folder.h"
#include "export_dialog.h"
#include "folder_opener.h"
#include "printed_diary.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTextDocument>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>

namespace {

// Where a file dialog of the export opens: where the last export went, else
// the documents folder, else the home folder.
QString startFolder(const QString &lastFolder)
{
    for (const QString &folder :
         {lastFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)}) {
        // An empty path has to be ruled out before the test for existence: QDir takes an empty
        // path as the current directory, which exists, so an empty lastFolder would open the
        // dialog there instead of in the documents folder.
        if (!folder.isEmpty() && QDir(folder).exists())
            return folder;
    }
    return QDir::homePath();
}

QString fileFilter(ExportFormat format)
{
    // Without a default label, a compiler that checks enum switches can point out a format added
    // later that has no filter here. The return after the switch only serves values that match no
    // case.
    switch (format) {
    case ExportFormat::Markdown: return QFileDialog::tr("Markdown (*.md)");
    case ExportFormat::Html: return QFileDialog::tr("HTML (*.html *.htm)");
    case ExportFormat::Pdf: return QFileDialog::tr("PDF (*.pdf)");
    case ExportFormat::Text: return QFileDialog::tr("Plain text (*.txt)");
    }
    return QString();
}

// Gives nullopt when the dialog is dismissed, and dayNotes is then left as it was. The request of
// a daily notes export carries the Markdown format, so this flag is the caller's only way to tell
// it from a single Markdown file; a caller that passes no pointer, as for printing, does not learn
// of the choice.
std::optional<ExportRequest> askForDays(QWidget *parent, ExportDialog::Purpose purpose,
                                        const DiaryFolder &folder, QDate shown,
                                        bool *dayNotes = nullptr)
{
    ExportDialog dialog(purpose, shown, folder.yearsInFolder(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    if (dayNotes)
        *dayNotes = dialog.dayNotesChosen();
    return dialog.request(folder);
}

// The folder daily notes go to, made when it is not there yet.
QString askForNotesFolder(QWidget *parent, const QString &lastFolder)
{
    const QString start = startFolder(lastFolder);
    QFileDialog dialog(parent, QFileDialog::tr("Export daily notes into"), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

// The save dialog asks itself before it lets an existing file be chosen.
QString askForFile(QWidget *parent, const ExportRequest &request, const QString &lastFolder)
{
    const QString start = startFolder(lastFolder);
    // The proposed name is joined to the start folder, so the dialog opens there with the name
    // already filled in.
    QFileDialog dialog(parent, QFileDialog::tr("Export"),
                       QDir(start).filePath(
                               proposedExportName(request.from, request.to, request.format)),
                       fileFilter(request.format));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets the one of the chosen format, so the file still shows
    // what it holds.
    dialog.setDefaultSuffix(exportSuffix(request.format));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, QMessageBox::tr("Quillory"), text);
}

// Where the file went, with the way to it: an export is made to be sent or
// kept elsewhere, and the save dialog's folder is soon forgotten.
void reportExported(QWidget *parent, const QString &text, const QString &folder)
{
    QMessageBox done(QMessageBox::Information, QMessageBox::tr("Export"), text, QMessageBox::Ok,
                     parent);
    QPushButton *open = done.addButton(QMessageBox::tr("Open Folder"), QMessageBox::ActionRole);
    open->setObjectName(QStringLiteral("openFolder"));
    // Enter closes the box; the folder opens only when its own button is clicked.
    done.setDefaultButton(QMessageBox::Ok);
    done.exec();
    // For a button added with its own text, the number exec() returns is no standard button, so
    // the clicked button itself is compared.
    if (done.clickedButton() == open)
        openFolderInFileManager(folder, parent);
}

// Daily notes into a folder, one "YYYY-MM-DD.md" per day with words, on a
// worker thread; the folder written to, or empty.
QString exportNotes(QWidget *parent, const ExportRequest &request, const QString &lastFolder)
{
    const QString target = askForNotesFolder(parent, lastFolder);
    if (target.isEmpty())
        return QString();
    // Asked once the folder is known, so that the question can name it. Any answer but Yes,
    // closing the box included, ends the export before the worker starts.
    if (request.folder.isEncrypted()
        && QMessageBox::question(parent, QMessageBox::tr("Export"),
                                 QMessageBox::tr("The diary is encrypted, but the export is "
                                                 "not: the notes in \"%1\" will hold the days "
                                                 "as plain text. Write them?")
                                         .arg(QDir::toNativeSeparators(target)))
                != QMessageBox::Yes)
        return QString();
    // The null button text leaves out the cancel button, and the range 0 to 0 makes the bar a mere
    // sign of activity: exportDayNotes() is given no way to report steps or to be stopped.
    QProgressDialog progress(QProgressDialog::tr("Exporting…"), QString(), 0, 0, parent);
    progress.setWindowTitle(QProgressDialog::tr("Export"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(700);
    progress.setValue(0);
    QString error;
    int written = 0;
    QFutureWatcher<ExportOutcome> watcher;
    QEventLoop loop;
    // Connected before setFuture(), so that the end of even a very short export is not missed.
    QObject::connect(&watcher, &QFutureWatcher<ExportOutcome>::finished, &loop, &QEventLoop::quit);
    // The worker has its own copies of request and target, but writes error and written in this
    // function's frame. The function therefore must not return, or read the two, before the worker
    // has finished.
    watcher.setFuture(QtConcurrent::run(
            [request, target, &error, &written] { return exportDayNotes(request, target, &error, &written); }));
    // A quit() that comes before exec() is lost, so entering the loop after the end was already
    // reported would wait forever.
    if (!watcher.isFinished())
        loop.exec();
    progress.reset();
    if (watcher.result() != ExportOutcome::Done) {
        warn(parent, error);
        return QString();
    }
    // Having no notes to write counts as Done for the worker, yet the caller gets an empty string,
    // just as after a dismissed dialog, because there is no folder to name.
    if (written == 0) {
        QMessageBox::information(parent, QMessageBox::tr("Export"),
                                 QMessageBox::tr("The days chosen hold nothing to export; "
                                                 "nothing was written."));
        return QString();
    }
    const QString folder = QFileInfo(target).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(folder);
    // The number is filled in before the path: were the path first, a "%" and digit in a folder
    // name could be taken for a placeholder by the next arg().
    reportExported(parent,
                   written == 1 ? QMessageBox::tr("1 note was written to \"%1\".").arg(shown)
                                : QMessageBox::tr("%1 notes were written to \"%2\".")
                                          .arg(written)
                                          .arg(shown),
                   folder);
    return folder;
}

} // namespace

// The days are asked for first, and the answer parts the ways: daily notes go to exportNotes(),
// the other formats ask for a file and are written here. For daily notes the returned path is the
// folder written to, not a file.
QString exportDiary(QWidget *parent, const DiaryFolder &folder, QDate shown,
                    const QString &lastFolder)
{
    bool dayNotes = false;
    const std::optional<ExportRequest> request =
            askForDays(parent, ExportDialog::Purpose::Export, folder, shown, &dayNotes);
    if (!request)
        return QString();
    if (dayNotes)
        return exportNotes(parent, *request, lastFolder);
    const QString path = askForFile(parent, *request, lastFolder);
    if (path.isEmpty())
        return QString();
    if (folder.isEncrypted()
        && QMessageBox::question(parent, QMessageBox::tr("Export"),
                                 QMessageBox::tr("The diary is encrypted, but the export is "
                                                 "not: \"%1\" will hold the days as plain "
                                                 "text. Write it?")
                                         .arg(QDir::toNativeSeparators(path)))
                != QMessageBox::Yes)
        return QString();

    // The range 0 to 0 shows a busy bar until the first tick below sets a real maximum.
    QProgressDialog progress(QProgressDialog::tr("Exporting…"), QProgressDialog::tr("Cancel"), 0,
                             0, parent);
    progress.setWindowTitle(QProgressDialog::tr("Export"));
    progress.setWindowModality(Qt::WindowModal);
    // Several years take long enough to show the dialog at once.
    progress.setMinimumDuration(request->from.year() != request->to.year() ? 0 : 700);
    progress.setValue(0);

    // The export runs on a worker thread (PDF pages too: Qt 6 draws text
    // off the GUI thread); the window stays responsive and Cancel is seen at
    // the worker's next step.
    std::atomic<bool> cancelled{false};
    // The worker stores its steps in done and total and the timer reads them on the GUI thread, so
    // both are atomic and no widget is touched from the worker.
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    // Runs on the worker thread. Its result tells the export whether to go on: false once Cancel
    // was pressed.
    const ExportProgress report = [&](int stepsDone, int steps) {
        total = steps;
        done = stepsDone;
        return !cancelled.load();
    };
    const ExportRequest job = *request;
    const QPageSize::PageSizeId pageSize = pageSizeForLocale(QLocale::system());
    QString error;
    // The request, path and page size are copied into the job, while error and report stay in this
    // function's frame and must outlive the worker.
    const auto work = [job, path, pageSize, &error, &report] {
        return exportToFile(job, path, pageSize, &error, report);
    };
    QFutureWatcher<ExportOutcome> watcher;
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&watcher, &QFutureWatcher<ExportOutcome>::finished, &loop, &QEventLoop::quit);
    // Cancel only sets the flag and does not quit the loop: the worker still uses variables of
    // this function until it returns.
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&cancelled] {
        cancelled = true;
    });
    // Until the first report total is 0, and the maximum becomes 1, since a range of 0 to 0 would
    // mean a busy bar. The two numbers are read one after the other while the worker goes on, so
    // done is capped: 12 steps against a maximum of 10 show as 10.
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        progress.setMaximum(std::max(1, total.load()));
        progress.setValue(std::min(done.load(), progress.maximum()));
    });
    // The bar is refreshed at most 20 times a second, however often the worker reports.
    tick.start(50);
    watcher.setFuture(QtConcurrent::run(work));
    if (!watcher.isFinished())
        loop.exec();
    const ExportOutcome outcome = watcher.result();
    progress.reset();
    // Only Failed brings a message. Any other outcome that is not Done returns an empty string in
    // silence.
    if (outcome == ExportOutcome::Failed)
        warn(parent, error);
    if (outcome != ExportOutcome::Done)
        return QString();
    const QFileInfo file(path);
    reportExported(parent,
                   QMessageBox::tr("The days were exported to \"%1\".")
                           .arg(QDir::toNativeSeparators(file.absoluteFilePath())),
                   file.absolutePath());
    return path;
}

void printDiary(QWidget *parent, const DiaryFolder &folder, QDate shown)
{
    const std::optional<ExportRequest> request =
            askForDays(parent, ExportDialog::Purpose::Print, folder, shown);
    if (!request)
        return;
    if (folder.isEncrypted()
        && QMessageBox::question(parent, QMessageBox::tr("Print"),
                                 QMessageBox::tr("The diary is encrypted, but a printout is "
                                                 "not: the printer, and a file printed to, get "
                                                 "the days as plain text. Print?"))
                != QMessageBox::Yes)
        return;
    DiaryExtract extract;
    QString error;
    // The diary is read here on the GUI thread, before the preview opens, so a failed read shows
    // its message and no empty preview.
    if (readForExport(*request, &extract, &error) != ExportOutcome::Done) {
        warn(parent, error);
        return;
    }
    // Built once and used for each painting. It is declared before the preview and so destroyed
    // after it, which the reference held by the paint handler relies on.
    std::unique_ptr<QTextDocument> document = printedDocument(extract);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(pageSizeForLocale(QLocale::system())));
    // The PDF format is named outright because the request of a print dialog carries the hidden
    // format box's first entry, Markdown.
    printer.setDocName(proposedExportName(request->from, request->to, ExportFormat::Pdf));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QPrintPreviewDialog::tr("Print"));
    // The preview asks for the pages again when, for example, the paper or its orientation is
    // changed, and again to print them, so this handler can run many times. A failure is shown
    // over the preview, which stays open.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&document, &preview](QPrinter *target) {
                         QString failure;
                         if (printDocument(document.get(), target, &failure) == ExportOutcome::Failed)
                             warn(&preview, failure);
                     });
    preview.exec();
}
