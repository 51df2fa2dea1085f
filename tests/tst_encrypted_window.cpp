// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_template.h"
#include "diary_encryption.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "folder_claim.h"
#include "import_dialog.h"
#include "main_window.h"
#include "passphrase.h"
#include "spelling_highlighter.h"
#include "spelling_menu.h"
#include "test_dictionaries.h"
#include "test_files.h"
#include "unchecked_message.h"
#include "window_test_support.h"

#include <QDirIterator>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBlock>
#include <QPushButton>
#include <QTest>

// The window on an encrypted diary: another DB folder chosen, with or
// without a diary of its own, encrypted or not, asked for its passphrase;
// and the import dialog writing the diary's files encrypted.

namespace {

// The two passphrases differ so that reading a file back with one of them also shows which one it
// was encrypted with.
const QString alpha = QStringLiteral("alpha passphrase");
const QString beta = QStringLiteral("beta passphrase");


// Reads one file back with a passphrase, apart from any window, so a check sees what is on disk. A
// failure comes back as the error in angle brackets: a contains() on the result then fails, and a
// check that prints the text shows the reason.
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

// The tests take the current directory as the diary's folder once a DiaryFixture stands, and write
// its files through the fixture's path(). Functions ending in _data supply the rows for the test
// of the same name, which QtTest then runs once per row.
class TestEncryptedWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test function, so it is in force before a window is
    // made or a setting written.
    void initTestCase() { isolateSettings(); }
    void anotherFolderIsOpenedWithItsPassphrase_data();
    void anotherFolderIsOpenedWithItsPassphrase();
    void importWritesEncryptedFiles();
    void plantedFileDoesNotLockTheOwnerOut_data();
    void plantedFileDoesNotLockTheOwnerOut();
    void conversionsSayWhatTheyConverted();
    void encryptionEntriesFollowTheDiary();
    void changeAsksForTheCurrentPassphrase_data();
    void changeAsksForTheCurrentPassphrase();
    void noConversionWhileOpenElsewhere();
    void plainWindowSavesNothingOnceEncryptedElsewhere();
    void listsStayWithTheEncryptedDiary();
};

namespace {

// Answers the new passphrase's dialog with passphrase, question boxes with
// Yes, and keeps every message box's text.
void answerConversion(QWidget *modal, const QString &passphrase, QStringList *texts)
{
    if (modal->objectName() == QLatin1String("newPassphraseDialog")) {
        // The passphrase has to be typed twice, so both fields get the same text before Ok is
        // clicked.
        for (const char *name : {"newPassphrase", "newPassphraseAgain"})
            modal->findChild<QLineEdit *>(QLatin1String(name))->setText(passphrase);
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        *texts << box->text();
        // Yes is looked for first, so a question is agreed to, while a box without that button is
        // a notice and is closed with Ok.
        box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click()
                                      : box->button(QMessageBox::Ok)->click();
    }
}

} // namespace

void TestEncryptedWindow::anotherFolderIsOpenedWithItsPassphrase_data()
{
    QTest::addColumn<bool>("fromEncrypted");
    QTest::addColumn<bool>("toEncrypted");
    QTest::addColumn<bool>("cancel"); // the new folder's passphrase question
    // Cancel is combined only with an encrypted target: a plain folder asks for no passphrase, so
    // there would be nothing to cancel.
    QTest::newRow("plain to encrypted") << false << true << false;
    QTest::newRow("plain to encrypted, Cancel") << false << true << true;
    QTest::newRow("encrypted to encrypted") << true << true << false;
    QTest::newRow("encrypted to encrypted, Cancel") << true << true << true;
    QTest::newRow("encrypted to plain") << true << false << false;
}

void TestEncryptedWindow::anotherFolderIsOpenedWithItsPassphrase()
{
    // Words are typed but not saved in the old folder, then another folder is chosen. The rows
    // differ in where these words must end up: in the new folder's year file, or in the old one
    // when an encrypted diary is left for a plain one or the question is cancelled.
    QFETCH(bool, fromEncrypted);
    QFETCH(bool, toEncrypted);
    QFETCH(bool, cancel);
    DiaryFixture diary;
    const QString oldFolder = QDir::currentPath();
    const QString newFolder = diary.path("other");
    // The old folder has "old" on the 15th and the new one has nothing there but "theirs" on the
    // 14th. Typing "new " in front gives "new old", a text that neither folder holds beforehand,
    // so finding it shows where the typed words were saved.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    QVERIFY(QDir().mkpath(newFolder));
    QVERIFY(writeDiaryText(newFolder + "/db2024.txt", lines({M14, "theirs", M15, "", M16})));
    // The conversion runs only in rows that ask for it; otherwise the left side is already true
    // and the folder stays plain.
    QVERIFY(!fromEncrypted || encrypt(oldFolder, alpha));
    QVERIFY(!toEncrypted || encrypt(newFolder, beta));

    int asked = 0;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            // The question names the folder it is about. That tells the old diary's question at
            // start from the new folder's, so each gets its own passphrase and only the new
            // folder's is counted.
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
    // The answerer has to be set up before this line: an encrypted diary asks for its passphrase
    // while the window is being constructed, and the question waits for an answer.
    MainWindow window(diary.start, diary.clock);
    // Stands in for the folder dialog, so the menu entry goes straight on with the new folder.
    window.askForFolder = [&](QWidget *) { return newFolder; };
    typeInto(window, QStringLiteral("new "));
    // Taken after typing and before the change of folder. The typed words are in the window only,
    // so after Cancel both folders must still match these copies byte for byte.
    const QMap<QString, QByteArray> oldBefore = filesUnder(oldFolder);
    const QMap<QString, QByteArray> newBefore = filesUnder(newFolder);
    findAction(window, QStringLiteral("DB &Folder selection"))->trigger();

    // One question for an encrypted folder means the passphrase was accepted at the first try; a
    // plain folder must ask nothing.
    QCOMPARE(asked, toEncrypted ? 1 : 0);
    if (cancel) {
        // Cancel leaves everything as it was: the old folder stays open, the words still count as
        // unsaved, and no message is shown.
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
    // An empty marker means nothing is left unsaved, so the typed words must have been written to
    // one of the two folders. The checks below find out which.
    QCOMPARE(unsavedMarkerOf(window), QString());
    QCOMPARE(diaryKindOf(newFolder), toEncrypted ? DiaryKind::Encrypted : DiaryKind::Plain);
    QCOMPARE(diaryKindOf(oldFolder), fromEncrypted ? DiaryKind::Encrypted : DiaryKind::Plain);
    const QString newYear = newFolder + (toEncrypted ? "/db2024.txt.gpg" : "/db2024.txt");
    const QString newText = toEncrypted ? decryptedText(newYear, beta) : readDiaryText(newYear);
    QVERIFY2(newText.contains("theirs"), qPrintable(newText));
    if (fromEncrypted && !toEncrypted) {
        // Typed in the encrypted diary, saved there, never into the plain one.
        QVERIFY(decryptedText(oldFolder + "/db2024.txt.gpg", alpha).contains("new old"));
        // Searches the raw bytes of the plain folder's files. mid(2) drops the two bytes of the
        // byte order mark, which stands only at the start of a file and would keep the words from
        // matching further in.
        for (const QByteArray &bytes : filesUnder(newFolder))
            QVERIFY(!bytes.contains(utf16WithBom("new old").mid(2)));
        // windowTitle() returns the [*] placeholder as it was set; Qt replaces it only in the
        // title it displays.
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillory[*]"));
    } else {
        // The words typed go into the new folder's file, as in a plain diary.
        QVERIFY2(newText.contains("new old"), qPrintable(newText));
    }
    // From now on the new folder's passphrase (or none) is the one used.
    typeInto(window, QStringLiteral("later "));
    // A second save shows which key the window holds now: the file must open with beta, or as
    // plain text, and contain the new word. A key kept from the old folder would fail here.
    QVERIFY(window.saveText());
    const QString after = toEncrypted ? decryptedText(newYear, beta) : readDiaryText(newYear);
    QVERIFY2(after.contains("later"), qPrintable(after));
    QCOMPARE(diaryKindOf(newFolder), toEncrypted ? DiaryKind::Encrypted : DiaryKind::Plain);
}

void TestEncryptedWindow::importWritesEncryptedFiles()
{
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    // The 16th is left empty on purpose. The note's file name gives that date, so the import
    // counts it as one new day and no merged one, as the message checked below says.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    QVERIFY(encrypt(folder, alpha));
    const QString notes = diary.path("notes");
    QVERIFY(QDir().mkpath(notes));
    QVERIFY(writeBytes(notes + "/2024-01-16.md", "Walk by the river"));

    bool chosen = false;
    bool imported = false;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            dialog->setTextValue(alpha);
            dialog->accept();
        } else if (auto *dialog = qobject_cast<ImportDialog *>(modal)) {
            // The handler is called again for as long as the dialog is open, and takes one step at
            // a time: the first call chooses the notes folder, later calls wait until the dialog
            // is no longer busy, and then one of them clicks Import.
            if (!chosen) {
                dialog->choose(notes);
                chosen = true;
                return;
            }
            // The preview is read on another thread, and the import written.
            if (dialog->isBusy() || imported)
                return;
            // Records whether there was something to import. With the button disabled the dialog
            // is rejected, so the test ends with a failed check instead of waiting for ever; once
            // true, it also prevents a second click while the import is written.
            imported = dialog->importButton()->isEnabled();
            imported ? dialog->importButton()->click() : dialog->reject();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            box->reject();
        }
    };
    MainWindow window(diary.start, diary.clock);
    // The dialog is modal, so trigger() returns only after it has closed, and the checks below see
    // the finished import.
    findAction(window, QStringLiteral("I&mport…"))->trigger();
    QVERIFY2(imported, qPrintable(texts.join('\n')));
    // Only what was done is said.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().endsWith("Imported: 1 new and 0 merged days."), qPrintable(texts.first()));
    QCOMPARE(diaryKindOf(folder), DiaryKind::Encrypted);
    QVERIFY(decryptedText(folder + "/db2024.txt.gpg", alpha).contains("Walk by the river"));
    // The import leaves one backup of the year file. It has to be encrypted like the diary, open
    // with the same passphrase and hold the text from before the import.
    const QStringList backups = QDir(diary.path("Backup")).entryList(QDir::Files);
    QCOMPARE(backups.size(), 1);
    QVERIFY2(backups.first().endsWith(".bak.gpg"), qPrintable(backups.first()));
    QVERIFY(decryptedText(diary.path("Backup/") + backups.first(), alpha).contains("Own words"));
    window.close();
}

void TestEncryptedWindow::plantedFileDoesNotLockTheOwnerOut_data()
{
    // The name does more than place the file: the test picks from it how the planted bytes are
    // made, and takes the year in it for the day it tries to open. A row with a new name therefore
    // needs a branch there, or it gets the bytes of the last case.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // given for it
    QTest::newRow("encrypted with another passphrase")
            << "db9999.txt.gpg" << "damaged or was encrypted with another passphrase";
    QTest::newRow("damaged") << "db2022.txt.gpg" << "damaged";
    QTest::newRow("without an integrity check") << "db2023.txt.gpg" << "integrity check";
}

// A file of the diary that its passphrase does not open, put in the folder
// by someone else or damaged: the passphrase still opens the diary, the
// file is named with the reason, and neither opening its day nor saving
// changes it.
void TestEncryptedWindow::plantedFileDoesNotLockTheOwnerOut()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    const QString kiwi = QStringLiteral("kiwi-lock");
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "", M15, "Own words", M16, ""})));
    QVERIFY(encrypt(folder, kiwi));
    QByteArray planted;
    // Encrypts a second diary with another passphrase and takes the bytes of its year file: a
    // sound message that this diary's passphrase does not open.
    if (name == QLatin1String("db9999.txt.gpg")) {
        QVERIFY(writeDiaryText(diary.path("db9999.txt"),
                               lines({"|||| Friday 9999-01-01", "theirs"})));
        const QString other = diary.path("other");
        QVERIFY(QDir().mkpath(other));
        // The plain file is moved, not copied, so that no plain year file remains beside the
        // encrypted ones.
        QVERIFY(QFile::rename(diary.path("db9999.txt"), other + "/db9999.txt"));
        QVERIFY(encrypt(other, beta));
        planted = readBytes(other + "/db9999.txt.gpg");
    } else if (name == QLatin1String("db2022.txt.gpg")) {
        // The diary's own year file with its last nine bytes cut off: the passphrase is right, but
        // the message is incomplete.
        planted = readBytes(diary.path("db2024.txt.gpg"));
        planted.chop(9);
    } else {
        planted = messageWithoutIntegrityCheck();
    }
    QVERIFY(writeBytes(diary.path(name), planted));
    // Characters 2 to 5 of the name are the year: "db9999.txt.gpg" gives 9999, so the day is 1
    // January 9999.
    const QDate plantedDay(name.mid(2, 4).toInt(), 1, 1);

    int asked = 0;
    QStringList texts;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            // Asked again after the right passphrase: it is taken for a
            // wrong one; the test stops asking then.
            if (++asked > 2) {
                dialog->reject();
                return;
            }
            dialog->setTextValue(kiwi);
            dialog->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        }
    };
    MainWindow window(diary.start, diary.clock);
    // One question only: the file that does not open must not make the right passphrase count as a
    // wrong one.
    QCOMPARE(asked, 1);
    QVERIFY(window.confirmFolderUse());
    // By now exactly one message has been shown, and it names both the file and the reason given
    // in the row.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(QDir::toNativeSeparators(diary.path(name)))
                     && texts.first().contains(reason),
             qPrintable(texts.first()));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("Own words\n"));

    // Its day does not open; what is typed then goes to the day shown.
    chooseDate(window, plantedDay);
    // Choosing the day brings a second message, and the window stays on the 15th. That is why the
    // words typed next are looked for in front of "Own words" in db2024.txt.gpg.
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.last().contains(diary.path(name)), qPrintable(texts.last()));
    typeInto(window, QStringLiteral("more "));
    QVERIFY(window.saveText());
    QVERIFY(decryptedText(diary.path("db2024.txt.gpg"), kiwi).contains("more Own words"));
    // Compared once after saving and again after closing, since closing a window can write files
    // too.
    QCOMPARE(readBytes(diary.path(name)), planted);
    window.close();
    QCOMPARE(readBytes(diary.path(name)), planted);
}

// Encrypt, Change Passphrase and Decrypt from the window: each converts the
// conflict copies beside the year file and in the backup folder too, and
// says how many files of each kind it converted.
void TestEncryptedWindow::conversionsSayWhatTheyConverted()
{
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    // Three files with different words: the year file, a conflict copy beside it and one in the
    // backup folder, named in two different styles. They make up the "1 year file and 2 conflict
    // copies" of the message.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "Own words", M16})));
    QVERIFY(writeDiaryText(diary.path("db2024 (conflicted copy 2024-11-01).txt"),
                           lines({M15, "Their words", M16})));
    QVERIFY(QDir().mkpath(diary.path("Backup")));
    QVERIFY(writeDiaryText(diary.path("Backup/db2024.sync-conflict-20241101-101010-ABCDEFG.txt"),
                           lines({M15, "Merged words", M16})));
    QStringList texts;
    ModalAnswerer answerer;
    // The handler captures this variable by reference, so a later assignment changes what is typed
    // as the new passphrase. The input dialog for the current passphrase is answered with alpha
    // throughout.
    QString passphrase = alpha;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            dialog->setTextValue(alpha);
            dialog->accept();
            return;
        }
        answerConversion(modal, passphrase, &texts);
    };
    MainWindow window(diary.start, diary.clock);
    findAction(window, QStringLiteral("E&ncrypt Diary…"))->trigger();
    QCOMPARE(diaryKindOf(folder), DiaryKind::Encrypted);
    QVERIFY(texts.size() == 1);
    const QString converted =
            QStringLiteral("1 year file and 2 conflict copies converted in \"%1\".")
                    .arg(QDir::toNativeSeparators(folder));
    // takeFirst() also empties the list, so the comparison after the next conversion sees that
    // conversion's message alone.
    QCOMPARE(texts.takeFirst(), converted);
    for (const QByteArray &bytes : filesUnder(folder)) {
        for (const char *words : {"Own words", "Their words", "Merged words"})
            QVERIFY(!bytes.contains(utf16WithBom(QLatin1String(words)).mid(2)));
    }
    // From here the new passphrase dialog gets beta, while the current one asked for is still
    // alpha. The conflict copy is then read with beta, which shows that the change reaches the
    // copies and not just the year file.
    passphrase = beta;
    findAction(window, QStringLiteral("C&hange Passphrase…"))->trigger();
    QCOMPARE(texts, QStringList{converted});
    QVERIFY(decryptedText(diary.path("db2024 (conflicted copy 2024-11-01).txt.gpg"), beta)
                    .contains("Their words"));
    texts.clear();
    findAction(window, QStringLiteral("De&crypt Diary…"))->trigger();
    QCOMPARE(texts.size(), 2); // the question, then what was done
    QCOMPARE(texts.last(), converted);
    QCOMPARE(diaryKindOf(folder), DiaryKind::Plain);
    // After decryption the copy in the backup folder is back under its first name, with its words
    // intact.
    QVERIFY(readDiaryText(diary.path("Backup/db2024.sync-conflict-20241101-101010-ABCDEFG.txt"))
                    .contains("Merged words"));
    window.close();
}

namespace {

// Which of Encrypt Diary, Decrypt Diary and Change Passphrase can be chosen.
QString enabledEntries(const MainWindow &window)
{
    // Joins the names in a fixed order, so that one string comparison covers the state of the
    // three entries, for example "decryptDiary changePassphrase". An action that is not found
    // counts as disabled and shows up as a missing name.
    QStringList enabled;
    for (const char *name : {"encryptDiary", "decryptDiary", "changePassphrase"}) {
        const auto *action = window.findChild<QAction *>(QLatin1String(name));
        if (action && action->isEnabled())
            enabled << QLatin1String(name);
    }
    return enabled.join(QLatin1Char(' '));
}

} // namespace

// Each entry can be chosen only where it applies, also after a conversion
// and after a change of folder.
void TestEncryptedWindow::encryptionEntriesFollowTheDiary()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "Own words", M16})));
    const QString other = diary.path("other");
    QVERIFY(QDir().mkpath(other));
    QVERIFY(writeDiaryText(other + "/db2024.txt", lines({M15, "Theirs", M16})));
    QVERIFY(encrypt(other, beta));
    QStringList texts;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            // Both folders may ask during this test. The label names the folder, and only the
            // other one is opened with beta.
            dialog->setTextValue(dialog->labelText().contains(QDir::toNativeSeparators(other))
                                         ? beta
                                         : alpha);
            dialog->accept();
            return;
        }
        answerConversion(modal, alpha, &texts);
    };
    MainWindow window(diary.start, diary.clock);
    window.askForFolder = [&](QWidget *) { return other; };
    const QString plain = QStringLiteral("encryptDiary");
    const QString encrypted = QStringLiteral("decryptDiary changePassphrase");
    QCOMPARE(enabledEntries(window), plain);
    // The entries are compared directly after each trigger(), with no waiting in between, so the
    // window has to update them before the action returns.
    window.findChild<QAction *>("encryptDiary")->trigger();
    QCOMPARE(diaryKindOf(QDir::currentPath()), DiaryKind::Encrypted);
    QCOMPARE(enabledEntries(window), encrypted);
    window.findChild<QAction *>("decryptDiary")->trigger();
    QCOMPARE(diaryKindOf(QDir::currentPath()), DiaryKind::Plain);
    QCOMPARE(enabledEntries(window), plain);
    // The other folder was encrypted before the window existed. The entries must follow the kind
    // of diary found there, not just conversions made in this window.
    findAction(window, QStringLiteral("DB &Folder selection"))->trigger();
    QCOMPARE(window.state().dbFolder, other);
    QCOMPARE(enabledEntries(window), encrypted);
    window.close();
}

void TestEncryptedWindow::changeAsksForTheCurrentPassphrase_data()
{
    QTest::addColumn<QString>("current"); // typed as the current passphrase
    QTest::addColumn<bool>("changed");
    QTest::newRow("the right one") << alpha << true;
    QTest::newRow("a wrong one") << beta << false;
}

// Change Passphrase asks for the diary's passphrase first: a wrong one is
// said, no new one is asked for and nothing changes.
void TestEncryptedWindow::changeAsksForTheCurrentPassphrase()
{
    QFETCH(QString, current);
    QFETCH(bool, changed);
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "Own words", M16})));
    QVERIFY(encrypt(folder, alpha));
    QStringList asked;   // the passphrase questions, in order
    QString newLabel;    // the new passphrase's field's label
    QStringList texts;
    // The question at start and the one from Change Passphrase are both input dialogs. This flag
    // tells them apart, so the diary opens with alpha in either row and only the later question
    // gets the row's passphrase.
    bool started = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            asked << (started ? modal->objectName() : QStringLiteral("at start"));
            dialog->setTextValue(started ? current : alpha);
            dialog->accept();
            return;
        }
        if (modal->objectName() == QLatin1String("newPassphraseDialog")) {
            asked << modal->objectName();
            // The label is looked up through the form layout by the field it belongs to. If there
            // is none, the empty string makes the comparison below fail.
            auto *form = modal->findChild<QFormLayout *>();
            auto *label = qobject_cast<QLabel *>(
                    form->labelForField(modal->findChild<QLineEdit *>("newPassphrase")));
            newLabel = label ? label->text() : QString();
        }
        answerConversion(modal, beta, &texts);
    };
    MainWindow window(diary.start, diary.clock);
    started = true;
    // Taken once the window is open, so that whatever opening writes is not mistaken for a change
    // by the refused conversion.
    const QMap<QString, QByteArray> before = filesUnder(folder);
    window.findChild<QAction *>("changePassphrase")->trigger();
    if (changed) {
        // The order counts: first the question at start, then the current passphrase, and only
        // after that the new one.
        QCOMPARE(asked, QStringList({"at start", "currentPassphraseDialog", "newPassphraseDialog"}));
        QCOMPARE(newLabel, QStringLiteral("New passphrase:"));
        QVERIFY(decryptedText(diary.path("db2024.txt.gpg"), beta).contains("Own words"));
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains("converted"), qPrintable(texts.first()));
    } else {
        // The list ends with the current passphrase: after a wrong one the dialog for a new
        // passphrase must not appear, and the files stay the same byte for byte.
        QCOMPARE(asked, QStringList({"at start", "currentPassphraseDialog"}));
        QCOMPARE(filesUnder(folder), before);
        QCOMPARE(texts, QStringList{"That passphrase does not open the diary. Nothing was changed."});
    }
    window.close();
}

// Another Quillory has the diary open: the window converts nothing, says
// why, and asks for no passphrase.
void TestEncryptedWindow::noConversionWhileOpenElsewhere()
{
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "Own words", M16})));
    // Plays the other Quillory by claiming the folder in the default mark folder. It is made
    // before the window, so the window finds the claim, and destroyed after it, so the claim holds
    // for the whole test.
    FolderClaim other(FolderClaim::defaultMarkFolder());
    QVERIFY(other.claim(folder));
    QStringList texts;
    bool askedForPassphrase = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        // Stays true once it has been set, so the dialog is noticed even if other boxes follow it.
        askedForPassphrase = askedForPassphrase || modal->objectName() == "newPassphraseDialog";
        answerConversion(modal, alpha, &texts);
    };
    MainWindow window(diary.start, diary.clock);
    const QMap<QString, QByteArray> before = filesUnder(folder);
    findAction(window, QStringLiteral("E&ncrypt Diary…"))->trigger();
    QVERIFY(!askedForPassphrase);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains("is open in another Quillory")
                     && texts.first().contains(QDir::toNativeSeparators(folder)),
             qPrintable(texts.first()));
    QCOMPARE(filesUnder(folder), before);
    window.close();
}

// Another program encrypts the diary while a window shows it as plain: the
// window's save says why it writes nothing and keeps the typed words, and
// no plain file turns up beside the encrypted ones.
void TestEncryptedWindow::plainWindowSavesNothingOnceEncryptedElsewhere()
{
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "Own words", M16})));
    ModalAnswerer answerer;
    MainWindow window(diary.start, diary.clock);
    typeInto(window, QStringLiteral("Feigenbaum "));
    // Encrypts behind the window's back, after it has read the diary as plain and words were
    // typed. The copy of the files taken next is of the encrypted state, so a plain db2024.txt
    // written by the save would show as a difference.
    QVERIFY(encrypt(folder, alpha));
    const QMap<QString, QByteArray> before = filesUnder(folder);
    QVERIFY(!window.saveText());
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains("another program encrypted it"),
             qPrintable(answerer.texts.first()));
    // The refused save must not cost the typed words: they are still in the text box and still
    // marked as unsaved.
    QVERIFY(window.textBox()->toPlainText().contains("Feigenbaum"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QCOMPARE(filesUnder(folder), before);
    QCOMPARE(diaryKindOf(folder), DiaryKind::Encrypted);
    // The words are still unsaved here, so the window is ended with this call and not with close()
    // as in the other tests.
    window.endWithoutQuestion();
}

namespace {

// Collects the underlined words in the order of the text. Spans count from the start of their
// block, so each is cut from that block's own text. Without a highlighter the list is empty, just
// as when nothing is underlined, so callers compare with words that must be there.
QStringList underlinedWords(const QTextEdit *edit)
{
    const auto *highlighter = edit->findChild<SpellingHighlighter *>();
    QStringList words;
    for (QTextBlock block = edit->document()->begin(); highlighter && block.isValid();
         block = block.next()) {
        for (const WordSpan &span : highlighter->misspelledIn(block))
            words << block.text().mid(span.start, span.length);
    }
    return words;
}

// "Add to Dictionary" on the word that starts at index of the shown text.
bool addToDictionary(MainWindow &window, int index)
{
    QTextCursor cursor(window.textBox()->document());
    // One past the start lies inside the word: index 6 in "hello Geheimwort wrold" gives position
    // 7, between "G" and "e". The menu is made for the point at that cursor, so it concerns this
    // word and not the space before it.
    cursor.setPosition(index + 1);
    // The pointer owns the menu, so it is deleted on either return, after the action has run.
    const std::unique_ptr<QMenu> menu(window.findChild<SpellingMenu *>()->createContextMenu(
            window.textBox()->cursorRect(cursor).center()));
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Add to Dictionary")) {
            action->trigger();
            return true;
        }
    }
    return false;
}

QString storedTemplate()
{
    // Reads through a new QSettings object and not through the window, so it gives what is stored
    // for plain diaries, whatever template the open diary uses.
    return QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"))
            .value(QStringLiteral("dayTemplate"))
            .toString();
}

} // namespace

// While an encrypted diary is open, a word added to the dictionary and a
// changed day template go into its own encrypted files, not into the
// settings or the user's word list; they are there again once it is opened
// with its passphrase, and Decrypt Diary adds them to the user's.
void TestEncryptedWindow::listsStayWithTheEncryptedDiary()
{
    DiaryFixture diary;
    const QString folder = QDir::currentPath();
    QTemporaryDir dictionaries;
    QVERIFY(writeTestDictionaries(dictionaries.path()));
    qputenv("QUILLORY_DICTIONARY_PATH", QFile::encodeName(dictionaries.path()));
    {
        // The block ends the life of this object, whose destructor writes the settings out before
        // a window reads them. The template here differs from the secret one, so the text of a new
        // day shows which of the two was used.
        QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
        settings.setValue(QStringLiteral("spelling"), true);
        settings.setValue(QStringLiteral("spellingLanguages"), QStringList{"en_US"});
        settings.setValue(QStringLiteral("dayTemplate"), QStringLiteral("Plain plan:"));
    }
    const QString userWords = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/personal-words.txt");
    // The folder of the user's word list need not exist yet, and writing the file would fail
    // without it.
    QVERIFY(QDir().mkpath(QFileInfo(userWords).path()));
    QVERIFY(writeBytes(userWords, "Plainwort\n"));
    // Neither of the last two words is in the test dictionaries. One is added during the test; the
    // other has to stay underlined, which shows that the spelling check is still running.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "hello Geheimwort wrold", M16})));

    QStringList texts;
    QString templateText = QStringLiteral("Secret plan:");
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            dialog->setTextValue(alpha);
            dialog->accept();
        } else if (auto *dialog = qobject_cast<DayTemplateDialog *>(modal)) {
            dialog->findChild<QPlainTextEdit *>()->setPlainText(templateText);
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        } else {
            answerConversion(modal, alpha, &texts);
        }
    };
    {
        // This window is gone before the second one is made, so the second can know the word and
        // the template only from the files.
        MainWindow window(diary.start, diary.clock);
        window.show();
        // Underlining arrives while events are processed, hence the repeated comparison. The extra
        // parentheses keep the macro from splitting its arguments at the comma in the list.
        QTRY_COMPARE(underlinedWords(window.textBox()), (QStringList{"Geheimwort", "wrold"}));
        findAction(window, QStringLiteral("E&ncrypt Diary…"))->trigger();
        QCOMPARE(diaryKindOf(folder), DiaryKind::Encrypted);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains("stay as they are, for plain diaries"),
                 qPrintable(texts.first()));
        QVERIFY(addToDictionary(window, 6));
        QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
        findAction(window, QStringLiteral("Da&y Template…"))->trigger();
        // The 16th has no text, so opening it fills in the template, which now has to be the one
        // just set for the encrypted diary.
        chooseDate(window, QDate(2024, 1, 16));
        QCOMPARE(window.textBox()->toPlainText(), templateText);
        window.close();
    }
    // What plain diaries use is unchanged, to the byte in the word list; the new word and template
    // are found in the diary's own two encrypted files.
    QCOMPARE(readBytes(userWords), QByteArray("Plainwort\n"));
    QCOMPARE(storedTemplate(), QStringLiteral("Plain plan:"));
    QVERIFY(decryptedText(diary.path("personal-words.txt.gpg"), alpha).contains("Geheimwort"));
    QVERIFY(decryptedText(diary.path("day-templates.txt.gpg"), alpha).contains(templateText));

    {
        MainWindow window(diary.start, diary.clock);
        window.show();
        QVERIFY(window.confirmFolderUse());
        // Only "wrold" is left underlined, so the added word was read back from the encrypted list
        // after the passphrase was given.
        QTRY_COMPARE(underlinedWords(window.textBox()), QStringList{"wrold"});
        chooseDate(window, QDate(2024, 1, 16));
        QCOMPARE(window.textBox()->toPlainText(), templateText);
        // Leaves the 16th before decrypting, so that choosing it again afterwards opens it anew
        // with the template then in force.
        chooseDate(window, QDate(2024, 1, 15));
        // The list still holds the message of the first conversion, which would otherwise be
        // searched along with the new ones.
        texts.clear();
        findAction(window, QStringLiteral("De&crypt Diary…"))->trigger();
        QCOMPARE(diaryKindOf(folder), DiaryKind::Plain);
        QVERIFY2(texts.join('\n').contains("added to yours"), qPrintable(texts.join('\n')));
        // The settings' own template stays; the words are joined.
        chooseDate(window, QDate(2024, 1, 16));
        // The day shows the plain template again, so the secret one was only filled in for display
        // and not saved as the day's text.
        QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("Plain plan:"));
        window.close();
    }
    QVERIFY(!QFile::exists(diary.path("personal-words.txt.gpg")));
    QVERIFY(!QFile::exists(diary.path("day-templates.txt.gpg")));
    // Compared as exact bytes, so the order counts too: the added word comes before "Plainwort",
    // not after it.
    QCOMPARE(readBytes(userWords), QByteArray("Geheimwort\nPlainwort\n"));
    QCOMPARE(storedTemplate(), QStringLiteral("Plain plan:"));
    // The word list, the environment variable and the settings would outlast this test and reach a
    // later one, so they are removed.
    QFile::remove(userWords);
    qunsetenv("QUILLORY_DICTIONARY_PATH");
    clearSettings();
}

// Supplies main() with a QApplication, which widgets need. The .moc include after it belongs to
// the Q_OBJECT class, because that class is defined in a source file and not in a header.
QTEST_MAIN(TestEncryptedWindow)
#include "tst_encrypted_window.moc"
