// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_templates.h"
#include "diary_encryption.h"
#include "diary_folder.h"
#include "diary_lists.h"
#include "diary_transfer.h"
#include "diary_store.h"
#include "file_io.h"
#include "openpgp_codec.h"
#include "passphrase.h"
#include "test_files.h"
#include "year_text_cache.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

// An encrypted diary through the DiaryFolder seam, and the conversions
// between plain and encrypted files.
class TstEncryptedDiary : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order they are declared here, and a slot ending in _data
    // fills the rows for the test it is named after. The tests build their own temporary folders,
    // so none depends on what an earlier one left. A new test has to be declared in this list to
    // run at all.
    void holdsWhatAPlainDiaryHolds();
    void namesItsFiles();
    void wrongPassphraseReadsNothing();
    void convertsBothWays_data();
    void convertsBothWays();
    void countSaysEachKind_data();
    void countSaysEachKind();
    void syncToolsCopiesOfEncryptedFilesComeBack_data();
    void syncToolsCopiesOfEncryptedFilesComeBack();
    void refusesTwinsThatDiffer();
    void writesNothingOnceConvertedUnderIt_data();
    void writesNothingOnceConvertedUnderIt();
    void wrongPassphraseChangesNothing();
    void interruptedConversionStaysReadable_data();
    void interruptedConversionStaysReadable();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void listsGoWithTheDiary();
    void listsOfAStoppedConversion();
};

namespace {

// The marker word that writeSomeDays puts into the days of 2024 and the jumble. A stored file in
// which containsUnique finds it holds the diary's words in plain.
const QString unique = QStringLiteral("Zwiebelkuchenrezept");

// Gives "<unreadable>" instead of an empty array when the file can't be opened, so that a missing
// file is not taken for an empty one in a comparison.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failure comes back as the reason between angle brackets, so a failed QCOMPARE shows it.
// Callers also test for a leading '<' to learn that a key did not open the file. This works
// because the diary's text files begin with a UTF-16 byte order mark, not with that character.
QByteArray decrypted(const QString &path, const Passphrase &key)
{
    QByteArray content;
    QString reason;
    if (openpgp::decrypt(key, fileBytes(path), &content, &reason) != openpgp::Outcome::Done)
        return "<" + reason.toUtf8() + ">";
    return content;
}

// The same edits on a diary: a day saved twice, the jumble, a raw save.
void writeSomeDays(const DiaryFolder &folder)
{
    // QVERIFY2 returns from the function it stands in, here from this helper alone. A save that
    // fails is recorded against the running test, but the caller goes on with the days written so
    // far.
    QString error;
    QVERIFY2(folder.saveDay(QDate(2024, 1, 15), QString(), unique + QStringLiteral(" one"), &error),
             qPrintable(error));
    // The second save of the same day replaces the text of the first: a reader must find " two"
    // there. With the day in 2023 below, the folder ends up with two year files, db2023.txt and
    // db2024.txt.
    QVERIFY2(folder.saveDay(QDate(2024, 1, 15), QString(), unique + QStringLiteral(" two"), &error),
             qPrintable(error));
    QVERIFY2(folder.saveDay(QDate(2023, 12, 31), QStringLiteral("*"), QStringLiteral("Silvester"),
                            &error),
             qPrintable(error));
    const ViewFile jumble = folder.viewFileOf(ViewKind::Jumble, QDate(2024, 1, 1));
    QVERIFY2(folder.saveWholeFile(jumble, QStringLiteral("jumbled ") + unique, &error),
             qPrintable(error));
    // The time is fixed rather than taken from the clock, so that two diaries given these edits
    // one after the other have backups of the same name. holdsWhatAPlainDiaryHolds compares the
    // folders by file name and needs that.
    QVERIFY2(folder.createBackup(QDateTime(QDate(2024, 1, 15), QTime(10, 0)), &error),
             qPrintable(error));
}

// Looks for the marker in both encodings it could be stored in, UTF-8 and UTF-16. The UTF-16
// search is over raw bytes, and size() counts 16-bit units, hence the doubling: the 19 letters
// make 38 bytes.
bool containsUnique(const QByteArray &bytes)
{
    return bytes.contains(unique.toUtf8())
            || bytes.contains(QByteArray(reinterpret_cast<const char *>(unique.utf16()),
                                         unique.size() * 2));
}

// Names sorted within each folder, the DB folder's first and then those in Backup with their
// prefix, so two lists can be compared as they are. Hidden files are included, which lets a
// scratch file left behind show up. A Backup folder that does not exist adds nothing, and folders
// below it are not looked into.
QStringList allFiles(const QString &folder)
{
    QStringList files;
    QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << info.fileName();
    QDir backups(dir.filePath(QStringLiteral("Backup")));
    for (const QFileInfo &info : backups.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        files << QStringLiteral("Backup/") + info.fileName();
    return files;
}

} // namespace

// The same edits go through a plain and an encrypted folder, and the plain one then serves as the
// reference: its names, mapped by encryptedNameOf, and its bytes are what the encrypted one must
// hold.
void TstEncryptedDiary::holdsWhatAPlainDiaryHolds()
{
    QTemporaryDir plainDir;
    QTemporaryDir sealedDir;
    auto key = std::make_shared<const Passphrase>(QStringView(u"Frühling im Park"));
    const DiaryFolder plain(plainDir.path(), std::make_shared<YearTextCache>());
    // The key as last argument is what makes this folder an encrypted one; the one above has none.
    // Each gets a cache of its own, so no text read for one can be served to the other.
    const DiaryFolder sealed(sealedDir.path(), std::make_shared<YearTextCache>(), Clock(), key);
    writeSomeDays(plain);
    writeSomeDays(sealed);
    // Each file decrypts to the bytes of the plain diary's file.
    const QStringList plainFiles = allFiles(plainDir.path());
    // The order is kept as well as the names: db2023.txt, db2024.txt and jumble.txt sort the same
    // way with ".gpg" added, so the two lists can be compared without sorting again.
    QStringList expected;
    for (const QString &name : plainFiles)
        expected << encryptedNameOf(name);
    QCOMPARE(allFiles(sealedDir.path()), expected);
    for (const QString &name : plainFiles) {
        const QByteArray stored = fileBytes(sealedDir.filePath(encryptedNameOf(name)));
        QVERIFY2(!containsUnique(stored), qPrintable(name));
        QCOMPARE(decrypted(sealedDir.filePath(encryptedNameOf(name)), *key),
                 fileBytes(plainDir.filePath(name)));
    }
    // Read back through a fresh cache: the text is what was saved.
    const DiaryFolder reopened(sealedDir.path(), std::make_shared<YearTextCache>(), Clock(), key);
    QString text;
    QString error;
    QVERIFY2(reopened.loadDay(QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QCOMPARE(text.trimmed(), unique + QStringLiteral(" two"));
    QByteArray raw;
    qint64 size = 0;
    // readBytes asks this for room of a given number of bytes and fills it in. The pointer holds
    // only until raw is resized again, so the reader has to use the one from its latest call.
    const auto grow = [&raw](qint64 bytes) {
        raw.resize(bytes);
        return raw.data();
    };
    QVERIFY2(reopened.readBytes(reopened.jumblePath(), grow, &size, &error, nullptr),
             qPrintable(error));
    // The room asked for may be larger than what was read; size says how many bytes count.
    raw.truncate(size);
    QVERIFY(containsUnique(raw));
    // gpg reads what the diary wrote, when it is there.
    if (QStandardPaths::findExecutable(QStringLiteral("gpg")).isEmpty())
        return;
    // An empty home of its own keeps the user's keys and gpg configuration out of the test.
    QTemporaryDir home;
    QProcess gpg;
    gpg.start(QStringLiteral("gpg"),
              {QStringLiteral("--homedir"), home.path(), QStringLiteral("--batch"),
               QStringLiteral("--quiet"), QStringLiteral("--pinentry-mode"),
               QStringLiteral("loopback"), QStringLiteral("--passphrase-fd"), QStringLiteral("0"),
               QStringLiteral("-d"), sealedDir.filePath(QStringLiteral("db2024.txt.gpg"))});
    // File descriptor 0 is standard input, so the passphrase goes in here, ended by a line feed,
    // and the loopback mode keeps gpg from asking through a dialog. The diary's key was made from
    // UTF-16 text while gpg gets UTF-8 bytes; with the "ü" in it, gpg can open the file only if
    // Passphrase derives the same bytes.
    gpg.write(QStringLiteral("Frühling im Park\n").toUtf8());
    gpg.closeWriteChannel();
    QVERIFY(gpg.waitForFinished(60000));
    QCOMPARE(gpg.exitCode(), 0);
    QCOMPARE(gpg.readAllStandardOutput(), fileBytes(plainDir.filePath(QStringLiteral("db2024.txt"))));
}

void TstEncryptedDiary::namesItsFiles()
{
    QTemporaryDir dir;
    auto key = std::make_shared<const Passphrase>(QStringView(u"k"));
    // Two views of one directory, with a key and without. Each must see its own kind of file only,
    // so the files made through sealed below leave plain with no years and no word files.
    const DiaryFolder sealed(dir.path(), nullptr, Clock(), key);
    const DiaryFolder plain(dir.path(), nullptr);
    QVERIFY(sealed.yearFilePath(2024).endsWith(QLatin1String("/db2024.txt.gpg")));
    QVERIFY(sealed.jumblePath().endsWith(QLatin1String("/jumble.txt.gpg")));
    QVERIFY(plain.yearFilePath(2024).endsWith(QLatin1String("/db2024.txt")));
    // The second argument asks for encrypted names, and 0 means "not a year file". Each name is a
    // year file's under one setting alone: "db2024.txt.gpg" gives 2024 with true and 0 without it,
    // and "db2024.txt" gives 0 with true.
    QCOMPARE(yearOfFileName(u"db2024.txt.gpg", true), 2024);
    QCOMPARE(yearOfFileName(u"db2024.txt.gpg"), 0);
    QCOMPARE(yearOfFileName(u"db2024.txt", true), 0);
    QString error;
    QVERIFY(sealed.ensureYearFile(2022, &error));
    QVERIFY(sealed.ensureJumbleFile(&error));
    QCOMPARE(sealed.yearsInFolder(), QList<int>{2022});
    QCOMPARE(plain.yearsInFolder(), QList<int>{});
    // The year file of 2022 and the jumble, both made just above. The casts to size_t are there
    // because QCOMPARE wants the same type on both sides.
    QCOMPARE(sealed.wordFiles().size(), size_t(2));
    QCOMPARE(plain.wordFiles().size(), size_t(0));
    QVERIFY(sealed.holds(sealed.yearFilePath(2022)));
    QVERIFY(sealed.holds(sealed.yearFilePath(2022) + QStringLiteral(".conflict-20240101000000")));
    QCOMPARE(diaryKindOf(dir.path()), DiaryKind::Encrypted);
    // A new jumble is a real encrypted message with nothing in it. Had it not opened, decrypted
    // would give a reason in angle brackets, not an empty array.
    QCOMPARE(decrypted(sealed.jumblePath(), *key), QByteArray());
}

void TstEncryptedDiary::wrongPassphraseReadsNothing()
{
    QTemporaryDir dir;
    const DiaryFolder sealed(dir.path(), nullptr, Clock(),
                             std::make_shared<const Passphrase>(QStringView(u"right")));
    QString error;
    QVERIFY(sealed.saveDay(QDate(2024, 2, 2), QString(), unique, &error));
    const QByteArray before = fileBytes(sealed.yearFilePath(2024));
    // Opening the folder with the wrong passphrase reports nothing by itself; the error comes with
    // the first day loaded or saved.
    const DiaryFolder wrong(dir.path(), nullptr, Clock(),
                            std::make_shared<const Passphrase>(QStringView(u"wrong")));
    QString text;
    QVERIFY(!wrong.loadDay(QDate(2024, 2, 2), &text, &error));
    QVERIFY2(error.contains(QLatin1String("db2024.txt.gpg")), qPrintable(error));
    // A save must be refused too. If it went through, the year file would be written anew under
    // another passphrase, and the days it held would be gone.
    QVERIFY(!wrong.saveDay(QDate(2024, 2, 2), QString(), QStringLiteral("other"), &error));
    // Comparing the encrypted bytes is stricter than comparing the text: OpenPGP encryption uses
    // fresh random data, so even the same text written again would give other bytes.
    QCOMPARE(fileBytes(sealed.yearFilePath(2024)), before);
}

void TstEncryptedDiary::convertsBothWays_data()
{
    // Copies of db2024.txt (in the DB folder or its backup folder), and
    // recovery copies in their own folder, beside what writeSomeDays makes:
    // two year files, the jumble and a session backup.
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QStringList>("recoveryCopies");
    QTest::addColumn<QString>("summary");
    // What the rows have in common from writeSomeDays. Each summary goes on with the conflict
    // copies, if the row has some, and then the one session backup.
    const QString base = QStringLiteral("2 year files, the jumble, ");
    QTest::newRow("year files, jumble, backup")
            << QStringList() << QStringList()
            << QStringLiteral("2 year files, the jumble and 1 backup converted");
    QTest::newRow("this program's conflict copy")
            << QStringList{"db2024.txt.conflict-20240101000000"} << QStringList()
            << base + "1 conflict copy and 1 backup converted";
    QTest::newRow("Syncthing's copy")
            << QStringList{"db2024.sync-conflict-20241101-101010-ABCDEFG.txt"} << QStringList()
            << base + "1 conflict copy and 1 backup converted";
    QTest::newRow("Dropbox's copies")
            << QStringList{"db2024 (conflicted copy 2024-11-01).txt",
                           "db2024 (Anna's conflicted copy 2024-11-01).txt"}
            << QStringList() << base + "2 conflict copies and 1 backup converted";
    QTest::newRow("the jumble's copy")
            << QStringList{"jumble.sync-conflict-20241101-101010-ABCDEFG.txt"} << QStringList()
            << base + "1 conflict copy and 1 backup converted";
    // The name decides the kind, not the folder: these four lie in Backup and still count as
    // conflict copies, so the session's own file remains the 1 backup.
    QTest::newRow("copies a merge moved to Backup")
            << QStringList{"Backup/db2024 (conflicted copy 2024-11-01).txt",
                           "Backup/db2024 (conflicted copy 2024-11-01)-2.txt",
                           "Backup/db2024.sync-conflict-20241101-101010-ABCDEFG.txt",
                           "Backup/db2024.txt.conflict-20240101000000"}
            << QStringList() << base + "4 conflict copies and 1 backup converted";
    QTest::newRow("recovery copies, left behind and damaged")
            << QStringList()
            << QStringList{"0123456789abcdef-4242-1a.rec",
                           "damaged/0123456789abcdef-20240115100000000-4242-1b.rec"}
            << base + "1 backup and 2 recovery copies converted";
}

// Every file that holds the diary's words is converted, each way and with
// a new passphrase, and comes back as it was; the count names each kind.
void TstEncryptedDiary::convertsBothWays()
{
    QFETCH(QStringList, copies);
    QFETCH(QStringList, recoveryCopies);
    QFETCH(QString, summary);
    QTemporaryDir dir;
    QTemporaryDir recoveryDir;
    writeSomeDays(DiaryFolder(dir.path(), nullptr));
    // QFile::copy makes no folders. The rows with names under "Backup/" work because writeSomeDays
    // has already made a backup there.
    for (const QString &name : std::as_const(copies))
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("db2024.txt")), dir.filePath(name)));
    QStringList recoveryPaths;
    for (const QString &name : std::as_const(recoveryCopies)) {
        // Opening a file for writing does not make its folder, and one of the names lies in a
        // "damaged" subfolder.
        QVERIFY(QDir().mkpath(QFileInfo(recoveryDir.filePath(name)).path()));
        // Not a copy this program can read (a damaged one): its bytes as they are.
        QFile copy(recoveryDir.filePath(name));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(utf16WithBom(QStringLiteral("Quillory recovery copy 2\r\n") + unique));
        copy.close();
        recoveryPaths << copy.fileName();
    }
    const QStringList plainFiles = allFiles(dir.path());
    // Files of the diary are entered by their name relative to the folder, recovery copies by
    // their full path, so the two sorts of keys don't meet.
    QHash<QString, QByteArray> plainBytes;
    for (const QString &name : plainFiles)
        plainBytes.insert(name, fileBytes(dir.filePath(name)));
    for (const QString &path : std::as_const(recoveryPaths))
        plainBytes.insert(path, fileBytes(path));
    const Passphrase first(QStringView(u"first"));
    const Passphrase second(QStringView(u"second"));
    QString error;
    ConversionCount count;
    // The first key is what the diary is encrypted with now, the second what it shall be encrypted
    // with, and null stands for plain. So null and first encrypts here, first and second changes
    // the passphrase, and second and null decrypts at the end.
    QCOMPARE(convertDiary(dir.path(), nullptr, &first, &error, &count, recoveryPaths),
             ConversionOutcome::Done);
    QCOMPARE(count.summary(), summary);
    // Each file found before the conversion is counted once. In the row with two Dropbox copies
    // that is 2 year files, 1 jumble, 1 backup and 2 copies, 6 in all.
    QCOMPARE(count.total(), plainFiles.size() + recoveryPaths.size());
    QCOMPARE(diaryKindOf(dir.path()), DiaryKind::Encrypted);
    for (const QString &name : plainFiles)
        QCOMPARE(decrypted(dir.filePath(encryptedNameOf(name)), first), plainBytes.value(name));
    // A recovery copy is converted under the name it has, without ".gpg" added, so the path stays
    // the same through all three conversions and only its content tells which state it is in.
    for (const QString &path : std::as_const(recoveryPaths))
        QCOMPARE(decrypted(path, first), plainBytes.value(path));
    // Nothing of the words is left in plain, in either folder.
    for (const QString &folder : {dir.path(), recoveryDir.path()}) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QVERIFY2(!containsUnique(fileBytes(path)), qPrintable(path));
        }
    }
    // count still holds the numbers of the first run. The summary must come out the same, so
    // convertDiary has to start the count anew: added up, the 2 year files would be reported as 4.
    QCOMPARE(convertDiary(dir.path(), &first, &second, &error, &count, recoveryPaths),
             ConversionOutcome::Done);
    QCOMPARE(count.summary(), summary);
    for (const QString &name : plainFiles)
        QCOMPARE(decrypted(dir.filePath(encryptedNameOf(name)), second), plainBytes.value(name));
    for (const QString &path : std::as_const(recoveryPaths))
        QCOMPARE(decrypted(path, second), plainBytes.value(path));
    QCOMPARE(convertDiary(dir.path(), &second, nullptr, &error, &count, recoveryPaths),
             ConversionOutcome::Done);
    QCOMPARE(count.summary(), summary);
    // The full list of names is compared, hidden files included, so an encrypted file or a scratch
    // file left in the folder fails the test as well as a missing one.
    QCOMPARE(allFiles(dir.path()), plainFiles);
    for (const QString &name : plainFiles)
        QCOMPARE(fileBytes(dir.filePath(name)), plainBytes.value(name));
    for (const QString &path : std::as_const(recoveryPaths))
        QCOMPARE(fileBytes(path), plainBytes.value(path));
}

void TstEncryptedDiary::countSaysEachKind_data()
{
    // Year files, jumbles, conflict copies, backups, recovery copies.
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("summary");
    QTest::newRow("none") << QList<int>{0, 0, 0, 0, 0} << "nothing needed converting";
    // A count of 1 takes the singular and more the plural, while the jumble is named without a
    // number, since a diary has one. The last two parts are joined by "and" with no comma before
    // it.
    QTest::newRow("one of each")
            << QList<int>{1, 1, 1, 1, 1}
            << "1 year file, the jumble, 1 conflict copy, 1 backup and 1 recovery copy converted";
    // Kinds with a count of 0 are left out of the sentence altogether, here the jumble and the
    // recovery copies.
    QTest::newRow("some of each")
            << QList<int>{3, 0, 2, 4, 0}
            << "3 year files, 2 conflict copies and 4 backups converted";
    QTest::newRow("the jumble alone") << QList<int>{0, 1, 0, 0, 0} << "the jumble converted";
}

void TstEncryptedDiary::countSaysEachKind()
{
    QFETCH(QList<int>, counts);
    QFETCH(QString, summary);
    ConversionCount count;
    // The order has to match the one given in the data function. All five are plain numbers, so a
    // swap would not be caught by the compiler.
    count.yearFiles = counts.at(0);
    count.jumbles = counts.at(1);
    count.conflictCopies = counts.at(2);
    count.backups = counts.at(3);
    count.recoveryCopies = counts.at(4);
    QCOMPARE(count.summary(), summary);
}

void TstEncryptedDiary::syncToolsCopiesOfEncryptedFilesComeBack_data()
{
    QTest::addColumn<QString>("encrypted"); // as a sync tool names its copy of a .gpg file
    QTest::addColumn<QString>("plain");     // as it names its copy of the plain file
    // The tools put their mark before the last suffix. For "db2024.txt.gpg" that is between ".txt"
    // and ".gpg", for "db2024.txt" before ".txt". Decrypting therefore has to move the mark as
    // well as drop ".gpg".
    QTest::newRow("Syncthing") << "db2024.txt.sync-conflict-20241101-101010-ABCDEFG.gpg"
                               << "db2024.sync-conflict-20241101-101010-ABCDEFG.txt";
    QTest::newRow("Dropbox") << "db2024.txt (Anna's conflicted copy 2024-11-01).gpg"
                             << "db2024 (Anna's conflicted copy 2024-11-01).txt";
    QTest::newRow("the jumble's") << "jumble.txt (conflicted copy 2024-11-01).gpg"
                                  << "jumble (conflicted copy 2024-11-01).txt";
    QTest::newRow("moved to Backup") << "Backup/db2024.txt (conflicted copy 2024-11-01)-2.gpg"
                                     << "Backup/db2024 (conflicted copy 2024-11-01)-2.txt";
}

// A sync tool that copies an encrypted year file names the copy after the
// ".gpg" file; it is decrypted with the diary, under the name the tool gives
// a plain file's copy, and no encrypted file is left.
void TstEncryptedDiary::syncToolsCopiesOfEncryptedFilesComeBack()
{
    QFETCH(QString, encrypted);
    QFETCH(QString, plain);
    QTemporaryDir dir;
    const Passphrase key(QStringView(u"k"));
    writeSomeDays(DiaryFolder(dir.path(), nullptr));
    QString error;
    QCOMPARE(convertDiary(dir.path(), nullptr, &key, &error), ConversionOutcome::Done);
    // The copy has to be made after the encryption, from the real encrypted file, so that it opens
    // with the same key when the diary is decrypted.
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("db2024.txt.gpg")), dir.filePath(encrypted)));
    ConversionCount count;
    QCOMPARE(convertDiary(dir.path(), &key, nullptr, &error, &count), ConversionOutcome::Done);
    // The copy is recognised as a conflict copy under its encrypted name too, in the row where it
    // lies in Backup as well as beside the year file.
    QCOMPARE(count.conflictCopies, 1);
    QCOMPARE(fileBytes(dir.filePath(plain)), fileBytes(dir.filePath(QStringLiteral("db2024.txt"))));
    for (const QString &name : allFiles(dir.path()))
        QVERIFY2(!name.contains(QLatin1String(".gpg")), qPrintable(name));
}

void TstEncryptedDiary::writesNothingOnceConvertedUnderIt_data()
{
    QTest::addColumn<bool>("openedEncrypted");
    QTest::addColumn<QString>("operation");
    // Two directions times four operations make eight rows. The flag says how the diary was
    // opened, so true goes with "decrypted under it".
    for (const bool encrypted : {false, true}) {
        for (const char *operation : {"save a day", "save the jumble", "load a new year",
                                      "make a backup"})
            QTest::addRow("%s, %s", encrypted ? "decrypted under it" : "encrypted under it",
                          operation)
                    << encrypted << QString::fromLatin1(operation);
    }
}

// A diary opened as one kind and converted by another program meanwhile:
// whatever would write says why and writes nothing, so that no plain file
// turns up beside encrypted ones (nor the reverse).
void TstEncryptedDiary::writesNothingOnceConvertedUnderIt()
{
    QFETCH(bool, openedEncrypted);
    QFETCH(QString, operation);
    QTemporaryDir dir;
    auto key = std::make_shared<const Passphrase>(QStringView(u"k"));
    writeSomeDays(DiaryFolder(dir.path(), nullptr, Clock(), openedEncrypted ? key : nullptr));
    const DiaryFolder opened(dir.path(), std::make_shared<YearTextCache>(), Clock(),
                             openedEncrypted ? key : nullptr);
    QString text;
    QString error;
    // Loaded before the conversion, to show that the folder opens properly and to have it in use,
    // with a cache that has served this year, when its files change underneath.
    QVERIFY2(opened.loadDay(QDate(2024, 1, 15), &text, &error), qPrintable(error));
    // Stands for the other program. It works on the directory alone, without the opened folder
    // being told, and its two keys are the reverse of how the diary was opened.
    QCOMPARE(convertDiary(dir.path(), openedEncrypted ? key.get() : nullptr,
                          openedEncrypted ? nullptr : key.get(), &error),
             ConversionOutcome::Done);
    // Taken after the conversion, since the operation below must leave the converted files exactly
    // as they are.
    const QMap<QString, QByteArray> before = filesUnder(dir.path());
    error.clear();
    bool done = true;
    if (operation == QLatin1String("save a day"))
        done = opened.saveDay(QDate(2024, 1, 15), QString(), QStringLiteral("typed"), &error);
    else if (operation == QLatin1String("save the jumble"))
        done = opened.saveWholeFile(opened.viewFileOf(ViewKind::Jumble, QDate(2024, 1, 1)),
                                    QStringLiteral("typed"), &error);
    else if (operation == QLatin1String("load a new year"))
        done = opened.loadDay(QDate(2025, 3, 1), &text, &error);
    else
        done = opened.createBackup(QDateTime(QDate(2024, 1, 16), QTime(9, 0)), &error);
    QVERIFY(!done);
    QVERIFY2(error.contains(openedEncrypted ? QLatin1String("another program decrypted it")
                                            : QLatin1String("another program encrypted it"))
                     && error.contains(QDir::toNativeSeparators(dir.path())),
             qPrintable(error));
    QCOMPARE(filesUnder(dir.path()), before);
    QCOMPARE(diaryKindOf(dir.path()), openedEncrypted ? DiaryKind::Plain : DiaryKind::Encrypted);
}

void TstEncryptedDiary::refusesTwinsThatDiffer()
{
    QTemporaryDir dir;
    const Passphrase key(QStringView(u"k"));
    writeSomeDays(DiaryFolder(dir.path(), nullptr));
    QString error;
    QCOMPARE(convertDiary(dir.path(), nullptr, &key, &error), ConversionOutcome::Done);
    // A plain file with other words turns up beside the encrypted one
    // (a diary's window writes none there now: it is copied in).
    QTemporaryDir other;
    // The other diary starts from the same days and then gets one more in March 2024. Its
    // db2024.txt therefore differs from the encrypted one's text, and that is the pair the
    // conversion has to stop at.
    writeSomeDays(DiaryFolder(other.path(), nullptr));
    QVERIFY(DiaryFolder(other.path(), nullptr)
                    .saveDay(QDate(2024, 3, 3), QString(), QStringLiteral("other"), &error));
    // QFile::copy never overwrites. It succeeds here because the conversion left no files under
    // the plain names, and the Backup folder is there already.
    for (const QString &name : allFiles(other.path()))
        QVERIFY(QFile::copy(other.filePath(name), dir.filePath(name)));
    QStringList names;
    QCOMPARE(diaryKindOf(dir.path(), &names), DiaryKind::Mixed);
    QVERIFY(names.join(u' ').contains(QLatin1String("db2024.txt.gpg")));
    const QByteArray sealedBefore = fileBytes(dir.filePath(QStringLiteral("db2024.txt.gpg")));
    // Decrypting would have to put the text of db2024.txt.gpg under the name db2024.txt, where
    // other words are. Neither text may be dropped for the other, so the conversion fails and
    // names both files.
    QCOMPARE(convertDiary(dir.path(), &key, nullptr, &error), ConversionOutcome::Failed);
    // The closing quote matters: without it, "db2024.txt" would be found inside "db2024.txt.gpg",
    // and the check would pass with the plain file not named.
    QVERIFY2(error.contains(QLatin1String("db2024.txt\"")) && error.contains(QLatin1String("db2024.txt.gpg")),
             qPrintable(error));
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("db2024.txt.gpg"))), sealedBefore);
}

void TstEncryptedDiary::wrongPassphraseChangesNothing()
{
    QTemporaryDir dir;
    const Passphrase key(QStringView(u"k"));
    // Differs from the right passphrase in case alone, so a comparison that ignored case would be
    // found out.
    const Passphrase wrong(QStringView(u"K"));
    const Passphrase third(QStringView(u"third"));
    writeSomeDays(DiaryFolder(dir.path(), nullptr));
    QString error;
    QCOMPARE(convertDiary(dir.path(), nullptr, &key, &error), ConversionOutcome::Done);
    const QStringList files = allFiles(dir.path());
    QHash<QString, QByteArray> before;
    for (const QString &name : files)
        before.insert(name, fileBytes(dir.filePath(name)));
    QCOMPARE(convertDiary(dir.path(), &wrong, nullptr, &error), ConversionOutcome::WrongPassphrase);
    QCOMPARE(convertDiary(dir.path(), &wrong, &third, &error), ConversionOutcome::WrongPassphrase);
    // Encrypting a folder that is already encrypted: the old key is null, but the new one is still
    // tried on the files that are there. A key that does not open them is a wrong passphrase, not
    // a conversion with nothing to do.
    QCOMPARE(convertDiary(dir.path(), nullptr, &wrong, &error), ConversionOutcome::WrongPassphrase);
    QCOMPARE(allFiles(dir.path()), files);
    for (const QString &name : files)
        QCOMPARE(fileBytes(dir.filePath(name)), before.value(name));
}

void TstEncryptedDiary::interruptedConversionStaysReadable_data()
{
    QTest::addColumn<QString>("operation");
    // These words are also handed to the converter program as its first argument, so they have to
    // be ones it understands.
    QTest::newRow("encrypt") << "encrypt";
    QTest::newRow("change") << "change";
    QTest::newRow("decrypt") << "decrypt";
}

// The converter is killed before each of its file steps in turn; each time
// every file must open (old or new) with its words, and a second run must
// complete the conversion.
void TstEncryptedDiary::interruptedConversionStaysReadable()
{
    QFETCH(QString, operation);
    // The converter gets no passphrase among its arguments, so these two have to agree with the
    // ones it uses itself.
    const Passphrase oldKey(QByteArrayView("old passphrase"));
    const Passphrase newKey(QByteArrayView("new passphrase"));
    // The two ends of each operation, null being plain: encrypt goes from null to oldKey, change
    // from oldKey to newKey, decrypt from oldKey to null. oldKey is thus the target when
    // encrypting and the start otherwise.
    const Passphrase *before = operation == QLatin1String("encrypt") ? nullptr : &oldKey;
    const Passphrase *after = operation == QLatin1String("decrypt") ? nullptr
            : operation == QLatin1String("change")                ? &newKey
                                                                  : &oldKey;
    // The plain diary each round starts from, and the reference its files are compared with. It is
    // never converted itself.
    QTemporaryDir model;
    writeSomeDays(DiaryFolder(model.path(), nullptr));
    // Every kind of file a conversion takes: sync tools' copies beside the
    // year file and moved into the backup folder, and a recovery copy.
    for (const char *name : {"db2024 (conflicted copy 2024-11-01).txt",
                             "Backup/db2024.sync-conflict-20241101-101010-ABCDEFG.txt"})
        QVERIFY(QFile::copy(model.filePath(QStringLiteral("db2024.txt")),
                            model.filePath(QLatin1String(name))));
    const QStringList plainFiles = allFiles(model.path());
    const QByteArray recoveryBytes =
            utf16WithBom(QStringLiteral("Quillory recovery copy 2\r\n") + unique);
    // Each round has fresh folders and stops the converter one step later than the round before.
    // The loop has no upper bound of its own: it ends when a run gets through to exit status 0.
    for (int crashStep = 1;; ++crashStep) {
        QTemporaryDir dir;
        for (const QString &name : plainFiles) {
            QDir().mkpath(QFileInfo(dir.filePath(name)).path());
            QVERIFY(QFile::copy(model.filePath(name), dir.filePath(name)));
        }
        QTemporaryDir recoveryDir;
        const QString recoveryCopy =
                recoveryDir.filePath(QStringLiteral("0123456789abcdef-1-a.rec"));
        QVERIFY(writeBytes(recoveryCopy, recoveryBytes));
        QString error;
        // Changing and decrypting need an encrypted diary to start from. This is done in the
        // test's own process, so its file steps don't count towards the converter's crashStep.
        if (before)
            QCOMPARE(convertDiary(dir.path(), nullptr, before, &error, nullptr, {recoveryCopy}),
                     ConversionOutcome::Done);
        QProcess converter;
        converter.start(QStringLiteral(CRASH_CONVERTER_PATH),
                        {operation, dir.path(), QString::number(crashStep), recoveryCopy});
        QVERIFY(converter.waitForFinished(60000));
        const int status = converter.exitCode();
        // Any other status is a real failure, shown with what the converter wrote to standard
        // error. Of the two allowed, 0 ends the loop below and 77 leads on to the next step.
        QVERIFY2(status == 0 || status == 77, converter.readAllStandardError().constData());
        // Every file readable, as the one or the other.
        const auto readable = [&](const QString &plainPath, const QString &sealedPath) {
            // The plain file is taken if it is there and is not an encrypted message; otherwise
            // the encrypted one is tried with the old key and then the new, since a stopped change
            // leaves files under either. The look at the content is needed for the recovery copy,
            // which is passed with the same path twice.
            if (QFileInfo::exists(plainPath) && !openpgp::looksEncrypted(fileBytes(plainPath)))
                return fileBytes(plainPath);
            QByteArray content = decrypted(sealedPath, oldKey);
            return content.startsWith('<') ? decrypted(sealedPath, newKey) : content;
        };
        for (const QString &name : plainFiles) {
            QVERIFY2(readable(dir.filePath(name), dir.filePath(encryptedNameOf(name)))
                             == fileBytes(model.filePath(name)),
                     qPrintable(QStringLiteral("step %1: %2").arg(crashStep).arg(name)));
        }
        QVERIFY2(readable(recoveryCopy, recoveryCopy) == recoveryBytes,
                 qPrintable(QStringLiteral("step %1: the recovery copy").arg(crashStep)));
        // The second run gets the same two keys as the stopped one, whatever mixture of converted
        // and unconverted files it finds, and must bring all of them to the end state.
        QCOMPARE(convertDiary(dir.path(), before, after, &error, nullptr, {recoveryCopy}),
                 ConversionOutcome::Done);
        for (const QString &name : plainFiles) {
            const QByteArray content = after ? decrypted(dir.filePath(encryptedNameOf(name)), *after)
                                             : fileBytes(dir.filePath(name));
            QCOMPARE(content, fileBytes(model.filePath(name)));
        }
        QCOMPARE(after ? decrypted(recoveryCopy, *after) : fileBytes(recoveryCopy), recoveryBytes);
        QCOMPARE(diaryKindOf(dir.path()), after ? DiaryKind::Encrypted : DiaryKind::Plain);
        if (status == 0) {
            // Guards the test itself: a converter that ignored crashStep would finish in the first
            // round, and the loop would end without a single interruption having been tried.
            QVERIFY(crashStep > 5);
            break;
        }
    }
}

void TstEncryptedDiary::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    QTest::newRow("a step fails") << EIO << int(fileio::FaultMode::Once);
    QTest::newRow("the disk is full from a step on") << ENOSPC << int(fileio::FaultMode::Persistent);
    QTest::newRow("a step fails after it took effect") << EIO << int(fileio::FaultMode::FailAfter);
    // There is no error number here, as the write does not fail: it takes fewer bytes than it was
    // given, and the save has to write the rest.
    QTest::newRow("a write is short") << 0 << int(fileio::FaultMode::ShortWrite);
}

// The encrypted message goes to the scratch file as it is made, in many
// writes for a big year file. A save that fails at any of its file steps,
// a write in the middle of the message included, leaves the old file whole
// and readable, no scratch file, and nothing plain; one that succeeds
// leaves the new file whole.
void TstEncryptedDiary::failedSaveKeepsTheOldFile()
{
    QFETCH(int, error);
    QFETCH(int, mode);
    const Passphrase key(QStringView(u"Sommerregen"));
    const QString line = QStringLiteral("Mittags am See, das Boot im Schilf. ") + unique;
    // Big enough to need many writes: a line has 36 characters and the 19 of the marker, 57 with
    // CR LF, so 6000 of them come to about 342,000 characters, or some 684,000 bytes in UTF-16.
    // The check for more than 200,000 bytes below makes sure of it.
    const QString bigDay = QStringList(6000, line).join(QStringLiteral("\r\n"));
    const QDate edited(2024, 1, 15);
    QTemporaryDir model;
    QString message;
    QVERIFY2(saveDay(nullptr, model.path(), QDate(2024, 1, 14), QString(), bigDay, &message,
                     nullptr, &key),
             qPrintable(message));
    const QString modelFile = model.filePath(QStringLiteral("db2024.txt.gpg"));
    // The encrypted file before the edit is the start of each round. The decrypted texts before
    // and after the edit are the only two results a round may have; they are compared decrypted
    // because each encryption gives other bytes.
    const QByteArray before = fileBytes(modelFile);
    const QByteArray oldContent = decrypted(modelFile, key);
    QVERIFY(oldContent.size() > 200000);
    QVERIFY2(saveDay(nullptr, model.path(), edited, QString(), QStringLiteral("new"), &message,
                     nullptr, &key),
             qPrintable(message));
    const QByteArray newContent = decrypted(modelFile, key);
    QVERIFY(newContent.size() > oldContent.size());

    fileio::FaultPlan faults;
    int failedWrites = 0;
    // The limit keeps the test from running on if each step went on failing; reaching it ends in
    // the QFAIL below.
    for (int step = 1; step < 200; ++step) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("db2024.txt.gpg"));
        QFile copy(file);
        // Written through QFile, before the fault is planned, so that setting up the folder uses
        // up none of the counted steps.
        QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(before) == before.size());
        copy.close();

        faults.inject(step, error, fileio::FaultMode(mode));
        message.clear();
        const bool done = saveDay(nullptr, dir.path(), edited, QString(), QStringLiteral("new"),
                                  &message, nullptr, &key);
        // Read before the plan is reset. If fewer steps were taken than step, the fault was never
        // met and this save ran undisturbed.
        const bool faultHit = faults.stepsTaken() >= step;
        faults.reset();

        const QString where = QStringLiteral("fault at step %1: %2").arg(step).arg(message);
        const QByteArray now = decrypted(file, key);
        QVERIFY2(now == oldContent || now == newContent, qPrintable(where));
        // The answer must agree with what is on the disk, also when a step reports failure
        // although it took effect: a save that says it failed must have left the old text, and one
        // that says it succeeded the new.
        QVERIFY2(done == (now == newContent), qPrintable(where));
        QVERIFY2(done == message.isEmpty(), qPrintable(where));
        if (!done) {
            QVERIFY2(message.contains(QDir::toNativeSeparators(file)), qPrintable(where));
            // Counts the rounds in which a write was what failed, told by how the message begins.
            // A change of that wording would leave the count at 0 and fail the check at the end.
            if (message.startsWith(QLatin1String("Could not write")))
                ++failedWrites;
        }
        const QStringList left = allFiles(dir.path());
        QVERIFY2(left == QStringList{QStringLiteral("db2024.txt.gpg")}, qPrintable(left.join(u' ')));
        QVERIFY(!containsUnique(fileBytes(file)));
        // The step lies beyond the last one a save takes, so all of them have been failed in turn
        // and the test is complete.
        if (!faultHit) {
            QVERIFY(done);
            // The message took several writes, and each of them was failed
            // in its turn (a short write is only written on).
            if (mode != int(fileio::FaultMode::ShortWrite))
                QVERIFY2(failedWrites >= 4, qPrintable(QString::number(failedWrites)));
            return;
        }
    }
    QFAIL("the save never finished");
}

namespace {

// The user's lists of plain diaries, in a folder of the test's.
struct UserLists
{
    // The order of the members matters. The settings and the words path are built from dir, so it
    // has to come first, and being destroyed last it removes the folder after the settings are
    // done with their file. lists points at settings, so the two have to stay together.
    QTemporaryDir dir;
    QSettings settings{dir.filePath(QStringLiteral("Quillory.conf")), QSettings::IniFormat};
    // The "data" folder is not made here. A test that writes the words file has to make it first.
    PlainLists lists{&settings, dir.filePath(QStringLiteral("data/personal-words.txt"))};
};

} // namespace

// Encrypt Diary takes the user's day templates and words along into the
// diary's encrypted files and leaves the plain ones as they were; the
// diary's own then change with it, a new passphrase encrypts them anew, and
// Decrypt Diary adds them to the user's: every word, and each template the
// settings hold none of.
void TstEncryptedDiary::listsGoWithTheDiary()
{
    QTemporaryDir dir;
    UserLists user;
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), lines({M15, "Own words", M16})));
    DayTemplates mine;
    // An equals sign, a backslash and both kinds of line end are what a settings file or a text
    // file could change on the way. The text must come back exactly like this from the encrypted
    // file and, at the end, from the settings.
    mine.everyDay = QStringLiteral("Mood: = \\ fine\nSlept:\r\nAte:");
    // The days count from Monday as 0, so 2 is Wednesday and 4, used further down, is Friday.
    mine.weekdays[2] = QStringLiteral("Wednesday plan");
    QVERIFY(mine.write(&user.settings));
    QVERIFY(QDir().mkpath(user.dir.filePath("data")));
    QVERIFY(writeBytes(user.lists.wordsPath, "Apfelstrudel\n"));
    const QByteArray settingsBefore = fileBytes(user.settings.fileName());

    const auto first = std::make_shared<const Passphrase>(QStringView(u"first one"));
    const auto second = std::make_shared<const Passphrase>(QStringView(u"second one"));
    QString error;
    ConversionCount count;
    QCOMPARE(convertDiary(dir.path(), nullptr, first.get(), &error, &count, {}, &user.lists),
             ConversionOutcome::Done);
    QVERIFY2(count.lists.contains("stay as they are, for plain diaries"), qPrintable(count.lists));
    // The lists were encrypted as well but have a text of their own in count.lists; the summary
    // counts the one year file alone.
    QCOMPARE(count.summary(), QStringLiteral("1 year file converted"));
    QCOMPARE(fileBytes(user.lists.wordsPath), QByteArray("Apfelstrudel\n"));
    QCOMPARE(fileBytes(user.settings.fileName()), settingsBefore);
    QCOMPARE(diaryKindOf(dir.path()), DiaryKind::Encrypted);
    // The diary's own files, as its year files are: UTF-16 after a mark, CR LF.
    const QString words = dir.filePath(QString(personalWordsFileName));
    const QString templates = dir.filePath(QString(dayTemplatesFileName));
    QCOMPARE(decrypted(words, *first), utf16WithBom("Apfelstrudel\r\n"));
    QVERIFY(!fileBytes(templates).contains("Wednesday"));
    QVERIFY(isFileOfDiary(dir.path(), words) && isFileOfDiary(dir.path(), templates));
    QVERIFY(diaryFilesIn(dir.path()).contains(QString(dayTemplatesFileName)));
    QVERIFY(diaryFilesIn(dir.path()).contains(QString(personalWordsFileName)));

    DiaryFolder folder(dir.path(), nullptr, Clock(), first);
    DayTemplates kept;
    QVERIFY2(folder.readDayTemplates(&kept, &error), qPrintable(error));
    QCOMPARE(kept.everyDay, mine.everyDay);
    QCOMPARE(kept.weekdays[2], mine.weekdays[2]);
    // The switch was never set in mine, and it has to come back unset even though a weekday's text
    // is present.
    QVERIFY(!kept.perWeekday);
    DayTemplates own;
    own.everyDay = QStringLiteral("Secret plan");
    own.weekdays[4] = QStringLiteral("Friday plan");
    QVERIFY2(folder.writeDayTemplates(own, &error), qPrintable(error));
    // The words go in unsorted and are read back in alphabetical order, the same order the file
    // itself is found to have after the passphrase is changed.
    QVERIFY2(folder.writePersonalWords({"Zwetschge", "Apfelstrudel"}, &error), qPrintable(error));
    QStringList read;
    QVERIFY2(folder.readPersonalWords(&read, &error), qPrintable(error));
    QCOMPARE(read, (QStringList{"Apfelstrudel", "Zwetschge"}));
    // A plain diary has none of its own.
    QVERIFY(!DiaryFolder(dir.path(), nullptr).writePersonalWords({"x"}, &error));

    QCOMPARE(convertDiary(dir.path(), first.get(), second.get(), &error, &count, {}, &user.lists),
             ConversionOutcome::Done);
    // The leading '<' is how decrypted reports that the first passphrase no longer opens the file.
    QVERIFY(decrypted(words, *first).startsWith('<'));
    QCOMPARE(decrypted(words, *second), utf16WithBom("Apfelstrudel\r\nZwetschge\r\n"));
    // utf16WithBom puts a two-byte mark in front, and mid(2) takes it off again: the phrase stands
    // somewhere inside the file, where no mark precedes it.
    QVERIFY(decrypted(templates, *second).contains(utf16WithBom("Friday plan").mid(2)));

    QCOMPARE(convertDiary(dir.path(), second.get(), nullptr, &error, &count, {}, &user.lists),
             ConversionOutcome::Done);
    QCOMPARE(diaryKindOf(dir.path()), DiaryKind::Plain);
    QVERIFY(!QFile::exists(words));
    QVERIFY(!QFile::exists(templates));
    QVERIFY2(count.lists.contains("added to yours"), qPrintable(count.lists));
    // The two lists are joined: Apfelstrudel, in both, appears once, and Zwetschge comes from the
    // diary. The user's file keeps its own form, with plain line feeds and no mark.
    QCOMPARE(fileBytes(user.lists.wordsPath), QByteArray("Apfelstrudel\nZwetschge\n"));
    user.settings.sync();
    // What the settings hold wins. The diary's "Secret plan" does not replace the user's text for
    // every day, and Wednesday stays as it was, while "Friday plan" is taken over because the
    // settings had nothing for that day.
    const DayTemplates back = DayTemplates::read(user.settings);
    QCOMPARE(back.everyDay, mine.everyDay);
    QCOMPARE(back.weekdays[2], mine.weekdays[2]);
    QCOMPARE(back.weekdays[4], own.weekdays[4]);
}

// A conversion stopped after the lists were written leaves a folder opened
// as neither kind; running it again joins what is there. A diary whose lists
// have nowhere to go is not decrypted.
void TstEncryptedDiary::listsOfAStoppedConversion()
{
    QTemporaryDir dir;
    UserLists user;
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), lines({M15, "Own words", M16})));
    const auto key = std::make_shared<const Passphrase>(QStringView(u"kept key"));
    QString error;
    // Puts an encrypted word list beside a plain year file, which is the state a conversion leaves
    // when it stops right after writing the lists.
    QVERIFY(writeDiaryWords(dir.path(), *key, {"Earlier"}, &error));
    QCOMPARE(diaryKindOf(dir.path()), DiaryKind::Mixed);
    QVERIFY(!refusalForMixed(dir.path(), "the search").isEmpty());
    QVERIFY(QDir().mkpath(user.dir.filePath("data")));
    QVERIFY(writeBytes(user.lists.wordsPath, "Apfel\n"));

    const Passphrase wrong{QStringView(u"wrong key")};
    // The list already there belongs to the other passphrase. Going on with this one would leave a
    // diary whose files need two different passphrases, so nothing is converted and the year file
    // stays plain.
    QCOMPARE(convertDiary(dir.path(), nullptr, &wrong, &error, nullptr, {}, &user.lists),
             ConversionOutcome::WrongPassphrase);
    QVERIFY(QFile::exists(dir.filePath("db2024.txt")));
    QCOMPARE(convertDiary(dir.path(), nullptr, key.get(), &error, nullptr, {}, &user.lists),
             ConversionOutcome::Done);
    QStringList words;
    QVERIFY(readDiaryWords(dir.path(), *key, &words, &error));
    // "Apfel" comes from the user's own file and "Earlier" from the list the stopped run left; the
    // second run keeps both instead of writing over the earlier one.
    QCOMPARE(words, (QStringList{"Apfel", "Earlier"}));
    // Neither the user nor the diary has templates here, and no empty file is made for them.
    QVERIFY(!QFile::exists(dir.filePath(QString(dayTemplatesFileName))));

    const QByteArray before = fileBytes(dir.filePath(QString(personalWordsFileName)));
    // No user lists are passed this time, so the diary's words would have no place once its
    // encrypted list is gone. The conversion fails before it changes the kind of the diary or the
    // bytes of the list.
    QCOMPARE(convertDiary(dir.path(), key.get(), nullptr, &error), ConversionOutcome::Failed);
    QVERIFY2(error.contains("nowhere to put them"), qPrintable(error));
    QCOMPARE(diaryKindOf(dir.path()), DiaryKind::Encrypted);
    QCOMPARE(fileBytes(dir.filePath(QString(personalWordsFileName))), before);

    // Without a year file yet, the lists say whose passphrase it is.
    QTemporaryDir empty;
    QVERIFY(writeDiaryWords(empty.path(), *key, {"Earlier"}, &error));
    // The same file that made the folder Mixed beside a plain year file makes it Encrypted when it
    // stands alone.
    QCOMPARE(diaryKindOf(empty.path()), DiaryKind::Encrypted);
    const auto other = std::make_shared<const Passphrase>(QStringView(u"wrong key"));
    // The word list is the only file there is to try the passphrase on, so it has to be among
    // those checked; otherwise a wrong passphrase would meet nothing to refuse it.
    const PassphraseCheck wrongCheck =
            checkPassphrase(DiaryFolder(empty.path(), nullptr, Clock(), other), FilesChecked::Every);
    QVERIFY2(!wrongCheck.opensDiary(),
             qPrintable(QString::number(wrongCheck.opened) + wrongCheck.unopened.join('|')));
    QVERIFY(checkPassphrase(DiaryFolder(empty.path(), nullptr, Clock(), key),
                            FilesChecked::Every).opensDiary());
}

// Runs the slots under a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstEncryptedDiary)
#include "tst_encrypted_diary.moc"
