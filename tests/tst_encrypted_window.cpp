// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_encryption.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "import_dialog.h"
#include "main_window.h"
#include "passphrase.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QDirIterator>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>

// The window on an encrypted diary: another DB folder chosen, with or
// without a diary of its own, encrypted or not, asked for its passphrase;
// and the import dialog writing the diary's files encrypted.

namespace {

const QString alpha = QStringLiteral("alpha passphrase");
const QString beta = QStringLiteral("beta passphrase");


QString decryptedText(const QString &path, const QString &passphrase)
{
    const Passphrase key{QStringView(passphrase)};
    QString text;
    QString error;
    if (!readDiaryFile(nullptr, path, &text, &error, &key))
        return QStringLiteral("<") + error + QStringLiteral(">");
    return text;
}

bool encrypt(const QString &folder, const QString &passphrase)
{
    const Passphrase key{QStringView(passphrase)};
    QString error;
    return convertDiary(folder, nullptr, &key, &error) == ConversionOutcome::Done;
}

} // namespace

class TestEncryptedWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    void anotherFolderIsOpenedWithItsPassphrase_data();
    void anotherFolderIsOpenedWithItsPassphrase();
    void importWritesEncryptedFiles();
};

void TestEncryptedWindow::anotherFolderIsOpenedWithItsPassphrase_data()
{
    QTest::addColumn<bool>("fromEncrypted");
    QTest::addColumn<bool>("toEncrypted");
    QTest::addColumn<bool>("cancel"); // the new folder's passphrase question
    QTest::newRow("plain to encrypted") << false << true << false;
    QTest::newRow("plain to encrypted, Cancel") << false << true << true;
    QTest::newRow("encrypted to encrypted") << true << true << false;
    QTest::newRow("encrypted to encrypted, Cancel") << true << true << true;
    QTest::newRow("encrypted to plain") << true << false << false;
}

void TestEncryptedWindow::anotherFolderIsOpenedWithItsPassphrase()
{
    QFETCH(bool, fromEncrypted);
    QFETCH(bool, toEncrypted);
    QFETCH(bool, cancel);
    DiaryFixture diary;
    const QString oldFolder = QDir::currentPath();
    const QString newFolder = diary.path("other");
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    QVERIFY(QDir().mkpath(newFolder));
    QVERIFY(writeDiaryText(newFolder + "/db2024.txt", lines({M14, "theirs", M15, "", M16})));
    QVERIFY(!fromEncrypted || encrypt(oldFolder, alpha));
    QVERIFY(!toEncrypted || encrypt(newFolder, beta));

    int asked = 0;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            const bool forNew = dialog->labelText().contains(QDir::toNativeSeparators(newFolder));
            asked += forNew ? 1 : 0;
            if (forNew && cancel) {
                dialog->reject();
                return;
            }
            dialog->setTextValue(forNew ? beta : alpha);
            dialog->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        }
    };
    MainWindow window(diary.start, diary.clock);
    window.askForFolder = [&](QWidget *) { return newFolder; };
    typeInto(window, QStringLiteral("new "));
    const QMap<QString, QByteArray> oldBefore = filesUnder(oldFolder);
    const QMap<QString, QByteArray> newBefore = filesUnder(newFolder);
    findAction(window, QStringLiteral("DB &Folder selection"))->trigger();

    QCOMPARE(asked, toEncrypted ? 1 : 0);
    if (cancel) {
        QCOMPARE(window.state().dbFolder, diary.start.dbFolder);
        QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
        QCOMPARE(filesUnder(oldFolder), oldBefore);
        QCOMPARE(filesUnder(newFolder), newBefore);
        QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
        // The folder shown keeps its passphrase: the words go where they belong.
        QVERIFY(window.saveText());
        QVERIFY(fromEncrypted ? decryptedText(oldFolder + "/db2024.txt.gpg", alpha).contains("new old")
                              : readDiaryText(oldFolder + "/db2024.txt").contains("new old"));
        return;
    }
    QCOMPARE(window.state().dbFolder, newFolder);
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(diaryKindOf(newFolder), toEncrypted ? DiaryKind::Encrypted : DiaryKind::Plain);
    QCOMPARE(diaryKindOf(oldFolder), fromEncrypted ? DiaryKind::Encrypted : DiaryKind::Plain);
    const QString newYear = newFolder + (toEncrypted ? "/db2024.txt.gpg" : "/db2024.txt");
    const QString newText = toEncrypted ? decryptedText(newYear, beta) : readDiaryText(newYear);
    QVERIFY2(newText.contains("theirs"), qPrintable(newText));
    if (fromEncrypted && !toEncrypted) {
        // Typed in the encrypted diary, saved there, never into the plain one.
        QVERIFY(decryptedText(oldFolder + "/db2024.txt.gpg", alpha).contains("new old"));
        for (const QByteArray &bytes : filesUnder(newFolder))
            QVERIFY(!bytes.contains(utf16WithBom("new old").mid(2)));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillory[*]"));
    } else {
        // The words typed go into the new folder's file, as in a plain diary.
        QVERIFY2(newText.contains("new old"), qPrintable(newText));
    }
    // From now on the new folder's passphrase (or none) is the one used.
    typeInto(window, QStringLiteral("later "));
    QVERIFY(window.saveText());
    const QString after = toEncrypted ? decryptedText(newYear, beta) : readDiaryText(newYear);
    QVERIFY2(after.contains("later"), qPrintable(after));
    QCOMPARE(diaryKindOf(newFolder), toEncrypted ? DiaryKind::Encrypted : DiaryKind::Plain);
}

void TestEncryptedWindow::importWritesEncryptedFiles()
{
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    QVERIFY(encrypt(folder, alpha));
    const QString notes = diary.path("notes");
    QVERIFY(QDir().mkpath(notes));
    QVERIFY(writeBytes(notes + "/2024-01-16.md", "Walk by the river"));

    bool imported = false;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            dialog->setTextValue(alpha);
            dialog->accept();
        } else if (auto *dialog = qobject_cast<ImportDialog *>(modal)) {
            dialog->choose(notes);
            imported = dialog->importButton()->isEnabled();
            imported ? dialog->importButton()->click() : dialog->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            box->reject();
        }
    };
    MainWindow window(diary.start, diary.clock);
    findAction(window, QStringLiteral("I&mport…"))->trigger();
    QVERIFY2(imported, qPrintable(texts.join('\n')));
    QVERIFY2(texts.isEmpty(), qPrintable(texts.join('\n')));
    QCOMPARE(diaryKindOf(folder), DiaryKind::Encrypted);
    QVERIFY(decryptedText(folder + "/db2024.txt.gpg", alpha).contains("Walk by the river"));
    const QStringList backups = QDir(diary.path("Backup")).entryList(QDir::Files);
    QCOMPARE(backups.size(), 1);
    QVERIFY2(backups.first().endsWith(".bak.gpg"), qPrintable(backups.first()));
    QVERIFY(decryptedText(diary.path("Backup/") + backups.first(), alpha).contains("Own words"));
    window.close();
}

QTEST_MAIN(TestEncryptedWindow)
#include "tst_encrypted_window.moc"
