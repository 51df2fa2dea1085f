// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line_search.h"
#include "markers.h"
#include "program_run.h"
#include "test_files.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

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
    void withoutFolderTheWindowsFolder_data();
    void withoutFolderTheWindowsFolder();

private:
    int search(const QStringList &arguments);
    std::unique_ptr<QTemporaryDir> dir;
    QString out;
    QString err;
};

void TestCommandLineSearch::initTestCase()
{
    // A search without FOLDER reads the folder chosen in the window's
    // settings: these are the test's own.
    static QTemporaryDir settingsFolder;
    QVERIFY(settingsFolder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
}

void TestCommandLineSearch::cleanup()
{
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).clear();
    QDir::setCurrent(QDir::tempPath());
}

void TestCommandLineSearch::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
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
    return searchFromCommandLine(QStringList{"quillory"} + arguments, outStream, errStream);
}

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
    QTest::newRow("two words in the same day, lines with either")
            << QStringList{"--search", "kiwi rain"} << 0
            << "2023-06-03 Saturday\n  kiwi and rain\n\n"
               "2024-01-15 Monday\n  a kiwi, at last\n  rain\n";
    QTest::newRow("a range leaves the jumble out")
            << QStringList{"--search", "kiwi", "--from", "2023-06-02", "--to", "2023-12-31"} << 0
            << "2023-06-03 Saturday\n  kiwi and rain\n";
    QTest::newRow("letters folded as the panel folds them")
            << QStringList{"--search", "soren"} << 0 << "2023-06-02 Friday\n  Søren came by\n";
    QTest::newRow("a phrase") << QStringList{"--search", "\"in the garden\""} << 0
                              << "2023-06-01 Thursday\n  Kiwi in the garden\n";
    QTest::newRow("nothing found") << QStringList{"--search", "banana"} << 1 << "";
}

void TestCommandLineSearch::printsDaysAndTheirLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    QCOMPARE(search(arguments << dir->path()), exitCode);
    QCOMPARE(out, expected);
    QCOMPARE(err, QString());
}

void TestCommandLineSearch::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no words") << QStringList{"--search"} << "--search needs a value.";
    QTest::newRow("only white space") << QStringList{"--search", "  "}
                                      << "--search needs the words to look for.";
    QTest::newRow("not a date") << QStringList{"--search", "kiwi", "--from", "1.6.2023"}
                                << "--from: \"1.6.2023\" is not a date of the form YYYY-MM-DD.";
    QTest::newRow("range backwards")
            << QStringList{"--search", "kiwi", "--from", "2024-01-01", "--to", "2023-01-01"}
            << "--from comes after --to.";
    QTest::newRow("unknown option") << QStringList{"--search", "kiwi", "--all"}
                                    << "Unexpected argument \"--all\".";
    QTest::newRow("two folders") << QStringList{"--search", "kiwi", ".", "."}
                                 << "Unexpected argument \".\".";
    QTest::newRow("no such folder") << QStringList{"--search", "kiwi", "/no/such/folder"}
                                    << "There is no folder \"/no/such/folder\".";
}

void TestCommandLineSearch::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QCOMPARE(search(arguments), 2);
    QCOMPARE(out, QString());
    QVERIFY2(err.startsWith("quillory: " + message + "\nUsage: quillory --search"), qPrintable(err));
}

void TestCommandLineSearch::unreadableFileIsNamed()
{
    // A year file that leads nowhere: named, and the other years still searched.
    QVERIFY(QFile::link(dir->filePath("gone.txt"), dir->filePath("db2022.txt")));
    QCOMPARE(search({"--search", "rain", dir->path()}), 0);
    QVERIFY2(err.contains("db2022.txt"), qPrintable(err));
    QVERIFY(out.startsWith("2023-06-03 Saturday\n"));
}

void TestCommandLineSearch::theProgramSearchesWithoutADisplay()
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(QUILLORY_PATH, {"--search", "garden", dir->path()});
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
    const QString diary = dir->filePath("locked");
    QVERIFY(QDir().mkpath(diary));
    QVERIFY(writeBytes(diary + "/db2024.txt.gpg", QByteArray("\xC3\x0D not really", 13)));
    QVERIFY(QDir().mkpath(dir->filePath("notes")));
    QVERIFY(writeBytes(dir->filePath("notes/2024-01-15.md"), "kiwi"));
    QProcess program;
    program.setWorkingDirectory(dir->path());
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // No passphrase comes: the input ends at once.
    program.start(QUILLORY_PATH, arguments << "--passphrase-fd" << "0" << diary);
    QVERIFY(program.waitForStarted());
    program.closeWriteChannel();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 1);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(errors.contains("holds an encrypted diary"), qPrintable(errors));
    QCOMPARE(QDir(diary).entryList(QDir::Files), QStringList{"db2024.txt.gpg"});
}


void TestCommandLineSearch::encryptedDiaryIsSearchedWithItsPassphrase()
{
    QByteArray out;
    QByteArray errors;
    QCOMPARE(runProgram({"--encrypt-diary", "--passphrase-fd", "0", dir->path()}, "kiwi-lock\n",
                        &out, &errors),
             0);
    QVERIFY(QFile::exists(dir->filePath("db2023.txt.gpg")));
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
    QTest::newRow("none chosen: the working directory")
            << "DIARY" << "" << 0 << found << QString();
    QTest::newRow("the chosen folder wins over the working directory")
            << "DIARY" << "EMPTY" << 1 << QString()
            << "quillory: \"EMPTY\" holds no year files; nothing was searched.\n";
    QTest::newRow("a working directory without year files says so")
            << "EMPTY" << "" << 1 << QString()
            << "quillory: \"EMPTY\" holds no year files; nothing was searched.\n";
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
    const auto folder = [&](QString name) {
        return name.replace("DIARY", dir->path())
                .replace("EMPTY", other.path())
                .replace("GONE", other.filePath("gone"));
    };
    if (!stored.isEmpty())
        QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"))
                .setValue(QStringLiteral("dbFolder"), folder(stored));
    QVERIFY(QDir::setCurrent(folder(workingDirectory)));
    QCOMPARE(search({"--search", "garden"}), exitCode);
    QCOMPARE(out, expected);
    QVERIFY2(err.startsWith(folder(message)), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestCommandLineSearch)
#include "tst_command_line_search.moc"
