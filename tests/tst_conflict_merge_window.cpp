// SPDX-License-Identifier: GPL-3.0-or-later
#include "conflict_merge.h"
#include "diary_encryption.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "import_dialog.h"
#include "main_window.h"
#include "passphrase.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// A conflict copy beside a year file: the note that offers "Merge day by
// day…", the import's preview of the copy, and each answer after it.

class TestConflictMergeWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    void noNoteWithoutACopyToMerge();
    void answersToTheOffer_data();
    void answersToTheOffer();
    void aSaveMergesInsteadOfKeepingACopy();
    void aLargeCopyMergesWhileTheWindowRuns();
    void mergesAnEncryptedDiarysCopy();
};

namespace {

const QString copyName = QStringLiteral("db2024 (conflicted copy 2024-11-01).txt");

ConflictNotice *noticeOf(const MainWindow &window)
{
    // The note looks for copies once the window stands.
    QCoreApplication::processEvents();
    return window.findChild<ConflictNotice *>();
}

} // namespace

void TestConflictMergeWindow::noNoteWithoutACopyToMerge()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    QVERIFY(writeDiaryText(diary.path("db2024.txt.bak"), lines({M15, "Old words"})));
    // A copy of a year that has no year file here.
    QVERIFY(writeDiaryText(diary.path("db2023.sync-conflict-20241101-101010-ABCDEFG.txt"),
                           lines({"|||| Sunday 2023-01-15", "Words"})));
    MainWindow window(diary.start, diary.clock);
    ConflictNotice *notice = noticeOf(window);
    QVERIFY(notice);
    QVERIFY(notice->isHidden());
    QCOMPARE(notice->shownCopy(), QString());
    window.close();
}

void TestConflictMergeWindow::answersToTheOffer_data()
{
    QTest::addColumn<QString>("choice");   // in the note, then in the preview
    QTest::addColumn<int>("answer");       // to "Move the copy …?"
    QTest::addColumn<bool>("merged");      // the year file holds the copy's words
    QTest::addColumn<QString>("copyLeft"); // where the copy is afterwards
    QTest::addColumn<bool>("noteShown");
    const QString moved = QStringLiteral("Backup/") + copyName;
    QTest::newRow("merge, then move the copy aside")
            << "import" << int(QMessageBox::Yes) << true << moved << false;
    QTest::newRow("merge, then keep the copy")
            << "import" << int(QMessageBox::No) << true << copyName << false;
    QTest::newRow("cancel the preview") << "cancel" << 0 << false << copyName << true;
    QTest::newRow("not now") << "later" << 0 << false << copyName << false;
}

void TestConflictMergeWindow::answersToTheOffer()
{
    QFETCH(QString, choice);
    QFETCH(int, answer);
    QFETCH(bool, merged);
    QFETCH(QString, copyLeft);
    QFETCH(bool, noteShown);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    QVERIFY(writeDiaryText(diary.path(copyName),
                           lines({M14, "", M15, "Own words", "Written elsewhere", M16, ""})));
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    MainWindow window(diary.start, diary.clock);
    ConflictNotice *notice = noticeOf(window);
    QVERIFY(notice);
    QVERIFY(!notice->isHidden());
    QCOMPARE(QFileInfo(notice->shownCopy()).fileName(), copyName);
    const QLabel *text = notice->findChild<QLabel *>(QStringLiteral("conflictNoticeText"));
    QVERIFY(text->text().contains(QStringLiteral("db2024.txt")));
    QVERIFY(text->text().contains(copyName));

    QString preview;
    QStringList questions;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *widget) {
        if (auto *dialog = qobject_cast<ImportDialog *>(widget)) {
            // The preview is read on another thread, and the merge written.
            if (dialog->isBusy())
                return;
            preview = dialog->previewText();
            // Clicked once the answerer's timer is done: the question the
            // import asks is a modal of its own, which the same timer must
            // find.
            if (choice == QLatin1String("import") && dialog->importButton()->isEnabled())
                QTimer::singleShot(0, dialog->importButton(), &QPushButton::click);
            else
                dialog->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            questions << box->text();
            QAbstractButton *button = box->button(QMessageBox::StandardButton(answer));
            if (button)
                button->click();
            else
                box->reject();
        } else {
            widget->close();
        }
    };
    const char *button = choice == QLatin1String("later") ? "conflictLater" : "conflictMerge";
    notice->findChild<QPushButton *>(QLatin1String(button))->click();

    if (choice == QLatin1String("later")) {
        QVERIFY(preview.isEmpty());
    } else {
        QVERIFY2(preview.contains(QStringLiteral("As quillory:")), qPrintable(preview));
        QVERIFY2(preview.contains(QStringLiteral("2024-01-15 merged: Own words")),
                 qPrintable(preview));
        QVERIFY2(preview.contains(QStringLiteral("2024-01-14")) == false, qPrintable(preview));
    }
    // The question comes only after a merge, says what the merge did, as
    // the command line does, and names the copy.
    QCOMPARE(questions.size(), merged ? 1 : 0);
    if (merged) {
        QVERIFY2(questions.front().contains(copyName), qPrintable(questions.front()));
        QVERIFY2(questions.front().startsWith(
                         QStringLiteral("2024 (%1): 0 new, 1 merged, 0 identical, 0 skipped\n"
                                        "Imported: 0 new and 1 merged days.\n\n")
                                 .arg(QDir::toNativeSeparators(
                                         DiaryFolder(window.state().dbFolder, nullptr)
                                                 .yearFilePath(2024)))),
                 qPrintable(questions.front()));
    }

    // The lines both hold once, then the copy's own.
    const QString expected = QStringLiteral("Own words\nWritten elsewhere");
    if (merged) {
        QVERIFY(readDiaryText(diary.path("db2024.txt"))
                        .contains(QString(expected).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
        QCOMPARE(window.textBox()->diaryText(), expected + QStringLiteral("\n\n"));
    } else {
        QCOMPARE(readBytes(diary.path("db2024.txt")), before);
    }
    const QStringList places = {copyName, QStringLiteral("Backup/") + copyName};
    for (const QString &place : places)
        QCOMPARE(QFile::exists(diary.path(place)), place == copyLeft);
    QCOMPARE(!notice->isHidden(), noteShown);
    window.close();
}

// A save here that finds the day changed on disk merges the words written
// there with its own: no conflict copy is left for the note to offer.
void TestConflictMergeWindow::aSaveMergesInsteadOfKeepingACopy()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    MainWindow window(diary.start, diary.clock);
    ConflictNotice *notice = noticeOf(window);
    QVERIFY(notice->isHidden());
    typeInto(window, QStringLiteral("Typed, "));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14, "", M15, "Written elsewhere", M16, ""})));
    ModalAnswerer answerer;
    QVERIFY(window.saveText());
    QCOMPARE(answerer.texts.size(), 0);
    QCOMPARE(QDir(diary.path(QString())).entryList({"db2024.txt.conflict-*"}), QStringList());
    QVERIFY(notice->isHidden());
    QVERIFY(readDiaryText(diary.path("db2024.txt"))
                    .contains(lines({M15, "Typed, Own words", "Written elsewhere", "", M16})));
    window.close();
}

// A copy of megabytes, most of its lines marker lines that open no day:
// read, planned and merged on another thread, while the window's own events
// go on (the answerer's timer among them).
void TestConflictMergeWindow::aLargeCopyMergesWhileTheWindowRuns()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    const int noDay = 200000;
    QString copy = M15 + QStringLiteral("\r\nWritten elsewhere\r\n");
    copy.reserve(noDay * 10);
    for (int i = 0; i < noDay; ++i)
        copy += QStringLiteral("|||| x\r\n");
    QVERIFY(writeDiaryText(diary.path(copyName), copy));
    MainWindow window(diary.start, diary.clock);
    ConflictNotice *notice = noticeOf(window);
    QVERIFY(notice && !notice->isHidden());

    int seenBusy = 0;
    bool clicked = false;
    QStringList questions;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *widget) {
        if (auto *dialog = qobject_cast<ImportDialog *>(widget)) {
            if (dialog->isBusy()) {
                ++seenBusy;
                return;
            }
            if (!clicked && dialog->importButton()->isEnabled()) {
                clicked = true;
                QTimer::singleShot(0, dialog->importButton(), &QPushButton::click);
            } else if (!clicked) {
                dialog->reject();
            }
        } else if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            questions << box->text();
            box->button(QMessageBox::No)->click();
        } else {
            widget->close();
        }
    };
    notice->findChild<QPushButton *>(QStringLiteral("conflictMerge"))->click();
    QVERIFY(clicked);
    QVERIFY(seenBusy > 0);
    QCOMPARE(questions.size(), 1);
    const QString merged = readDiaryText(diary.path("db2024.txt"));
    QVERIFY(merged.contains(QStringLiteral("Own words\r\nWritten elsewhere\r\n")));
    QCOMPARE(merged.count(QStringLiteral("\u00A6\u00A6\u00A6\u00A6 x\r\n")), noDay);
    window.close();
}

// In an encrypted diary its copies are encrypted: the note offers them,
// the merge reads them with the diary's passphrase and writes the year
// file encrypted, and the copy moved aside stays encrypted.
void TestConflictMergeWindow::mergesAnEncryptedDiarysCopy()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    QVERIFY(writeDiaryText(diary.path(copyName),
                           lines({M14, "", M15, "Own words", "Written elsewhere", M16, ""})));
    const Passphrase key(QStringView(u"merge passphrase"));
    QString error;
    QCOMPARE(convertDiary(QDir::currentPath(), nullptr, &key, &error), ConversionOutcome::Done);
    const QString sealedCopy = copyName + QStringLiteral(".gpg");
    QStringList questions;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *widget) {
        if (auto *dialog = qobject_cast<QInputDialog *>(widget)) {
            dialog->setTextValue(QStringLiteral("merge passphrase"));
            dialog->accept();
        } else if (auto *dialog = qobject_cast<ImportDialog *>(widget)) {
            // The preview is read on another thread, and the merge written.
            if (dialog->isBusy())
                return;
            if (dialog->importButton()->isEnabled())
                QTimer::singleShot(0, dialog->importButton(), &QPushButton::click);
            else
                dialog->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(widget)) {
            questions << box->text();
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->reject();
        }
    };
    MainWindow window(diary.start, diary.clock);
    ConflictNotice *notice = noticeOf(window);
    QVERIFY(notice);
    QCOMPARE(QFileInfo(notice->shownCopy()).fileName(), sealedCopy);
    notice->findChild<QPushButton *>(QStringLiteral("conflictMerge"))->click();
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.front().contains(sealedCopy), qPrintable(questions.front()));
    QString text;
    QVERIFY(readDiaryFile(nullptr, diary.path("db2024.txt.gpg"), &text, &error, &key));
    QVERIFY2(text.contains(QStringLiteral("Written elsewhere")), qPrintable(text));
    QVERIFY(QFile::exists(diary.path(QStringLiteral("Backup/") + sealedCopy)));
    QCOMPARE(diaryKindOf(QDir::currentPath()), DiaryKind::Encrypted);
    for (const QByteArray &bytes : filesUnder(QDir::currentPath()))
        QVERIFY(!bytes.contains(utf16WithBom(QStringLiteral("Written elsewhere")).mid(2)));
    window.close();
}

QTEST_MAIN(TestConflictMergeWindow)
#include "tst_conflict_merge_window.moc"
