// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_encryption.h"
#include "export_dialog.h"
#include "export_fixture.h"
#include "main_window.h"
#include "passphrase.h"
#include "window_test_support.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QUrl>
#include <QTest>

// Drives the export and print entries of a real main window, and the export dialog alone, and
// checks what the user is asked, told and left with on disk. The window tests fill the diary
// folder, build a window on it and trigger a menu action; the dialogs that follow are answered by
// a handler installed beforehand, which tells them apart by type and records what it saw. The
// records are compared once the trigger has returned. Settings outlive a single test, so a test
// that depends on a remembered folder clears them first.
class TestExportWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void extrasMenuEntries();
    void dialogRanges_data();
    void dialogRanges();
    void exportSaysItIsNotPrivate_data();
    void exportSaysItIsNotPrivate();
    void exportWritesTheChosenFile_data();
    void exportWritesTheChosenFile();
    void failedExportIsReported();
    void nextExportStartsWhereTheLastWent();
    void dailyNotesGoIntoAFolder();
    void printShowsAPreview_data();
    void printShowsAPreview();
};

void TestExportWindow::initTestCase()
{
    // QtTest runs this once before the first test, so no window or dialog here is built ahead of
    // it.
    isolateSettings();
}

void TestExportWindow::extrasMenuEntries()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    // Takes the second menu of the bar by position, so a menu put in front of it breaks this test.
    // The texts are compared in order; the empty one in the list is what a separator gives.
    QMenu *extras = window.menuBar()->actions().at(1)->menu();
    QStringList texts;
    // The spelling entry stands among them; it has tests of its own.
    for (QAction *action : extras->actions()) {
        if (!action->text().contains(QLatin1String("Spelling")))
            texts << action->text();
    }
    QCOMPARE(texts, (QStringList{"Session&Backup", "&Todo Overview", "&Jumble",
                                 "DB &Folder selection", "On This &Day", "T&ags", "Stat&istics…",
                                 "Da&y Template…", "", "E&ncrypt Diary…", "De&crypt Diary…",
                                 "C&hange Passphrase…", "&Export…", "&Print…", "I&mport…"}));
    // Both shortcuts are checked together because they must differ: when two actions of one window
    // share a key sequence, Qt reports it as ambiguous and triggers neither.
    QCOMPARE(findAction(window, QStringLiteral("&Print…"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+Shift+P")));
    QCOMPARE(findAction(window, QStringLiteral("Previous\nTodo"))->shortcut(),
             QKeySequence(QStringLiteral("Ctrl+P")));
}

void TestExportWindow::dialogRanges_data()
{
    QTest::addColumn<int>("range");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");

    using Range = ExportDialog::Range;
    // The shown day is a leap day, so a month end computed without the leap year, 28 instead of
    // 29, fails the month row.
    QTest::newRow("shown day") << int(Range::Day) << QDate(2024, 2, 29) << QDate(2024, 2, 29);
    QTest::newRow("its month") << int(Range::Month) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("its year") << int(Range::Year) << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    // The dialog is given the years 2019 and 2025: the range runs from the first day of the lower
    // to the last day of the higher, across the years between.
    QTest::newRow("all years") << int(Range::AllYears) << QDate(2019, 1, 1) << QDate(2025, 12, 31);
    QTest::newRow("dates, either way round")
            << int(Range::Dates) << QDate(2023, 5, 2) << QDate(2024, 3, 1);
}

void TestExportWindow::dialogRanges()
{
    QFETCH(int, range);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    ExportDialog dialog(ExportDialog::Purpose::Export, QDate(2024, 2, 29), {2019, 2025});
    // The dates are set later one first, and in every row. The dates row must get them back in
    // order, 2023-05-02 to 2024-03-01; the other rows show that their ranges do not use them.
    dialog.setDates(QDate(2024, 3, 1), QDate(2023, 5, 2));
    dialog.setRange(ExportDialog::Range(range));
    dialog.setFormat(ExportFormat::Pdf);
    dialog.setIncludeJumble(true);
    // The request can be read without showing the dialog, so no answerer is needed here.
    const ExportRequest request = dialog.request(DiaryFolder(QStringLiteral("folder"), nullptr));
    QCOMPARE(request.from, from);
    QCOMPARE(request.to, to);
    QCOMPARE(request.folder.path(), QStringLiteral("folder"));
    QCOMPARE(request.format, ExportFormat::Pdf);
    QVERIFY(request.includeJumble);
    // Not set above, so this checks the value the dialog starts with.
    QVERIFY(!request.includeEmptyDays);
}

void TestExportWindow::exportSaysItIsNotPrivate_data()
{
    QTest::addColumn<int>("purpose");
    QTest::addColumn<bool>("said");
    QTest::newRow("export") << int(ExportDialog::Purpose::Export) << true;
    QTest::newRow("print") << int(ExportDialog::Purpose::Print) << false;
}

// The diary's files are private; a file exported is not, and the dialog
// that makes one says so before it is made.
void TestExportWindow::exportSaysItIsNotPrivate()
{
    QFETCH(int, purpose);
    QFETCH(bool, said);
    ExportDialog dialog(ExportDialog::Purpose(purpose), QDate(2024, 2, 29), {2019, 2025});
    // findChild() gives null when there is no such label, so the print row demands that the note
    // does not exist at all, not merely that it is hidden.
    auto *note = dialog.findChild<QLabel *>(QStringLiteral("exportSharingNote"));
    QCOMPARE(note != nullptr, said);
    if (note)
        QVERIFY2(note->text().contains(QLatin1String("not made private")), qPrintable(note->text()));
}

void TestExportWindow::exportWritesTheChosenFile_data()
{
    QTest::addColumn<int>("format");
    // The file name the file dialog comes up with before anything is typed: for the year range it
    // carries the year and the format's suffix.
    QTest::addColumn<QString>("proposed");
    // Fragments that must each occur somewhere in the written file; the rest of its bytes is not
    // compared.
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("html") << int(ExportFormat::Html) << "Quillory 2024.html"
                          << QByteArrayList{"<h3>Monday 2024-01-15 <span class=\"flag\">undone</span></h3>",
                                            "<h3>Thursday 2024-02-01</h3>"};
    QTest::newRow("markdown") << int(ExportFormat::Markdown) << "Quillory 2024.md"
                              << QByteArrayList{"## Monday 2024-01-15\n\n- [ ] undone\n",
                                                "## Thursday 2024-02-01\n"};
    // The pages are drawn on the worker thread.
    QTest::newRow("pdf") << int(ExportFormat::Pdf) << "Quillory 2024.pdf"
                         << QByteArrayList{"%PDF-", "%%EOF"};
}

void TestExportWindow::exportWritesTheChosenFile()
{
    QFETCH(int, format);
    QFETCH(QString, proposed);
    QFETCH(QByteArrayList, expected);
    DiaryFixture diary;
    QVERIFY(writeExportFixture(QDir::currentPath()));
    MainWindow window(diary.start, diary.clock);
    // Read after the window is built, so that the comparison at the end sees only what happens
    // from here on, not what opening the diary may have written.
    const QByteArray yearFile = readBytes(diary.path("db2024.txt"));
    // Without a suffix on purpose: the name found in the folder later has to have gained one.
    const QString target = diary.path("out/diary");
    QVERIFY(QDir().mkpath(diary.path("out")));
    QStringList steps;
    QString message;
    ModalAnswerer answerer;
    // The handler holds references to the locals above it. They are declared before the answerer
    // and so outlive it.
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<ExportDialog *>(modal)) {
            steps << "days";
            dialog->setRange(ExportDialog::Range::Year);
            dialog->setFormat(ExportFormat(format));
            dialog->accept();
        } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // Must be read before typing, which replaces the proposed name. value(0) gives an
            // empty string if nothing is selected, so the test then fails at the comparison of the
            // steps instead of asserting here.
            steps << QFileInfo(files->selectedFiles().value(0)).fileName();
            typeIntoFileDialog(files, target);
            // done(), not accept(): accept() would ask about the missing
            // folder in a box of its own, out of this answerer's reach.
            static_cast<QDialog *>(files)->done(QDialog::Accepted);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            steps << "done";
            message = box->text();
            // Clicking the button closes the box as well. If it is missing the box is still
            // accepted, so the test goes on and fails at the file manager's record instead of
            // hanging.
            if (auto *open = box->findChild<QPushButton *>(QStringLiteral("openFolder")))
                open->click();
            else
                box->accept();
        }
    };
    // Opening the folder is asked of the desktop; here it is only recorded.
    FakeFileManager fileManager;
    // The dialogs run inside this call, and the export with them, even for the PDF: the final box
    // must have been seen by the time it returns.
    findAction(window, QStringLiteral("&Export…"))->trigger();
    QCOMPARE(steps, (QStringList{"days", proposed, "done"}));
    // The file dialog adds the format's suffix to a name without one.
    const QStringList written = namesIn(diary.path("out"));
    // Exactly one name also means that no scratch file was left beside the export.
    QCOMPARE(written.size(), 1);
    const QString file = QDir::toNativeSeparators(diary.path("out/") + written.first());
    QVERIFY2(message.contains("\"" + file + "\""), qPrintable(message));
    // Retried for a while, since the request to open the folder may arrive only after the trigger
    // has returned.
    QTRY_COMPARE(fileManager.opened(), QStringList{diary.path("out")});
    const QByteArray bytes = readBytes(diary.path("out/") + written.first());
    for (const QByteArray &part : expected)
        QVERIFY2(bytes.contains(part), part.constData());
    // An export only reads the diary: the year file must be the same byte for byte.
    QCOMPARE(readBytes(diary.path("db2024.txt")), yearFile);
}

void TestExportWindow::nextExportStartsWhereTheLastWent()
{
    // Without this the first export could start in a folder remembered from an earlier test.
    clearSettings();
    DiaryFixture diary;
    QVERIFY(writeExportFixture(QDir::currentPath()));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(QDir().mkpath(diary.path("out")));
    QStringList startedIn;
    ModalAnswerer answerer;
    // Captured by reference: switching it between two triggers changes what the same handler does.
    bool cancelFile = false;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<ExportDialog *>(modal)) {
            dialog->setRange(ExportDialog::Range::Year);
            dialog->setFormat(ExportFormat::Markdown);
            dialog->accept();
        } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // The folder of the preselected file is the folder the dialog starts in; it is noted
            // before a path is typed.
            startedIn << QFileInfo(files->selectedFiles().value(0)).absolutePath();
            if (cancelFile) {
                files->reject();
                return;
            }
            typeIntoFileDialog(files, diary.path("out/diary"));
            static_cast<QDialog *>(files)->done(QDialog::Accepted);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            box->accept();
        }
    };
    // This export goes through and sets the folder; the two after it are cancelled at the file
    // dialog.
    findAction(window, QStringLiteral("&Export…"))->trigger();
    cancelFile = true;
    findAction(window, QStringLiteral("&Export…"))->trigger();
    // A cancelled export changes nothing: the third starts there too.
    findAction(window, QStringLiteral("&Export…"))->trigger();
    // Checked before the entries are read, because at() asserts on an index out of range.
    QCOMPARE(startedIn.size(), 3);
    // Shows that the second start comes from the first export and is not simply the default.
    QVERIFY(startedIn.at(0) != diary.path("out"));
    QCOMPARE(startedIn.at(1), diary.path("out"));
    QCOMPARE(startedIn.at(2), diary.path("out"));
}

// The daily notes of the command line's days-markdown, from the dialog: one
// note per day with words, into a folder of the user's choice.
void TestExportWindow::dailyNotesGoIntoAFolder()
{
    clearSettings();
    DiaryFixture diary;
    QVERIFY(writeExportFixture(QDir::currentPath()));
    MainWindow window(diary.start, diary.clock);
    const QString target = diary.path("notes");
    QVERIFY(QDir().mkpath(target));
    QString message;
    bool askedForFolder = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<ExportDialog *>(modal)) {
            dialog->setRange(ExportDialog::Range::Year);
            dialog->chooseDayNotes();
            dialog->accept();
        } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // Day notes are many files, so the dialog has to ask for a folder; this stays false if
            // it asks for a file name instead.
            askedForFolder = files->fileMode() == QFileDialog::Directory;
            typeIntoFileDialog(files, target);
            static_cast<QDialog *>(files)->done(QDialog::Accepted);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            message = box->text();
            box->accept();
        }
    };
    findAction(window, QStringLiteral("&Export…"))->trigger();
    QVERIFY(askedForFolder);
    const QStringList notes = namesIn(target);
    QVERIFY2(notes.contains(QStringLiteral("2024-01-15.md")) && notes.contains(QStringLiteral("2024-02-01.md")),
             qPrintable(notes.join(QLatin1Char(' '))));
    QVERIFY2(message.contains(QStringLiteral("notes were written to")), qPrintable(message));
    // The fixture's 15 January is an undone day, which the note states in the block at its very
    // start, hence startsWith() and not contains().
    QVERIFY(readBytes(target + QStringLiteral("/2024-01-15.md")).startsWith("---\nundone: true\n---\n"));
}

void TestExportWindow::failedExportIsReported()
{
    DiaryFixture diary;
    QVERIFY(writeExportFixture(QDir::currentPath()));
    MainWindow window(diary.start, diary.clock);
    const QStringList namesBefore = namesIn(QDir::currentPath());
    // A name longer than any file system allows: no save can make it, not
    // even one made by root, who may write anywhere else.
    const QString name = QString(300, u'x') + QStringLiteral(".md");
    // 303 characters with the suffix, where common Linux file systems take at most 255 bytes for a
    // name. The folder itself is valid, so the name is the sole reason to fail.
    const QString target = diary.path("out/") + name;
    QVERIFY(QDir().mkpath(diary.path("out")));
    QStringList messages;
    QStringList chosen;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<ExportDialog *>(modal)) {
            dialog->setFormat(ExportFormat::Markdown);
            dialog->accept();
        } else if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            typeIntoFileDialog(files, target);
            // Read back after typing, to prove that the dialog passes the whole long name on and
            // the failure comes from the save.
            chosen = files->selectedFiles();
            // done(), not accept(): accept() would refuse the name in a box
            // of its own, out of this answerer's reach.
            static_cast<QDialog *>(files)->done(QDialog::Accepted);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            messages << box->text();
            box->accept();
        }
    };
    findAction(window, QStringLiteral("&Export…"))->trigger();
    QCOMPARE(chosen, QStringList{target});
    // One box and no second one: the failure is reported once and no success message follows it.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(name), qPrintable(messages.first()));
    QCOMPARE(namesIn(diary.path("out")), QStringList()); // no scratch file left
    QCOMPARE(namesIn(QDir::currentPath()), namesBefore);
}

void TestExportWindow::printShowsAPreview_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("answer"); // to the question about plain text, when asked
    // The answer is No although no question is expected: one asked by mistake would both be
    // counted and keep the preview away.
    QTest::newRow("plain diary: no question") << false << int(QMessageBox::No);
    QTest::newRow("encrypted, printed") << true << int(QMessageBox::Yes);
    QTest::newRow("encrypted, not printed") << true << int(QMessageBox::No);
}

// A printout leaves the encryption behind (on paper, in the printer's queue,
// in a file printed to): an encrypted diary's user is told once before
// anything is printed.
void TestExportWindow::printShowsAPreview()
{
    QFETCH(bool, encrypted);
    QFETCH(int, answer);
    DiaryFixture diary;
    QVERIFY(writeExportFixture(QDir::currentPath()));
    const QString passphrase = QStringLiteral("printed passphrase");
    if (encrypted) {
        // The braces matter: with round brackets this line would declare a function taking a
        // QStringView, not a passphrase.
        const Passphrase key{QStringView(passphrase)};
        QString error;
        QVERIFY2(convertDiary(QDir::currentPath(), nullptr, &key, &error) == ConversionOutcome::Done,
                 qPrintable(error));
    }
    // Stays -1 if no preview appears; -2 stands for a preview dialog without a preview widget, so
    // the two failures can be told apart.
    int previewPages = -1;
    QStringList questions;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<ExportDialog *>(modal)) {
            dialog->setRange(ExportDialog::Range::Year);
            dialog->accept();
        } else if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal)) {
            auto *pages = preview->findChild<QPrintPreviewWidget *>();
            previewPages = pages ? pages->pageCount() : -2;
            // Closes the preview without printing, so the test needs no printer.
            preview->reject();
        } else if (auto *ask = qobject_cast<QInputDialog *>(modal)) {
            ask->setTextValue(passphrase);
            ask->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions << box->text();
            // The box must offer both Yes and No, since button() returns null for a button it does
            // not have.
            box->button(QMessageBox::StandardButton(answer))->click();
        }
    };
    // Built after the handler is in place, unlike in the tests above, so that a passphrase prompt
    // is answered even if it comes up while the window opens the diary.
    MainWindow window(diary.start, diary.clock);
    findAction(window, QStringLiteral("&Print…"))->trigger();
    QCOMPARE(questions.size(), encrypted ? 1 : 0);
    if (encrypted)
        QVERIFY2(questions.first().contains(QLatin1String("plain text")), qPrintable(questions.first()));
    // The condition groups as (plain or answered Yes) ? 1 : -1. An encrypted diary with No gives
    // -1, the untouched start value; the other two rows expect the fixture's year on one page.
    QCOMPARE(previewPages, !encrypted || answer == QMessageBox::Yes ? 1 : -1);
}

// Widgets need the full application object this macro creates, where the tests without a window
// make do with QTEST_GUILESS_MAIN. The moc file is included because the Q_OBJECT class is declared
// in a source file.
QTEST_MAIN(TestExportWindow)
#include "tst_export_window.moc"
