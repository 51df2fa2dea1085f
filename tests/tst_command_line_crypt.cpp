// SPDX-License-Identifier: GPL-3.0-or-later
#include "armoured_message.h"
#include "diary_encryption.h"
#include "diary_store.h"
#include "gpg_process.h"
#include "markers.h"
#include "openpgp_codec.h"
#include "passphrase.h"
#include "program_run.h"
#include "test_files.h"
#include "unchecked_message.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The export and the import from the command line on an encrypted diary:
// the passphrase comes from a file descriptor (or the terminal, never an
// argument); the export says once that it writes plain text; the import
// writes encrypted year files and backups only; a wrong passphrase names
// every file it does not open and writes nothing.

namespace {

// The passphrase as it goes down the file descriptor: a whole line with its line end. The
// passphrase itself is only the nine bytes "kiwi-lock", which is why the tests that open files
// directly build their key without the LF.
const QByteArray lock = "kiwi-lock\n";



// Opens a file in this process with the diary's passphrase, not through the program. A failure
// comes back as the error text in angle brackets, so a contains() check on the result fails
// instead of the helper having to stop the test.
QString decryptedText(const QString &path)
{
    const Passphrase key(QByteArrayView("kiwi-lock"));
    QString text;
    QString error;
    if (!readDiaryFile(nullptr, path, &text, &error, &key))
        return QStringLiteral("<") + error + QStringLiteral(">");
    return text;
}

// The program with its standard input from source: "zero" /dev/zero, "letters"
// an endless line of letters without a line end (tr over /dev/zero), else
// the bytes of input. -1 when it does not end.
int runWithInput(const QStringList &arguments, const QByteArray &input, const QString &source,
                 QByteArray *out, QByteArray *errors)
{
    // Finite input needs no pipe between processes. Only the two endless sources are wired up by
    // hand below.
    if (source.isEmpty())
        return runProgram(arguments, input, out, errors);
    QProcess letters;
    QProcess program;
    if (source == QLatin1String("zero")) {
        program.setStandardInputFile(QStringLiteral("/dev/zero"));
    } else {
        // tr turns each NUL byte of /dev/zero into a "k". No shell is involved, so tr itself gets
        // \000 and reads it as an octal escape. The output process has to be set before either
        // process starts.
        letters.setStandardInputFile(QStringLiteral("/dev/zero"));
        letters.setStandardOutputProcess(&program);
        letters.start(QStringLiteral("tr"), {QStringLiteral("\\000"), QStringLiteral("k")});
        if (!letters.waitForStarted())
            return -1;
    }
    program.start(QStringLiteral(QUILLORY_PATH), arguments);
    // Both sources never reach an end of file, so a program that read its input to the end would
    // hang here. After 60 seconds that becomes -1, which matches neither of the statuses 0 and 1
    // that the rows expect.
    if (!program.waitForStarted() || !program.waitForFinished(60000))
        return -1;
    *out = program.readAllStandardOutput();
    *errors = program.readAllStandardError();
    // exitCode() means something only after a normal exit, so a crash is reported as -1 too and
    // cannot pass for an expected refusal.
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

} // namespace

// Runs the real program as a child process on a diary in a temporary folder, then checks its exit
// status, both of its outputs and the bytes on disk. QTest calls init() before each test function
// and again before each data row, so a row always starts from a freshly encrypted diary and may
// damage it. A slot whose name ends in _data only supplies the rows for the test of the same name.
// The two tests that need a plain diary or the user's own settings build a second folder of their
// own.
class TestCommandLineCrypt : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void exportTakesThePassphrase_data();
    void exportTakesThePassphrase();
    void importTakesThePassphrase();
    void wrongPassphraseWritesNothing_data();
    void wrongPassphraseWritesNothing();
    void passphraseIsTheWholeLine_data();
    void passphraseIsTheWholeLine();
    void plantedFileIsNamed_data();
    void plantedFileIsNamed();
    void conversionWaitsForTheWindow();
    void importMergesAnEncryptedCopy();
    void listsGoAlongFromTheCommandLine();
    void armouredYearFileIsReadAndWrittenBackBinary_data();
    void armouredYearFileIsReadAndWrittenBackBinary();

private:
    QString diary() const { return dir->filePath(QStringLiteral("diary")); }
    QString notes() const { return dir->filePath(QStringLiteral("notes")); }
    // Replaced by each init(), which deletes the folder of the test before. diary() and notes()
    // read through it, so they may be called only once init() has set it.
    std::unique_ptr<QTemporaryDir> dir;
};

// Builds the shared starting point: a diary of two year files, encrypted with "kiwi-lock", and a
// folder with one note to import. The encryption is done by the program itself, so if
// --encrypt-diary breaks, the tests here stop at this step.
void TestCommandLineCrypt::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(diary()));
    QVERIFY(writeDiaryText(diary() + QStringLiteral("/db2023.txt"),
                           lines({dateMarker(QDate(2023, 6, 1)), "Kiwi in the garden"})));
    // The day 2024-01-16 exists but is empty. The imports fill it, while 2024-01-15 has text that
    // must survive them.
    QVERIFY(writeDiaryText(diary() + QStringLiteral("/db2024.txt"),
                           lines({dateMarker(QDate(2024, 1, 15)), "a kiwi, at last",
                                  dateMarker(QDate(2024, 1, 16)), ""})));
    QVERIFY(QDir().mkpath(notes()));
    // The file name carries the date of the note, so an import puts this text into 2024-01-16,
    // which is in db2024 and not in db2023.
    QVERIFY(writeBytes(notes() + QStringLiteral("/2024-01-16.md"), "Walk by the river"));
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--encrypt-diary", "--passphrase-fd", "0", diary()}, lock, &out, &errors),
             0);
    QCOMPARE(diaryKindOf(diary()), DiaryKind::Encrypted);
}

void TestCommandLineCrypt::exportTakesThePassphrase_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("written"); // the file (below OUT) that holds the days; "" stdout
    QTest::newRow("text to the standard output") << QStringList{"--export", "text", "--output", "-"}
                                                 << QString();
    QTest::newRow("markdown to a file")
            << QStringList{"--export", "markdown", "--output", "OUT/days.md"}
            << QStringLiteral("days.md");
    // This format writes one file for each day, so the output is the folder itself, and the file
    // to look at is named after the day that holds the text.
    QTest::newRow("a note a day") << QStringList{"--export", "days-markdown", "--output", "OUT"}
                                  << QStringLiteral("2023-06-01.md");
}

void TestCommandLineCrypt::exportTakesThePassphrase()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    const QString output = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(output));
    // Replaces the placeholder inside strings as well, so "OUT/days.md" becomes a path in the
    // output folder. The match is case-sensitive, which keeps "--output" as it is.
    arguments.replaceInStrings(QStringLiteral("OUT"), output);
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram(arguments << "--passphrase-fd" << "0" << diary(), lock, &out, &errors), 0);
    // An empty "written" means the days went to the standard output. The warning about plain text
    // goes to the error output, so it is counted there and does not mix with the exported text.
    const QByteArray exported = written.isEmpty() ? out : readBytes(output + u'/' + written);
    QVERIFY2(exported.contains("Kiwi in the garden"), (exported + errors).constData());
    QCOMPARE(errors.count("plain text"), 1);
}

// Imports the note into the encrypted diary, then looks at the year file, its backup and all bytes
// below the diary. The last loop searches for the words as the note spells them and as UTF-16;
// mid(2) cuts off the two bytes of the byte order mark, which stand only at the start of a text
// and would keep the pattern from matching further in.
void TestCommandLineCrypt::importTakesThePassphrase()
{
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--import", notes(), "--passphrase-fd", "0", diary()}, lock, &out,
                        &errors),
             0);
    QVERIFY2(decryptedText(diary() + QStringLiteral("/db2024.txt.gpg"))
                     .contains(QStringLiteral("Walk by the river")),
             errors.constData());
    QCOMPARE(diaryKindOf(diary()), DiaryKind::Encrypted);
    // The backup of the year file it changed is its encrypted bytes, named so.
    const QStringList backups = QDir(diary() + QStringLiteral("/Backup")).entryList(QDir::Files);
    // The one note falls in 2024, so only db2024 is changed and backed up. A second backup would
    // mean that db2023 was rewritten without need.
    QCOMPARE(backups.size(), 1);
    QVERIFY2(backups.first().startsWith(QLatin1String("db2024_"))
                     && backups.first().endsWith(QLatin1String(".bak.gpg")),
             qPrintable(backups.first()));
    QVERIFY(openpgp::looksEncrypted(readBytes(diary() + QStringLiteral("/Backup/") + backups.first())));
    // Bytes that look encrypted are not enough: the backup must also open with the diary's
    // passphrase, or it could not be restored.
    QVERIFY(decryptedText(diary() + QStringLiteral("/Backup/") + backups.first())
                    .contains(QStringLiteral("a kiwi, at last")));
    // No byte of the words anywhere in plain.
    for (const QByteArray &bytes : filesUnder(diary()))
        QVERIFY(!bytes.contains("Walk by the river") && !bytes.contains(utf16WithBom("Walk").mid(2)));
}

void TestCommandLineCrypt::wrongPassphraseWritesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    // "wrong\n" is a complete line that opens nothing, while the empty input of the later rows
    // ends before any passphrase is given. The test expects a different message for each.
    QTest::newRow("export, wrong passphrase")
            << QStringList{"--export", "markdown", "--output", "OUT/days.md"} << QByteArray("wrong\n");
    QTest::newRow("import, wrong passphrase") << QStringList{"--import", "NOTES"} << QByteArray("wrong\n");
    QTest::newRow("import, none given") << QStringList{"--import", "NOTES"} << QByteArray();
    QTest::newRow("export, none given")
            << QStringList{"--export", "markdown", "--output", "OUT/days.md"} << QByteArray();
}

void TestCommandLineCrypt::wrongPassphraseWritesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    const QString output = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(output));
    arguments.replaceInStrings(QStringLiteral("OUT"), output);
    arguments.replaceInStrings(QStringLiteral("NOTES"), notes());
    // Maps each path to its bytes. Comparing the whole map afterwards shows a file that was added,
    // removed or changed, so it also covers backups and converted files.
    const QMap<QString, QByteArray> before = filesUnder(diary());
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram(arguments << "--passphrase-fd" << "0" << diary(), input, &out, &errors), 1);
    // Without a passphrase the program says that the folder holds an encrypted diary. With a wrong
    // one it must name both year files, not stop at the first that fails to open.
    if (input.isEmpty()) {
        QVERIFY2(errors.contains("holds an encrypted diary"), errors.constData());
    } else {
        for (const char *name : {"db2023.txt.gpg", "db2024.txt.gpg"})
            QVERIFY2(errors.contains(name), errors.constData());
    }
    QVERIFY2(onlyOwnMessages(errors), errors.constData());
    // The warning belongs to an export that writes something. A refused one must not claim that it
    // did.
    QVERIFY2(!errors.contains("plain text"), errors.constData());
    QCOMPARE(filesUnder(diary()), before);
    // The output folder was made empty by this test, so any entry in it would be left over from
    // the refused export. NoDotAndDotDot is needed because "." and ".." would otherwise be listed.
    QCOMPARE(QDir(output).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestCommandLineCrypt::passphraseIsTheWholeLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("source"); // "zero", "letters" or "": input
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("said"); // on the error output
    const QStringList decrypt{"--decrypt-diary"};
    // This command reads two lines from the same descriptor: first the current passphrase, then
    // the new one. Its rows therefore start with the valid "kiwi-lock" line, so that the refusal
    // can only be about the second.
    const QStringList change{"--change-passphrase"};
    const QStringList search{"--search", "kiwi"};
    const QStringList exportText{"--export", "text", "--output", "-"};
    const QStringList import{"--import", "NOTES"};
    const QByteArray nul = "holds a NUL byte";
    // Built from Passphrase::maxBytes, so the expected message and the lengths of the rows below
    // follow the constant when it changes.
    const QByteArray tooLong =
            "is longer than " + QByteArray::number(Passphrase::maxBytes) + " bytes";
    const QByteArray longest(Passphrase::maxBytes, 'n');
    // A NUL byte after the passphrase: the part before it opens the diary,
    // which the whole line does not.
    const QByteArray tailAfterNul("kiwi-lock\0tail\n", 15);
    // The bytes above are given with their length, since a C string would end at the NUL: 9 for
    // "kiwi-lock", 1 for the NUL, 4 for "tail" and 1 for the LF make 15.
    QTest::newRow("decrypt, NUL byte inside") << decrypt << tailAfterNul << "" << 1 << nul;
    QTest::newRow("search, NUL byte inside") << search << tailAfterNul << "" << 1 << nul;
    QTest::newRow("export, NUL byte inside") << exportText << tailAfterNul << "" << 1 << nul;
    QTest::newRow("import, NUL byte inside") << import << tailAfterNul << "" << 1 << nul;
    // A key file as the new passphrase: a leading NUL would lock with none.
    QTest::newRow("change, new one starts with NUL")
            << change << QByteArray("kiwi-lock\n\0\x8f\x12key file\n", 21) << "" << 1 << nul;
    // One byte past the limit: maxBytes times "n" and one more. Together with the last row, which
    // has exactly maxBytes, this pins down both sides of the boundary.
    QTest::newRow("change, new one a line too long")
            << change << "kiwi-lock\n" + longest + "n\n" << "" << 1 << tooLong;
    // No line end ever comes, so the program has to stop reading by itself. The reason it gives
    // must be the NUL byte, not the length.
    QTest::newRow("decrypt, endless NUL bytes") << decrypt << QByteArray() << "zero" << 1 << nul;
    QTest::newRow("search, endless NUL bytes") << search << QByteArray() << "zero" << 1 << nul;
    // Here each byte is acceptable in a passphrase and only the length is wrong, so this row shows
    // that reading stops at a limit instead of collecting input without end.
    QTest::newRow("decrypt, endless line") << decrypt << QByteArray() << "letters" << 1 << tooLong;
    // What is taken: the line without its LF or CR LF, up to the longest.
    QTest::newRow("search, CR LF line end")
            << search << QByteArray("kiwi-lock\r\n") << "" << 0 << QByteArray();
    QTest::newRow("change, the longest new one")
            << change << "kiwi-lock\n" + longest + '\n' << "" << 0 << QByteArray();
}

// The whole line is the passphrase, or it is refused with the reason before
// anything is read, written or printed.
void TestCommandLineCrypt::passphraseIsTheWholeLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, source);
    QFETCH(int, status);
    QFETCH(QByteArray, said);
    arguments.replaceInStrings(QStringLiteral("NOTES"), notes());
    const QMap<QString, QByteArray> before = filesUnder(diary());
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runWithInput(arguments << "--passphrase-fd" << "0" << diary(), input, source, &out,
                          &errors),
             status);
    // The rows that succeed are a search, which prints its matches, and a change of passphrase.
    // Both print something and neither has a message to look for, so they end here.
    if (status == 0) {
        QVERIFY2(!out.isEmpty(), errors.constData());
        if (arguments.contains(QStringLiteral("--change-passphrase"))) {
            // Opens a year file with exactly maxBytes times "n". If the program had cut the new
            // passphrase short or kept its line end, the change would still have succeeded but
            // this key would not fit.
            const Passphrase longest{QByteArrayView(QByteArray(Passphrase::maxBytes, 'n'))};
            QString text;
            QString error;
            QVERIFY2(readDiaryFile(nullptr, diary() + QStringLiteral("/db2024.txt.gpg"), &text,
                                   &error, &longest),
                     qPrintable(error));
        }
        return;
    }
    // A refusal gives its reason on the error output only. The standard output stays empty even
    // for the export that writes there, and the diary keeps its bytes.
    QVERIFY2(errors.contains(said), errors.constData());
    QCOMPARE(out, QByteArray());
    QCOMPARE(filesUnder(diary()), before);
}

void TestCommandLineCrypt::plantedFileIsNamed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("planted");
    QTest::addColumn<int>("status");
    const QStringList search{"--search", "kiwi"};
    const QStringList exportText{"--export", "text", "--output", "-"};
    const QStringList import{"--import", "NOTES"};
    // The two names cover two situations: db9999 is an extra file beside the diary's own, while
    // db2023 takes the place of one of them. The test picks the bytes to plant from this name; the
    // kind is only for the name of the row.
    for (const QString &planted :
         {QStringLiteral("db9999.txt.gpg"), QStringLiteral("db2023.txt.gpg")}) {
        const QString kind = planted == QLatin1String("db9999.txt.gpg")
                ? QStringLiteral("encrypted with another passphrase")
                : QStringLiteral("without an integrity check");
        QTest::addRow("search, %s", qPrintable(kind)) << search << planted << 1;
        QTest::addRow("export, %s", qPrintable(kind)) << exportText << planted << 1;
        QTest::addRow("import, %s", qPrintable(kind)) << import << planted << 1;
    }
}

// A file of the diary that its passphrase does not open (put there by
// someone else, or without an integrity check) is named; the search goes
// over the others and fails, as what it printed may not be all there is;
// the export and the import write nothing; and the file is left as it is.
void TestCommandLineCrypt::plantedFileIsNamed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, planted);
    QFETCH(int, status);
    QByteArray bytes;
    if (planted == QLatin1String("db9999.txt.gpg")) {
        const QString other = dir->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        QVERIFY(writeDiaryText(other + QStringLiteral("/db9999.txt"),
                               lines({dateMarker(QDate(9999, 1, 1)), "kiwi of theirs"})));
        // Encrypting a separate folder with another passphrase gives a valid encrypted year file
        // that the diary's key does not open. Only its bytes are then copied into the diary.
        const Passphrase theirs(QByteArrayView("their lock"));
        QString error;
        QCOMPARE(convertDiary(other, nullptr, &theirs, &error), ConversionOutcome::Done);
        bytes = readBytes(other + QStringLiteral("/db9999.txt.gpg"));
    } else {
        bytes = messageWithoutIntegrityCheck();
    }
    const QString path = diary() + u'/' + planted;
    QVERIFY(writeBytes(path, bytes));
    // A note for 2023 makes the import want to change db2023. In the db2023 rows that is the
    // planted file itself; in the db9999 rows both years would open, so the refusal comes from a
    // file the import has no note for.
    QVERIFY(writeBytes(notes() + QStringLiteral("/2023-06-01.md"), "kiwi by the river"));
    arguments.replaceInStrings(QStringLiteral("NOTES"), notes());
    // Taken after the file is planted, so the comparison at the end covers that file as well as
    // the diary's own.
    const QMap<QString, QByteArray> before = filesUnder(diary());
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram(arguments << "--passphrase-fd" << "0" << diary(), lock, &out, &errors),
             status);
    QVERIFY2(errors.contains(QDir::toNativeSeparators(path).toUtf8()), errors.constData());
    QVERIFY2(onlyOwnMessages(errors), errors.constData());
    // The search still prints the match from db2024, which is intact in both cases, and names the
    // planted file once. The summary counts one file as not searched, and the exit status is 1
    // although there were matches.
    if (arguments.contains(QStringLiteral("--search"))) {
        QVERIFY2(out.contains("a kiwi, at last"), out.constData());
        QVERIFY(!out.contains("of theirs") && !out.contains("planted"));
        QCOMPARE(errors.count(planted.toUtf8()), 1);
        QVERIFY2(errors.contains("1 file of the diary was not searched."), errors.constData());
    } else {
        // The message makes clear that the passphrase itself is right, as it opens the other
        // files, so the user is not sent looking for a typing mistake. The export to the standard
        // output prints nothing, not even the days it could read.
        QVERIFY2(errors.contains("The passphrase is the diary's"), errors.constData());
        QCOMPARE(out, QByteArray());
    }
    QCOMPARE(filesUnder(diary()), before);
    QCOMPARE(readBytes(path), bytes);
}

// The diary's own conflict copy, encrypted as the diary is, is merged with
// the diary's passphrase.
void TestCommandLineCrypt::importMergesAnEncryptedCopy()
{
    const Passphrase key(QByteArrayView("kiwi-lock"));
    // The copy repeats 2024-01-15 as the diary has it and has text for 2024-01-16, which is empty
    // in the diary. The merge must bring "Kiwi jam" into that day.
    const QByteArray copy = utf16WithBom(lines({dateMarker(QDate(2024, 1, 15)), "a kiwi, at last",
                                                dateMarker(QDate(2024, 1, 16)), "Kiwi jam"}));
    QByteArray message;
    QString reason;
    QVERIFY2(openpgp::encrypt(key, {copy}, &message, &reason) == openpgp::Outcome::Done,
             qPrintable(reason));
    // The copy lies inside the diary's folder, beside the year file it belongs to. The import
    // reads it there and reports that it is left in place.
    const QString copyPath =
            diary() + QStringLiteral("/db2024 (conflicted copy 2024-11-01).txt.gpg");
    QVERIFY(writeBytes(copyPath, message));
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--import", copyPath, "--format", "quillory", "--passphrase-fd", "0",
                         diary()},
                        lock, &out, &errors),
             0);
    QVERIFY2(decryptedText(diary() + QStringLiteral("/db2024.txt.gpg"))
                     .contains(QStringLiteral("Kiwi jam")),
             (out + errors).constData());
    QVERIFY2(out.contains("is left where it is"), out.constData());
    QCOMPARE(diaryKindOf(diary()), DiaryKind::Encrypted);
}

void TestCommandLineCrypt::armouredYearFileIsReadAndWrittenBackBinary_data()
{
    QTest::addColumn<QString>("writer"); // "fixture": kept as gpg wrote it; else the tool
    QTest::addColumn<QString>("command");
    // Three writers times three commands give nine rows. The fixture rows need no installed tool,
    // so armoured input is tested even where gpg and rnp are both absent.
    for (const char *writer : {"fixture", "gpg", "rnp"}) {
        for (const char *command : {"--import", "--change-passphrase", "--decrypt-diary"})
            QTest::addRow("%s, %s", writer, command) << writer << command;
    }
}

// A year file that gpg or rnp wrote with --armor is searched, merged into,
// converted and decrypted as the diary's own files are; what the program
// writes in its place is binary, as every file it writes, and holds every
// day the armoured one held.
void TestCommandLineCrypt::armouredYearFileIsReadAndWrittenBackBinary()
{
    QFETCH(QString, writer);
    QFETCH(QString, command);
    const QString yearFile = diary() + QStringLiteral("/db2024.txt.gpg");
    const QString plainText = armouredMessageText();
    QByteArray armoured;
    if (writer == QLatin1String("fixture")) {
        armoured = armouredMessage();
    } else {
        // Skips only the current row. The rows of the other writers still run.
        if (QStandardPaths::findExecutable(writer).isEmpty())
            QSKIP(qPrintable(writer + QStringLiteral(" is not installed")));
        // The plain text for the tool lies outside the diary and is removed afterwards, so the
        // diary only ever gets the armoured message.
        const QString plain = dir->filePath(QStringLiteral("db2024.txt"));
        QVERIFY(writeDiaryText(plain, plainText));
        const QStringList arguments{QStringLiteral("--armor"),
                                    writer == QLatin1String("gpg") ? QStringLiteral("--symmetric")
                                                                   : QStringLiteral("-c"),
                                    QStringLiteral("--output"), QStringLiteral("-"), plain};
        const bool written = writer == QLatin1String("gpg")
                ? runGpg(arguments, QStringLiteral("kiwi-lock"), &armoured)
                : runRnp(arguments, QStringLiteral("kiwi-lock"), &armoured);
        QVERIFY2(written, armoured.constData());
        QVERIFY(QFile::remove(plain));
    }
    // Makes sure that the input really is armoured. With a binary message the rest could pass
    // without testing anything new.
    QVERIFY(armoured.startsWith("-----BEGIN PGP MESSAGE-----"));
    QVERIFY(writeBytes(yearFile, armoured));
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--search", "armoured", "--passphrase-fd", "0", diary()}, lock, &out,
                        &errors),
             0);
    // The whole output is compared, so a stray line or another matching day fails the test: one
    // heading with the date and weekday, then the matching line indented by two spaces.
    QCOMPARE(out, QByteArray("2024-01-15 Monday\n  Armoured by gpg\n"));
    QCOMPARE(errors, QByteArray());

    // Only the change of passphrase reads a second line, the new passphrase. The other commands
    // get the current one alone.
    QByteArray input = lock;
    if (command == QLatin1String("--change-passphrase"))
        input += "new lock\n";
    QStringList arguments{command};
    if (command == QLatin1String("--import"))
        arguments << notes();
    QCOMPARE(runProgram(arguments << "--passphrase-fd" << "0" << diary(), input, &out, &errors),
             0);
    QVERIFY2(!errors.contains("not an OpenPGP message"), errors.constData());
    QString text;
    // Decrypting leaves a plain db2024.txt, which must equal the original text byte for byte, byte
    // order mark included. There is no encrypted file left to check, so this case ends here.
    if (command == QLatin1String("--decrypt-diary")) {
        QCOMPARE(readBytes(diary() + QStringLiteral("/db2024.txt")), utf16WithBom(plainText));
        return;
    }
    const QByteArray written = readBytes(yearFile);
    QVERIFY2(openpgp::looksEncrypted(written), written.left(40).constData());
    QString error;
    // After a change only the new passphrase fits; the import keeps the old one. The key has to
    // follow the command, or a correct result would fail to open.
    const Passphrase key(QByteArrayView(command == QLatin1String("--import") ? "kiwi-lock"
                                                                             : "new lock"));
    QVERIFY2(readDiaryFile(nullptr, yearFile, &text, &error, &key), qPrintable(error));
    if (command == QLatin1String("--change-passphrase")) {
        QCOMPARE(text, plainText);
        return;
    }
    // The import leaves the text of 2024-01-15 alone and puts the note into 2024-01-16.
    QCOMPARE(text, lines({dateMarker(QDate(2024, 1, 15)), "Armoured by gpg",
                          dateMarker(QDate(2024, 1, 16)), "Walk by the river", ""}));
    // The backup taken before the import is the armoured file as it was.
    const QStringList backups = QDir(diary() + QStringLiteral("/Backup")).entryList(QDir::Files);
    QCOMPARE(backups.size(), 1);
    QCOMPARE(readBytes(diary() + QStringLiteral("/Backup/") + backups.first()), armoured);
}

// Reads the program's output until a line starts with expected.
static bool waitForReport(QProcess &program, const QByteArray &expected, QByteArray *output)
{
    // One limit of two minutes for the whole wait, not for each read, so a program that keeps
    // printing other lines cannot extend it.
    QDeadlineTimer deadline(120000);
    // The text counts only at the start of a line: at the very beginning of the output or right
    // after a line end. The output is collected across reads, so a report that arrives in pieces
    // is still found.
    while (!output->startsWith(expected) && !output->contains("\n" + expected)) {
        if (deadline.hasExpired() || !program.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        *output += program.readAllStandardOutput();
    }
    return true;
}

// A window that has the diary open would go on writing plain files beside
// the encrypted ones: while one runs, the conversion is refused and names
// the folder; once it has ended, the conversion takes the recovery copy it
// left as well. typing_driver is the window, named as the program is, so
// that its recovery copies are where the program keeps them.
void TestCommandLineCrypt::conversionWaitsForTheWindow()
{
    // init() has already encrypted the shared diary, and this test needs one that is still plain,
    // so it builds its own.
    QTemporaryDir home;
    const QString plain = home.filePath(QStringLiteral("plain"));
    QVERIFY(QDir().mkpath(plain));
    QVERIFY(writeDiaryText(plain + QStringLiteral("/db2023.txt"),
                           lines({dateMarker(QDate(2023, 6, 1)), "Kiwi in the garden"})));
    for (const char *folder : {"bin", "runtime", "data", "config"})
        QVERIFY(QDir(home.path()).mkdir(QLatin1String(folder)));
    // Qt expects the folder in XDG_RUNTIME_DIR to be accessible to its owner alone, which mkdir()
    // under a usual umask does not give.
    QVERIFY(QFile(home.filePath(QStringLiteral("runtime")))
                    .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                    | QFileDevice::ExeOwner));
    const QString window = home.filePath(QStringLiteral("bin/quillory"));
    QVERIFY(QFile::link(QStringLiteral(TYPING_DRIVER_PATH), window));
    // The window and both conversions get this same environment. With different runtime or data
    // folders the conversion could find neither the running window nor its recovery copy.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));

    QProcess program;
    program.setProcessEnvironment(environment);
    // The diary is not among the driver's arguments; it is started with that folder as its working
    // directory.
    program.setWorkingDirectory(plain);
    program.start(window, {QStringLiteral("Feigenbaum")});
    QVERIFY(program.waitForStarted(10000));
    QByteArray output;
    // A failed QVERIFY2 returns from the test at once, so the window is ended before the check.
    const bool typed = waitForReport(program, "typed: yes", &output);
    if (!typed)
        program.kill();
    QVERIFY2(typed, (output + program.readAllStandardError()).constData());

    // Taken while the window is running and has reported its typing, so the comparison shows what
    // the refused conversion did and not what the driver wrote earlier.
    const QMap<QString, QByteArray> before = filesUnder(plain);
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--encrypt-diary", "--passphrase-fd", "0", plain}, lock, &out, &errors,
                        environment),
             1);
    QVERIFY2(errors.contains("is open in a Quillory window")
                     && errors.contains(QDir::toNativeSeparators(plain).toLocal8Bit()),
             errors.constData());
    QCOMPARE(filesUnder(plain), before);
    QCOMPARE(diaryKindOf(plain), DiaryKind::Plain);

    // The second conversion may start only once the process is gone, since a running window makes
    // it refuse. Hence the wait for the end after the signal.
    QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(runProgram({"--encrypt-diary", "--passphrase-fd", "0", plain}, lock, &out, &errors,
                        environment),
             0);
    QVERIFY2(out.contains(" and 1 recovery copy converted in"), out.constData());
    QCOMPARE(diaryKindOf(plain), DiaryKind::Encrypted);
    QList<QByteArray> copies;
    // Recovery copies are kept in the data folder, outside the diary, so checking the diary alone
    // would miss one left in plain. There must be exactly one, and it must be encrypted.
    const QMap<QString, QByteArray> kept = filesUnder(home.filePath(QStringLiteral("data")));
    for (auto file = kept.begin(); file != kept.end(); ++file) {
        if (file.key().endsWith(QLatin1String(".rec")))
            copies << file.value();
    }
    QCOMPARE(copies.size(), 1);
    QVERIFY(openpgp::looksEncrypted(copies.first()));
}

// --encrypt-diary takes the user's day templates and personal words along
// into the diary, encrypted, and says that the plain ones stay for plain
// diaries; --decrypt-diary brings them back.
void TestCommandLineCrypt::listsGoAlongFromTheCommandLine()
{
    QTemporaryDir home;
    // This local path hides the member function diary(): all that follows works on the plain diary
    // in home, not on the one from init().
    const QString diary = home.filePath(QStringLiteral("diary"));
    QVERIFY(QDir().mkpath(diary));
    QVERIFY(writeDiaryText(diary + QStringLiteral("/db2023.txt"),
                           lines({dateMarker(QDate(2023, 6, 1)), "Kiwi in the garden"})));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("data/quillory"))));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("config/Ostrevan"))));
    const QString words = home.filePath(QStringLiteral("data/quillory/personal-words.txt"));
    // The two lists come from different places: the words from a text file in the data folder, the
    // day template from a key in the settings file in the config folder.
    QVERIFY(writeBytes(words, "Apfelbaum\n"));
    QVERIFY(writeBytes(home.filePath(QStringLiteral("config/Ostrevan/Quillory.conf")),
                       "[General]\ndayTemplate=Garden plan\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing both variables into home keeps the lists of whoever runs the tests from being read
    // or changed.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--encrypt-diary", "--passphrase-fd", "0", diary}, lock, &out, &errors,
                        environment),
             0);
    QVERIFY2(out.contains("stay as they are, for plain diaries"), out.constData());
    // decryptedText() uses the diary's passphrase, so this also shows that the lists are locked
    // with the same key as the year files.
    QVERIFY(decryptedText(diary + QStringLiteral("/personal-words.txt.gpg")).contains("Apfelbaum"));
    QVERIFY(decryptedText(diary + QStringLiteral("/day-templates.txt.gpg")).contains("Garden plan"));
    QCOMPARE(readBytes(words), QByteArray("Apfelbaum\n"));
    QCOMPARE(runProgram({"--decrypt-diary", "--passphrase-fd", "0", diary}, lock, &out, &errors,
                        environment),
             0);
    QVERIFY2(out.contains("added to yours"), out.constData());
    QCOMPARE(diaryKindOf(diary), DiaryKind::Plain);
    QVERIFY(!QFile::exists(diary + QStringLiteral("/personal-words.txt.gpg")));
    QVERIFY(!QFile::exists(diary + QStringLiteral("/day-templates.txt.gpg")));
    // The word comes back to a list that already has it. The file must still hold a single line,
    // so bringing the lists back adds no duplicates.
    QCOMPARE(readBytes(words), QByteArray("Apfelbaum\n"));
}

// Runs with a QCoreApplication, so no display is needed; the driver in the window test is a
// separate process with its own platform setting. The .moc file is included below because the
// Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestCommandLineCrypt)
#include "tst_command_line_crypt.moc"
