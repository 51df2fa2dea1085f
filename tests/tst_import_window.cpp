// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"
#include "import_dialog.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Extras, "Import…": the dialog's preview, Import and Cancel, and the window
// around it (what is typed is saved first, the day shown again after).

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, ahead of the first test function, so the windows and dialogs below
    // are built after the settings are isolated.
    void initTestCase() { isolateSettings(); }
    void importMergesIntoTheShownDay();
    void cancelWritesNothing();
    void cancelWhileImportingWritesNothing();
    void nothingNewLeavesImportOff();
    void previewShowsTheNotesFirstLine_data();
    void previewShowsTheNotesFirstLine();
    void typedPathIsPreviewed();
    void folderChooserGivesTheDialogBack();
};

namespace {

// mkpath() also succeeds for a folder that exists, so several notes can go into one folder. If it
// fails, nothing is written and the false reaches the caller's QVERIFY.
bool writeNote(const QString &folder, const QString &name, const QByteArray &text)
{
    return QDir().mkpath(folder) && writeBytes(folder + QLatin1Char('/') + name, text);
}

} // namespace

// Runs the import from the menu action to the file on disk. The dialog is modal, so the handler
// does the clicking while trigger() waits, and the results are checked after it returns.
void TestImportWindow::importMergesIntoTheShownDay()
{
    DiaryFixture diary;
    // The 15th has text already, so the note of that date has to be merged; on an empty day it
    // would count as new.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const QString notes = diary.path("notes");
    QVERIFY(writeNote(notes, "2024-01-15.md", "Walk by the river"));
    // A day that does not exist is named, not imported.
    QVERIFY(writeNote(notes, "2024-02-30.md", "Never"));
    MainWindow window(diary.start, diary.clock);
    // Left unsaved on purpose. Were it not saved before the import reads the file, "Typed, " would
    // be missing from the merged day below.
    typeInto(window, QStringLiteral("Typed, "));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));

    QString preview;
    bool chosen = false;
    bool answered = false;
    QStringList said;
    QString details;
    ModalAnswerer answerer;
    // The handler is called repeatedly while a modal widget is open, so the flags keep the place:
    // the first call chooses the folder, later ones wait for the preview, and one of them answers.
    answerer.handler = [&](QWidget *widget) {
        auto *dialog = qobject_cast<ImportDialog *>(widget);
        if (!dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                said << box->text();
                details = box->detailedText();
            }
            // A message box has to be closed here, or trigger() would not return. Its texts are
            // copied first, for the checks below.
            widget->close();
            return;
        }
        if (!chosen) {
            dialog->choose(notes);
            chosen = true;
            return;
        }
        // The preview is read on another thread, and the import written.
        if (dialog->isBusy() || answered)
            return;
        // Copied now, because the test has no hold on the dialog once trigger() has returned.
        preview = dialog->previewText();
        answered = true;
        // With Import off the dialog is rejected instead, so that a wrong preview ends in a failed
        // check and not in an endless wait.
        if (dialog->importButton()->isEnabled())
            dialog->importButton()->click();
        else
            dialog->reject();
    };
    findAction(window, QStringLiteral("I&mport…"))->trigger();
    QVERIFY(answered);
    QVERIFY2(preview.contains(QStringLiteral("2024-01-15 merged: Walk by the river")),
             qPrintable(preview));
    QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join('\n')));
    // What was done is said, as the command line says it.
    const QString yearLine = QStringLiteral("2024 (%1): 0 new, 1 merged, 0 identical, 0 skipped")
                                     .arg(QDir::toNativeSeparators(
                                             DiaryFolder(window.state().dbFolder, nullptr)
                                                     .yearFilePath(2024)));
    const QString notImported = QStringLiteral("Not imported:\n  \"%1\": 2024-02-30 is not a date")
            .arg(QDir::toNativeSeparators(QDir(notes).absoluteFilePath("2024-02-30.md")));
    QCOMPARE(said.size(), 1);
    // Start and end are checked apart, which leaves room for other lines between them.
    QVERIFY2(said.first().startsWith(yearLine + QStringLiteral("\n") + notImported),
             qPrintable(said.first()));
    QVERIFY2(said.first().endsWith(QStringLiteral("\nImported: 0 new and 1 merged days.")),
             qPrintable(said.first()));
    QVERIFY2(details.contains(QStringLiteral("\n  2024-01-15 merged: Walk by the river\n")),
             qPrintable(details));
    // The day's own text comes first, then an empty line, the separator line and the note.
    const QString expected = QStringLiteral(
            "Typed, Own words\n\n-- imported from daily notes --\nWalk by the river");
    QCOMPARE(window.textBox()->diaryText(), expected + QStringLiteral("\n\n"));
    QCOMPARE(unsavedMarkerOf(window), QString());
    // The text box has LF and the file CR LF, so the expected text is converted before it is
    // looked for. It is searched for, not compared, as the file holds other days too.
    QVERIFY(readDiaryText(diary.path("db2024.txt"))
                    .contains(QString(expected).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    // Saving the typed text and importing leave one file in Backup between them, not one each.
    QCOMPARE(QDir(diary.path("Backup")).entryList(QDir::Files).size(), 1);
    window.close();
}

void TestImportWindow::cancelWritesNothing()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    // Raw bytes, so that even a changed line ending would show.
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    const QString notes = diary.path("notes");
    QVERIFY(writeNote(notes, "2024-01-16.md", "Rain"));
    MainWindow window(diary.start, diary.clock);
    QString preview;
    bool chosen = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *widget) {
        auto *dialog = qobject_cast<ImportDialog *>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        if (!chosen) {
            dialog->choose(notes);
            chosen = true;
            return;
        }
        if (dialog->isBusy())
            return;
        // The preview is kept to prove that there was something to import when Cancel came;
        // otherwise an unchanged file would prove little.
        preview = dialog->previewText();
        dialog->reject();
    };
    findAction(window, QStringLiteral("I&mport…"))->trigger();
    QVERIFY2(preview.contains(QStringLiteral("2024-01-16 new: Rain")), qPrintable(preview));
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
    QVERIFY(!QDir(diary.path("Backup")).exists());
    window.close();
}

// Cancel pressed while the import runs: it stops before it writes, and the
// diary is as it was.
void TestImportWindow::cancelWhileImportingWritesNothing()
{
    DiaryFixture diary;
    const QString notes = diary.path("notes");
    // A century of year files to plan before any is written.
    QMap<QString, QByteArray> before;
    // Each of the 100 years gets a file and a note for 1 March, such as db1925.txt and
    // 1925-03-01.md, so there is work in every one of them.
    for (int year = 1925; year <= 2024; ++year) {
        const QString name = QStringLiteral("db%1.txt").arg(year);
        QVERIFY(writeDiaryText(diary.path(name), yearFileFixture(year)));
        before.insert(name, readBytes(diary.path(name)));
        QVERIFY(writeNote(notes, QStringLiteral("%1-03-01.md").arg(year).toLatin1(), "Rain"));
    }
    MainWindow window(diary.start, diary.clock);
    bool chosen = false;
    bool cancelled = false;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *widget) {
        auto *dialog = qobject_cast<ImportDialog *>(widget);
        if (!dialog) {
            if (auto *box = qobject_cast<QMessageBox *>(widget))
                texts << box->text();
            widget->close();
            return;
        }
        if (!chosen) {
            dialog->choose(notes);
            chosen = true;
            return;
        }
        // After the cancel the handler may be called again; the flag keeps it from starting a
        // second import.
        if (dialog->isBusy() || cancelled)
            return;
        QVERIFY(dialog->importButton()->isEnabled());
        dialog->importButton()->click();
        // Shows that the import is still running when reject() comes. Had it finished already, the
        // test would not be about cancelling.
        QVERIFY(dialog->isBusy());
        dialog->reject();
        cancelled = true;
        QVERIFY(!dialog->isVisible());
    };
    findAction(window, QStringLiteral("I&mport…"))->trigger();
    QVERIFY(cancelled);
    // A cancelled import ends without a message box.
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readBytes(diary.path(it.key())) == it.value(), qPrintable(it.key()));
    QVERIFY(!QDir(diary.path("Backup")).exists());
    // Besides the year files and Backup, no scratch file may be left over either.
    QVERIFY(scratchFilesIn(diary.path(".")).isEmpty());
    window.close();
}

// Uses the dialog without a main window and without exec(). QTRY_VERIFY runs the event loop, which
// lets the reading on the other thread report back.
void TestImportWindow::nothingNewLeavesImportOff()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const QString notes = diary.path("notes");
    QVERIFY(writeNote(notes, "2024-01-15.md", "Own words"));
    ImportDialog dialog(DiaryFolder(diary.path("."), nullptr), diary.clock.now());
    // Import is off before any folder is chosen, too.
    QVERIFY(!dialog.importButton()->isEnabled());
    dialog.choose(notes);
    QTRY_VERIFY(!dialog.isBusy());
    // Counted, not listed day by day.
    QVERIFY2(dialog.previewText().contains(QStringLiteral("0 new, 0 merged, 1 identical, 0 skipped")),
             qPrintable(dialog.previewText()));
    QVERIFY2(!dialog.previewText().contains(QStringLiteral("2024-01-15")),
             qPrintable(dialog.previewText()));
    QVERIFY(!dialog.importButton()->isEnabled());
    QVERIFY(writeNote(notes, "2024-01-16.md", "More"));
    // Choosing the same folder again reads it anew, so the note added since is found. Import stays
    // off until that reading is done.
    dialog.choose(notes);
    QVERIFY(!dialog.importButton()->isEnabled());
    QTRY_VERIFY(!dialog.isBusy());
    QVERIFY(dialog.importButton()->isEnabled());
}

// Qt Test pairs this with the function of the same name without "_data" and runs that once for
// each row.
void TestImportWindow::previewShowsTheNotesFirstLine_data()
{
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<QString>("shown"); // after "2024-01-16 new: "
    QTest::newRow("no front matter") << QByteArray("Walk by the river\n") << "Walk by the river";
    // The empty line after the closing "---" is passed over as well.
    QTest::newRow("front matter")
            << QByteArray("---\ntags: walk\nmood: fine\n---\n\nWalk by the river\n")
            << "Walk by the river";
    // The check wants a line feed right after the text, so a carriage return left in the preview
    // would fail this row.
    QTest::newRow("front matter, CR LF")
            << QByteArray("---\r\ntags: walk\r\n---\r\nWalk by the river\r\n")
            << "Walk by the river";
    // With no text after the properties, the first property is shown instead.
    QTest::newRow("front matter alone") << QByteArray("---\ntitle: Walk\n---\n") << "title: Walk";
    // Without a closing "---" the first one is only a rule, and the line after it is shown.
    QTest::newRow("a rule, no front matter")
            << QByteArray("---\nWalk by the river\n") << "Walk by the river";
}

// The preview gives the first line the note's writer wrote, not the "---"
// its properties begin with.
void TestImportWindow::previewShowsTheNotesFirstLine()
{
    QFETCH(QByteArray, note);
    QFETCH(QString, shown);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const QString notes = diary.path("notes");
    QVERIFY(writeNote(notes, "2024-01-16.md", note));
    ImportDialog dialog(DiaryFolder(diary.path("."), nullptr), diary.clock.now());
    dialog.choose(notes);
    QTRY_VERIFY(!dialog.isBusy());
    // The line breaks on both sides make this a match of the whole line, so extra text after the
    // note's first line would fail.
    QVERIFY2(dialog.previewText().contains(QStringLiteral("\n  2024-01-16 new: ") + shown + "\n"),
             qPrintable(dialog.previewText()));
}

// A path typed or pasted into the field is previewed at Enter, or when the
// field is left; Enter imports nothing.
void TestImportWindow::typedPathIsPreviewed()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    const QString first = diary.path("first");
    const QString second = diary.path("second");
    QVERIFY(writeNote(first, "2024-01-16.md", "Rain"));
    QVERIFY(writeNote(second, "2024-01-17.md", "Snow"));
    ImportDialog dialog(DiaryFolder(diary.path("."), nullptr), diary.clock.now());
    dialog.show();
    // The window has to be active, as the test relies on the field gaining and losing the keyboard
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto *field = dialog.findChild<QLineEdit *>();
    QVERIFY(field);
    field->setFocus();
    QTest::keyClicks(field, QDir::toNativeSeparators(first));
    // Typing alone starts no preview.
    QCOMPARE(dialog.previewText(), QString());
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!dialog.isBusy());
    QVERIFY2(dialog.previewText().contains(QStringLiteral("2024-01-16 new: Rain")),
             qPrintable(dialog.previewText()));
    // Import being on matters for the next step: Enter in a dialog can press a button, and this
    // one could now write.
    QVERIFY(dialog.importButton()->isEnabled());
    // Enter again reads the same path again; it does not import it.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!dialog.isBusy());
    QVERIFY(dialog.isVisible());
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);

    // Pasted, then the field left.
    field->selectAll();
    // insert() replaces the selected path in one go, without key presses, as pasting does.
    field->insert(QDir::toNativeSeparators(second));
    // The old preview stays until the field is left.
    QCOMPARE(dialog.previewText().contains(QStringLiteral("Rain")), true);
    dialog.importButton()->setFocus();
    // The new text is awaited before isBusy(), which could be false simply because the reading has
    // not begun.
    QTRY_VERIFY(dialog.previewText().contains(QStringLiteral("2024-01-17 new: Snow")));
    QTRY_VERIFY(!dialog.isBusy());
    QVERIFY2(!dialog.previewText().contains(QStringLiteral("Rain")), qPrintable(dialog.previewText()));
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
}

// Closed with Enter, the folder chooser hands the keyboard back to the
// dialog, which previews the folder chosen.
void TestImportWindow::folderChooserGivesTheDialogBack()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const QString notes = diary.path("notes");
    QVERIFY(writeNote(notes, "2024-01-16.md", "Rain"));
    ImportDialog dialog(DiaryFolder(diary.path("."), nullptr), diary.clock.now());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    bool chosen = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *widget) {
        auto *chooser = qobject_cast<QFileDialog *>(widget);
        if (!chooser || chosen)
            return;
        chosen = true;
        // The name typed below is relative, so "notes" has to be looked up from the diary's
        // folder.
        chooser->setDirectory(diary.path("."));
        // This is the object name inside Qt's own file dialog; a native chooser has no such child,
        // and the check would fail.
        auto *name = chooser->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(QStringLiteral("notes"));
        QTest::keyClick(name, Qt::Key_Return);
    };
    QPushButton *folderButton = nullptr;
    // The button is found by its label, with the "&" of its shortcut and the single "…" character.
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("&Folder…"))
            folderButton = button;
    }
    QVERIFY(folderButton);
    folderButton->click();
    QVERIFY(chosen);
    // Activation comes from the window system with some delay, so it is waited for. The cast gives
    // both sides the same type, which QCOMPARE needs.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&dialog));
    QTRY_VERIFY(!dialog.isBusy());
    QVERIFY2(dialog.previewText().contains(QStringLiteral("2024-01-16 new: Rain")),
             qPrintable(dialog.previewText()));
}

// Makes the application object and runs the private slots in the order declared. The .moc include
// is needed because the Q_OBJECT class is in a .cpp file.
QTEST_MAIN(TestImportWindow)
#include "tst_import_window.moc"
