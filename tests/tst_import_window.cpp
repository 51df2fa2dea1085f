// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"
#include "import_dialog.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// Extras, "Import…": the dialog's preview, Import and Cancel, and the window
// around it (what is typed is saved first, the day shown again after).

class TestImportWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    void importMergesIntoTheShownDay();
    void cancelWritesNothing();
    void cancelWhileImportingWritesNothing();
    void nothingNewLeavesImportOff();
};

namespace {

bool writeNote(const QString &folder, const QString &name, const QByteArray &text)
{
    return QDir().mkpath(folder) && writeBytes(folder + QLatin1Char('/') + name, text);
}

} // namespace

void TestImportWindow::importMergesIntoTheShownDay()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const QString notes = diary.path("notes");
    QVERIFY(writeNote(notes, "2024-01-15.md", "Walk by the river"));
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("Typed, "));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));

    QString preview;
    bool chosen = false;
    bool answered = false;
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
        // The preview is read on another thread, and the import written.
        if (dialog->isBusy() || answered)
            return;
        preview = dialog->previewText();
        answered = true;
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
    const QString expected = QStringLiteral(
            "Typed, Own words\n\n-- imported from daily notes --\nWalk by the river");
    QCOMPARE(window.textBox()->diaryText(), expected + QStringLiteral("\n\n"));
    QCOMPARE(unsavedMarkerOf(window), QString());
    QVERIFY(readDiaryText(diary.path("db2024.txt"))
                    .contains(QString(expected).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    QCOMPARE(QDir(diary.path("Backup")).entryList(QDir::Files).size(), 1);
    window.close();
}

void TestImportWindow::cancelWritesNothing()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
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
        if (dialog->isBusy() || cancelled)
            return;
        QVERIFY(dialog->importButton()->isEnabled());
        dialog->importButton()->click();
        QVERIFY(dialog->isBusy());
        dialog->reject();
        cancelled = true;
        QVERIFY(!dialog->isVisible());
    };
    findAction(window, QStringLiteral("I&mport…"))->trigger();
    QVERIFY(cancelled);
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY2(readBytes(diary.path(it.key())) == it.value(), qPrintable(it.key()));
    QVERIFY(!QDir(diary.path("Backup")).exists());
    QVERIFY(scratchFilesIn(diary.path(".")).isEmpty());
    window.close();
}

void TestImportWindow::nothingNewLeavesImportOff()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const QString notes = diary.path("notes");
    QVERIFY(writeNote(notes, "2024-01-15.md", "Own words"));
    ImportDialog dialog(DiaryFolder(diary.path("."), nullptr), diary.clock.now());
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
    dialog.choose(notes);
    QVERIFY(!dialog.importButton()->isEnabled());
    QTRY_VERIFY(!dialog.isBusy());
    QVERIFY(dialog.importButton()->isEnabled());
}

QTEST_MAIN(TestImportWindow)
#include "tst_import_window.moc"
