// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_search.h"
#include "diary_encryption.h"
#include "markers.h"
#include "passphrase.h"
#include "program_run.h"
#include "test_files.h"
#include "unchecked_message.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

// Checks the diary search by two routes: search() calls searchFromCommandLine inside the test and
// collects its two streams in strings, while other tests run the program itself as a process.
// init() writes a small plain diary before each data row, and the tests of encryption either
// convert that folder or set up a locked one inside it. cleanup() undoes what the process would
// otherwise carry into the next row, the stored settings and the working directory. Throughout,
// exit code 0 means days were found, 1 that nothing was found or part of the diary was not
// searched, and 2 that the arguments or the folder could not be used.
class TestCommandLineSearch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void printsDaysAndTheirLines_data();
    void printsDaysAndTheirLines();
    void badArguments_data();
    void badArguments();
    void unreadableFileIsNamed();
    void theProgramSearchesWithoutADisplay();
    void encryptedDiaryIsNamedNotTakenForEmpty_data();
    void encryptedDiaryIsNamedNotTakenForEmpty();
    void encryptedDiaryIsSearchedWithItsPassphrase();
    void unopenedFileFailsTheSearch_data();
    void unopenedFileFailsTheSearch();
    void withoutFolderTheWindowsFolder_data();
    void withoutFolderTheWindowsFolder();

private:
    // Returns the exit code and leaves the printed text in out and err. The streams append to
    // these strings, so a second call in the same row would add to the first one's output.
    int search(const QStringList &arguments);
    // Owns the diary folder of the current row. Assigning a new one in init() deletes the previous
    // folder with its files.
    std::unique_ptr<QTemporaryDir> dir;
    QString out;
    QString err;
};

void TestCommandLineSearch::initTestCase()
{
    // A search without FOLDER reads the folder chosen in the window's
    // settings: these are the test's own.
    static QTemporaryDir settingsFolder;
    // The folder is static because the settings paths set below hold for the whole process, so it
    // has to outlast this function. If it could not be made, the failure here keeps the tests from
    // running at all.
    QVERIFY(settingsFolder.isValid());
    // setPath affects only QSettings objects made afterwards, so this comes before the first test.
    // Settings opened with just an organisation and an application name use the native format; the
    // second call covers the INI format as well.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
}

// Runs after each row, also when a failed check has left the test function early, which is why the
// tests do not tidy up at their own end.
void TestCommandLineSearch::cleanup()
{
    // Removes the dbFolder value a row may have stored; left in place, it would decide which
    // folder a later search without FOLDER reads.
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).clear();
    QDir::setCurrent(QDir::tempPath());
}

void TestCommandLineSearch::init()
{
    // The new folder is made before the old one is deleted, so two rows in succession do not share
    // a path.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // The texts are chosen for the rows below: "kiwi" in different case and twice in one day, a
    // day marked not done, a letter outside ASCII, and a day where "kiwi" and "rain" share a line.
    // In db2024.txt the same two words stand on separate lines, and jumble.txt has text under no
    // date.
    QVERIFY(writeDiaryText(
            dir->filePath("db2023.txt"),
            lines({dateMarker(QDate(2023, 6, 1)), "Kiwi in the garden", "nothing here",
                   "the KIWI again", dateMarker(QDate(2023, 6, 2)) + notDoneMarker,
                   "Søren came by", dateMarker(QDate(2023, 6, 3)), "kiwi and rain"})));
    QVERIFY(writeDiaryText(dir->filePath("db2024.txt"),
                           lines({dateMarker(QDate(2024, 1, 15)), "a kiwi, at last", "rain",
                                  dateMarker(QDate(2024, 1, 16)), "no fruit"})));
    QVERIFY(writeDiaryText(dir->filePath("jumble.txt"), lines({"buy kiwis", "call"})));
    out.clear();
    err.clear();
}

int TestCommandLineSearch::search(const QStringList &arguments)
{
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    // The list begins with the program's name, as argv does, so the arguments of a row start at
    // index 1.
    return searchFromCommandLine(QStringList{"quillory"} + arguments, outStream, errStream);
}

// The expected texts fix the layout: a heading of date and weekday, the matching lines indented by
// two spaces, and an empty line between days but none after the last.
void TestCommandLineSearch::printsDaysAndTheirLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one word, every day that holds it, the jumble last")
            << QStringList{"--search", "kiwi"} << 0
            << "2023-06-01 Thursday\n  Kiwi in the garden\n  the KIWI again\n\n"
               "2023-06-03 Saturday\n  kiwi and rain\n\n"
               "2024-01-15 Monday\n  a kiwi, at last\n\n"
               "jumble\n  buy kiwis\n";
    // Both words must occur in a day, though not in one line. 1 June has "kiwi" without "rain" and
    // drops out, as does the jumble; 15 January has them on two lines, and both lines are printed.
    QTest::newRow("two words in the same day, lines with either")
            << QStringList{"--search", "kiwi rain"} << 0
            << "2023-06-03 Saturday\n  kiwi and rain\n\n"
               "2024-01-15 Monday\n  a kiwi, at last\n  rain\n";
    // The range drops 1 June and the days of 2024. The jumble would match with "buy kiwis", but it
    // has no date that could lie in a range.
    QTest::newRow("a range leaves the jumble out")
            << QStringList{"--search", "kiwi", "--from", "2023-06-02", "--to", "2023-12-31"} << 0
            << "2023-06-03 Saturday\n  kiwi and rain\n";
    // This is also the day marked not done: its heading is printed without any trace of the mark.
    QTest::newRow("letters folded as the panel folds them")
            << QStringList{"--search", "soren"} << 0 << "2023-06-02 Friday\n  Søren came by\n";
    QTest::newRow("a phrase") << QStringList{"--search", "\"in the garden\""} << 0
                              << "2023-06-01 Thursday\n  Kiwi in the garden\n";
    // Finding nothing gives exit code 1 but no message, so the test below still expects an empty
    // error output.
    QTest::newRow("nothing found") << QStringList{"--search", "banana"} << 1 << "";
}

void TestCommandLineSearch::printsDaysAndTheirLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    // FOLDER goes last, after the options of the row.
    QCOMPARE(search(arguments << dir->path()), exitCode);
    QCOMPARE(out, expected);
    QCOMPARE(err, QString());
}

// Each message is only the middle of what is printed; the test adds the program's name before it
// and the usage after it.
void TestCommandLineSearch::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no words") << QStringList{"--search"} << "--search needs a value.";
    // Unlike the row above, a value is present here, so it passes the check for a missing one and
    // fails for holding no words.
    QTest::newRow("only white space") << QStringList{"--search", "  "}
                                      << "--search needs the words to look for.";
    QTest::newRow("not a date") << QStringList{"--search", "kiwi", "--from", "1.6.2023"}
                                << "--from: \"1.6.2023\" is not a date of the form YYYY-MM-DD.";
    // Both dates are valid by themselves; only their order is refused.
    QTest::newRow("range backwards")
            << QStringList{"--search", "kiwi", "--from", "2024-01-01", "--to", "2023-01-01"}
            << "--from comes after --to.";
    QTest::newRow("unknown option") << QStringList{"--search", "kiwi", "--all"}
                                    << "Unexpected argument \"--all\".";
    // The first "." is taken as FOLDER, so it is the second that is unexpected.
    QTest::newRow("two folders") << QStringList{"--search", "kiwi", ".", "."}
                                 << "Unexpected argument \".\".";
    QTest::newRow("no such folder") << QStringList{"--search", "kiwi", "/no/such/folder"}
                                    << "There is no folder \"/no/such/folder\".";
}

void TestCommandLineSearch::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // 2 keeps a mistaken call apart from a search that ran and found nothing, which returns 1.
    QCOMPARE(search(arguments), 2);
    QCOMPARE(out, QString());
    // Only the start of the usage is compared, so its further text can change without breaking
    // these rows.
    QVERIFY2(err.startsWith("quillory: " + message + "\nUsage: quillory --search"), qPrintable(err));
}

void TestCommandLineSearch::unreadableFileIsNamed()
{
    // A year file that leads nowhere: named, the other years still searched,
    // and the search fails: what it printed may not be all there is.
    QVERIFY(QFile::link(dir->filePath("gone.txt"), dir->filePath("db2022.txt")));
    // gone.txt is never created, so the link exists in the folder but cannot be opened. The exit
    // code is 1 although two other days hold "rain".
    QCOMPARE(search({"--search", "rain", dir->path()}), 1);
    // Only the file's name is looked for, since the wording of the reason may differ between
    // systems.
    QVERIFY2(err.contains("db2022.txt"), qPrintable(err));
    QVERIFY2(err.endsWith("quillory: 1 file of the diary was not searched.\n"), qPrintable(err));
    QVERIFY(out.startsWith("2023-06-03 Saturday\n"));
}

void TestCommandLineSearch::theProgramSearchesWithoutADisplay()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables gone, an application object that needs a window system would have
    // nothing to connect to; the rest of the environment stays so that the program can find its
    // libraries.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(QUILLORY_PATH, {"--search", "garden", dir->path()});
    // Also returns false when the program could not be started, so no separate check of the start
    // is needed. The limit is 30 seconds.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), QByteArray("2023-06-01 Thursday\n  Kiwi in the garden\n"));
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

void TestCommandLineSearch::encryptedDiaryIsNamedNotTakenForEmpty_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("export") << QStringList{"--export", "text", "--output", "-"};
    QTest::newRow("import") << QStringList{"--import", "notes"};
}

// The tools that read and write plain year files only say so of an
// encrypted diary: they neither report it empty nor put plain files
// beside its encrypted ones.
void TestCommandLineSearch::encryptedDiaryIsNamedNotTakenForEmpty()
{
    QFETCH(QStringList, arguments);
    // A folder of its own, because the plain year files of init() lie directly in dir and would
    // make the diary there a plain one.
    const QString diary = dir->filePath("locked");
    QVERIFY(QDir().mkpath(diary));
    // The length is given so that the terminating zero is not counted: two raw bytes and the
    // eleven of " not really" make 13.
    QVERIFY(writeBytes(diary + "/db2024.txt.gpg", QByteArray("\xC3\x0D not really", 13)));
    QVERIFY(QDir().mkpath(dir->filePath("notes")));
    // Gives the import row a dated note to bring in, so that an unchanged diary folder means the
    // import refused and not that it had nothing to do.
    QVERIFY(writeBytes(dir->filePath("notes/2024-01-15.md"), "kiwi"));
    QProcess program;
    // The import row names "notes" as a relative path, which is resolved from here.
    program.setWorkingDirectory(dir->path());
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // No passphrase comes: the input ends at once.
    program.start(QUILLORY_PATH, arguments << "--passphrase-fd" << "0" << diary);
    QVERIFY(program.waitForStarted());
    // Ends the program's standard input, which is descriptor 0. Without this, a read of the
    // passphrase would wait until the time limit.
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(errors.contains("holds an encrypted diary"), qPrintable(errors));
    // The exact list shows that no plain year file or other file was added beside the encrypted
    // one.
    QCOMPARE(QDir(diary).entryList(QDir::Files), QStringList{"db2024.txt.gpg"});
}


void TestCommandLineSearch::encryptedDiaryIsSearchedWithItsPassphrase()
{
    // These hold the raw bytes of the program's output; within this test, out hides the member of
    // the same name.
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--encrypt-diary", "--passphrase-fd", "0", dir->path()}, "kiwi-lock\n",
                        &out, &errors),
             0);
    QVERIFY(QFile::exists(dir->filePath("db2023.txt.gpg")));
    // With the plain file gone, the hit expected below can only come from the encrypted one.
    QVERIFY(!QFile::exists(dir->filePath("db2023.txt")));

    QCOMPARE(runProgram({"--search", "garden", "--passphrase-fd", "0", dir->path()},
                        "kiwi-lock\n", &out, &errors),
             0);
    QCOMPARE(out, QByteArray("2023-06-01 Thursday\n  Kiwi in the garden\n"));

    // A wrong passphrase finds nothing and says why.
    QCOMPARE(runProgram({"--search", "garden", "--passphrase-fd", "0", dir->path()}, "wrong\n",
                        &out, &errors),
             1);
    QCOMPARE(out, QByteArray());
    QVERIFY2(errors.contains("db2023.txt.gpg"), errors.constData());
}

// Five kinds of damage for each of two files make ten rows. A flipped byte near the start counts
// as a passphrase that does not fit, one in the middle as damage, because there the key still
// opens the message and the fault shows in its content.
void TestCommandLineSearch::unopenedFileFailsTheSearch_data()
{
    // The year file spoiled: the one the check of the passphrase meets
    // first (2024, the newest), or one only the search meets (2023).
    QTest::addColumn<QString>("spoiled");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");
    const QString damaged = "the file is damaged or cut short";
    const QString notOpened = "the file is damaged or was encrypted with another passphrase "
                              "(the passphrase given opens the diary's other files)";
    for (const char *spoiled : {"db2024.txt.gpg", "db2023.txt.gpg"}) {
        QTest::addRow("%s, another passphrase", spoiled) << spoiled << "another passphrase"
                                                          << notOpened;
        // A byte of the salt: the key it makes opens nothing.
        QTest::addRow("%s, byte flipped near the start", spoiled)
                << spoiled << "flip start" << notOpened;
        QTest::addRow("%s, byte flipped in the middle", spoiled) << spoiled << "flip middle"
                                                                  << damaged;
        QTest::addRow("%s, cut short", spoiled) << spoiled << "cut" << damaged;
        QTest::addRow("%s, no integrity check", spoiled)
                << spoiled << "no integrity check"
                << "it is not protected against changes (no integrity check)";
    }
}

// A year file the diary's passphrase does not open is named once, with what
// is wrong with it; the others are searched, and the search fails even when
// it found days. Nothing but the program's own messages reaches the error
// output.
void TestCommandLineSearch::unopenedFileFailsTheSearch()
{
    QFETCH(QString, spoiled);
    QFETCH(QString, damage);
    QFETCH(QString, said);
    const Passphrase key(QByteArrayView("kiwi-lock"));
    QString error;
    // Encrypts the folder with the passphrase that the program is given further down, so that just
    // the one spoiled file resists it.
    QCOMPARE(convertDiary(dir->path(), nullptr, &key, &error), ConversionOutcome::Done);
    const QString path = dir->filePath(spoiled);
    QByteArray bytes = readBytes(path);
    // Keeps the damage below within the file: index 8, the middle byte and the last nine bytes are
    // then separate places.
    QVERIFY(bytes.size() > 100);
    if (damage == "another passphrase") {
        QTemporaryDir other;
        QVERIFY(writeDiaryText(other.filePath("db2023.txt"),
                               lines({dateMarker(QDate(2023, 6, 1)), "kiwi of theirs"})));
        const Passphrase theirs(QByteArrayView("their lock"));
        QCOMPARE(convertDiary(other.path(), nullptr, &theirs, &error), ConversionOutcome::Done);
        // An undamaged file under a foreign key, read into memory before its folder is deleted at
        // the end of this block. It is put in place under either year's name.
        bytes = readBytes(other.filePath("db2023.txt.gpg"));
    } else if (damage == "flip start") {
        // Flipping one bit changes the byte whatever its value was; 0x41, for instance, becomes
        // 0x40.
        bytes[8] = char(bytes.at(8) ^ 0x01);
    } else if (damage == "flip middle") {
        bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01);
    } else if (damage == "cut") {
        bytes.chop(9);
    } else {
        bytes = messageWithoutIntegrityCheck();
    }
    QVERIFY(writeBytes(path, bytes));
    QByteArray found;
    QByteArray errors;
    QCOMPARE(runProgram({"--search", "kiwi", "--passphrase-fd", "0", dir->path()}, "kiwi-lock\n",
                        &found, &errors),
             1);
    // A line from the year that was not spoiled: with 2024 damaged it must come from 2023, and the
    // other way round. The jumble has to be searched in both cases.
    const QByteArray other = spoiled == "db2024.txt.gpg" ? "Kiwi in the garden" : "a kiwi, at last";
    QVERIFY2(found.contains(other) && found.contains("buy kiwis"), found.constData());
    // The whole error output is compared, so a second mention of the file or a message from a
    // library would fail here.
    QCOMPARE(errors,
             "quillory: Could not read \"" + QDir::toNativeSeparators(path).toUtf8() + "\": "
                     + said.toUtf8()
                     + ". The file is left as it is.\n"
                       "quillory: 1 file of the diary was not searched.\n");

    // A wrong passphrase still finds nothing and says why, in the program's
    // words only.
    QCOMPARE(runProgram({"--search", "kiwi", "--passphrase-fd", "0", dir->path()}, "wrong\n",
                        &found, &errors),
             1);
    QCOMPARE(found, QByteArray());
    QVERIFY2(errors.contains("The passphrase does not open the diary"), errors.constData());
    QVERIFY2(onlyOwnMessages(errors), errors.constData());
}

void TestCommandLineSearch::withoutFolderTheWindowsFolder_data()
{
    // Where the diary is, where the search starts, the folder the window
    // has stored ("" none); "DIARY" is the folder of the year files, "EMPTY"
    // one without, "GONE" one that is not there.
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");
    const QString found = "2023-06-01 Thursday\n  Kiwi in the garden\n";
    QTest::newRow("the folder chosen in the window, from elsewhere")
            << "EMPTY" << "DIARY" << 0 << found << QString();
    // An empty stored folder means that the test writes no setting at all.
    QTest::newRow("none chosen: the working directory")
            << "DIARY" << "" << 0 << found << QString();
    // The working directory holds the day searched for, yet the search must not fall back to it:
    // the exit code is 1 and nothing is printed.
    QTest::newRow("the chosen folder wins over the working directory")
            << "DIARY" << "EMPTY" << 1 << QString()
            << "quillory: \"EMPTY\" holds no year files; nothing was searched.\n";
    QTest::newRow("a working directory without year files says so")
            << "EMPTY" << "" << 1 << QString()
            << "quillory: \"EMPTY\" holds no year files; nothing was searched.\n";
    // A stored folder that is missing counts like a bad argument, hence 2 and not the 1 of an
    // empty folder.
    QTest::newRow("a chosen folder that is gone")
            << "DIARY" << "GONE" << 2 << QString()
            << "quillory: The DB folder \"GONE\" chosen in the window does not exist; give "
               "FOLDER.\n";
}

void TestCommandLineSearch::withoutFolderTheWindowsFolder()
{
    QFETCH(QString, workingDirectory);
    QFETCH(QString, stored);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    // Puts the real paths in place of the words, also inside a whole message. The name is taken by
    // value because replace() changes it; "gone" is a path in other that is never created.
    const auto folder = [&](QString name) {
        return name.replace("DIARY", dir->path())
                .replace("EMPTY", other.path())
                .replace("GONE", other.filePath("gone"));
    };
    // The temporary object is destroyed at the end of the statement, which writes the value out
    // before the search opens the settings.
    if (!stored.isEmpty())
        QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"))
                .setValue(QStringLiteral("dbFolder"), folder(stored));
    QVERIFY(QDir::setCurrent(folder(workingDirectory)));
    QCOMPARE(search({"--search", "garden"}), exitCode);
    QCOMPARE(out, expected);
    // Rows that succeed have an empty message, which any text starts with; the others fix the
    // first line.
    QVERIFY2(err.startsWith(folder(message)), qPrintable(err));
}

// Runs the tests with an application object that needs no display. The moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestCommandLineSearch)
#include "tst_command_line_search.moc"
