#include "clock.h"
#include "day_text.h"
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"
#include "markers.h"
#include "store_folder.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {
const QString CRLF = QStringLiteral("\r\n");

} // namespace

class TestDayStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileNames_data();
    void fileNames();
    void newYearFile_data();
    void newYearFile();
    void findsDayText_data();
    void findsDayText();
    void insertsMissingMarker_data();
    void insertsMissingMarker();
    void replacesDayText_data();
    void replacesDayText();
    void repeatedSavesKeepText();
    void storesWholeFile_data();
    void storesWholeFile();

    void loadCreatesYearFile();
    void loadInsertsMissingMarkerIntoFile();
    void existingFileIsLeftAlone();
    void jumbleFileStartsEmpty();
    void saveReadsUtf8AndWritesUtf16();
    void saveRefusesUndecodableFile();
    void failedSaveLeavesFileAsItWas_data();
    void failedSaveLeavesFileAsItWas();
    void injectedFaultsNeverLoseTheFile_data();
    void injectedFaultsNeverLoseTheFile();
    void saveKeepsPermissions();
    void backupCopiesThisYearsFile();

private:
    std::unique_ptr<StoreFolder> dir;
    QString path(const QString &name) const { return dir->path(name); }
};

void TestDayStore::init()
{
    dir = std::make_unique<StoreFolder>();
    QVERIFY(dir->isValid());
}

void TestDayStore::cleanup()
{
    dir.reset();
}

void TestDayStore::fileNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("year file") << "" << 2024 << "standard" << "db2024.txt";
    QTest::newRow("backup") << "" << 2024 << "backup" << "Backup/db2024_20240115093000.bak";
    QTest::newRow("scratch") << "" << 0 << "tmp1" << "tmp1.db";
    QTest::newRow("staging") << "" << 0 << "tmp2" << "tmp2.db";
    QTest::newRow("date fix") << "" << 0 << "datefix" << "dateFixTmp.db";
    QTest::newRow("jumble") << "" << -1 << "jumble" << "jumble.txt";
    QTest::newRow("other kind") << "" << 2024 << "odd" << "db2024";
    QTest::newRow("folder") << "C:/Notes" << 2024 << "standard" << "C:/Notes/db2024.txt";
    QTest::newRow("folder backup") << "C:/Notes" << 2024 << "backup"
                                   << "C:/Notes/Backup/db2024_20240115093000.bak";
}

void TestDayStore::fileNames()
{
    QFETCH(QString, folder);
    QFETCH(int, year);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QCOMPARE(getFolderSeparator(folder), folder.isEmpty() ? QString() : QStringLiteral("/"));
    QCOMPARE(getFilename(folder, year, type, currentDateTime()), name);
}

void TestDayStore::newYearFile_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("leap year") << 2024 << 366 << "|||| Monday 2024-01-01" << "|||| Tuesday 2024-12-31";
    QTest::newRow("common year") << 2023 << 365 << "|||| Sunday 2023-01-01" << "|||| Sunday 2023-12-31";
}

void TestDayStore::newYearFile()
{
    QFETCH(int, year);
    QFETCH(int, days);
    QFETCH(QString, first);
    QFETCH(QString, last);
    const QString text = newYearFileText(year);
    QCOMPARE(text.count(QStringLiteral("|||| ")), days);
    QVERIFY(text.startsWith(first + CRLF + CRLF + QStringLiteral("|||| ")));
    QVERIFY(text.endsWith(CRLF + last + CRLF + CRLF));
}

void TestDayStore::findsDayText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    QTest::newRow("between days") << lines({M14, "a", M15, "b", "c", M16, "d"}) << true
                                  << "b\r\nc\r\n";
    QTest::newRow("last day") << lines({M14, "a", M15, "b"}) << true << "b\r\n";
    QTest::newRow("flagged marker") << lines({M15 + "++++", "b", M16}) << true << "b\r\n";
    QTest::newRow("line ends kept") << "|||| Monday 2024-01-15\nb\rc\r\n|||| x" << true << "b\rc\r\n";
    QTest::newRow("cut at bars in text") << lines({M15, "b", "x |||| y", "c", M16}) << true << "b\r\n";
    QTest::newRow("first of two copies") << lines({M15, "one", M16, "two", M15, "three"}) << true
                                         << "one\r\n";
    QTest::newRow("missing") << lines({M14, "a", M16}) << false << "";
    QTest::newRow("other spelling is not the day") << lines({"|||| monday 2024-1-15", "a"}) << false
                                                   << "";
}

void TestDayStore::findsDayText()
{
    QFETCH(QString, file);
    QFETCH(bool, found);
    QFETCH(QString, text);
    const DayText day = findDayText(file, M15);
    QCOMPARE(day.found, found);
    QCOMPARE(day.text, text);
}

void TestDayStore::insertsMissingMarker_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fixed");
    QTest::newRow("between neighbours") << lines({M14, "a", M16, "b"})
                                        << lines({M14, "a", M15, "", M16, "b"});
    QTest::newRow("after every marker") << lines({M14, "a"}) << lines({M14, "a", M15, ""});
    QTest::newRow("zero-byte file") << "" << lines({M15, ""});
    QTest::newRow("line ends normalised") << "|||| Sunday 2024-01-14\na\r|||| Tuesday 2024-01-16\nb"
                                          << lines({M14, "a", M15, "", M16, "b"});
    QTest::newRow("unreadable marker before kept")
            << lines({M14, "a", "|||| junk", "b", M16})
            << lines({M14, "a", "|||| junk", "b", M15, "", M16});
    QTest::newRow("unreadable marker triggers")
            << lines({M14, "a", "|||| junk", "b", "|||| Sundy 2024-01-16", "c"})
            << lines({M14, "a", "|||| junk", "b", M15, "", "|||| Sundy 2024-01-16", "c"});
    QTest::newRow("unreadable first marker is day one")
            << lines({"|||| junk", "a", M16}) << lines({"|||| junk", "a", M15, "", M16});
    QTest::newRow("words beside bars in a day's text kept")
            << lines({M14, "see x |||| y", M16})
            << lines({M14, "see x |||| y", M15, "", M16});
    QTest::newRow("markers after insertion untouched")
            << lines({M16, "|||| junk"}) << lines({M15, "", M16, "|||| junk"});
    QTest::newRow("odd spelling of the day stays")
            << lines({M14, "|||| monday 2024-1-15", "x", M16})
            << lines({M14, "|||| monday 2024-1-15", "x", M15, "", M16});
}

void TestDayStore::insertsMissingMarker()
{
    QFETCH(QString, file);
    QFETCH(QString, fixed);
    QCOMPARE(insertMarkerInOrder(file, QDate(2024, 1, 15)), fixed);
}

void TestDayStore::replacesDayText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("saved");
    const QString file = lines({M14, "a", M15, "old", "old2", M16, "c"});
    QTest::newRow("replaces text") << file << "" << "new\nnew2" << lines({M14, "a", M15, "new", "new2", "", M16, "c"});
    QTest::newRow("writes flag") << file << "++++" << "new" << lines({M14, "a", M15 + "++++", "new", "", M16, "c"});
    QTest::newRow("clears flag and rest of line") << lines({M15 + "++++ extra", "old"}) << "" << "new"
                                                  << lines({M15, "new", ""});
    QTest::newRow("trailing empty lines dropped") << file << "" << "one\n\n\n  " << lines({M14, "a", M15, "one", "", M16, "c"});
    QTest::newRow("empty content") << file << "" << "" << lines({M14, "a", M15, "", "", M16, "c"});
    QTest::newRow("last day of file") << lines({M14, "a", M15, "old"}) << "" << "new" << lines({M14, "a", M15, "new", ""});
    QTest::newRow("line ends normalised") << "|||| Sunday 2024-01-14\na\r\r\n|||| Monday 2024-01-15\nold\n|||| Tuesday 2024-01-16\rc"
                                          << "" << "new" << lines({M14, "a", "", M15, "new", "", M16, "c"});
    QTest::newRow("missing marker inserted") << lines({M14, "a", M16, "c"}) << "" << "new"
                                             << lines({M14, "a", M15, "new", "", M16, "c"});
    QTest::newRow("zero-byte file") << "" << "++++" << "new" << lines({M15 + "++++", "new", ""});
    QTest::newRow("only first copy replaced") << lines({M15, "one", M16, "two", M15, "three"}) << "" << "new"
                                              << lines({M15, "new", "", M16, "two", M15, "three"});
    QTest::newRow("bars in text kept below") << lines({M15, "b", "x |||| y", "c", M16}) << "" << "new"
                                             << lines({M15, "new", "", "x |||| y", "c", M16});
    QTest::newRow("bars typed into text") << lines({M15, "old", M16}) << "" << "a\nx |||| y"
                                          << lines({M15, "a", "x |||| y", "", M16});
}

void TestDayStore::replacesDayText()
{
    QFETCH(QString, file);
    QFETCH(QString, flag);
    QFETCH(QString, content);
    QFETCH(QString, saved);
    QCOMPARE(replaceDayText(file, QDate(2024, 1, 15), flag, content), saved);
}

void TestDayStore::repeatedSavesKeepText()
{
    QString file = lines({M15, "one", M16, "two", M15, "three"});
    for (int i = 0; i < 3; ++i) {
        const DayText day = findDayText(file, M15);
        file = replaceDayText(file, QDate(2024, 1, 15), QString(), day.text);
    }
    QCOMPARE(file, lines({M15, "one", "", M16, "two", M15, "three"}));
}

void TestDayStore::storesWholeFile_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("stored");
    QTest::newRow("one line") << "note" << lines({"note", ""});
    QTest::newRow("empty") << "" << lines({"", ""});
    QTest::newRow("trailing blanks stripped") << "a \t\n" + M15 + "++++  \nb\x1f" << lines({"a", M15 + "++++", "b", ""});
    QTest::newRow("trailing lines dropped") << "a\n\n\n" << lines({"a", ""});
    QTest::newRow("leading space kept") << "  a" << lines({"  a", ""});
}

void TestDayStore::storesWholeFile()
{
    QFETCH(QString, content);
    QFETCH(QString, stored);
    QCOMPARE(wholeFileText(content), stored);
}

void TestDayStore::loadCreatesYearFile()
{
    QString text;
    QString error;
    QVERIFY2(loadDay(dir->path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QCOMPARE(text, CRLF);
    QCOMPARE(readDiaryText(path("db2024.txt")), newYearFileText(2024));
    QVERIFY(!QFile::exists(path("tmp1.db")));
}

void TestDayStore::loadInsertsMissingMarkerIntoFile()
{
    QVERIFY(writeDiaryText(path("db2024.txt"), lines({M14, "a", M16, "b"})));
    QString text;
    QString error;
    QVERIFY2(loadDay(dir->path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QCOMPARE(text, CRLF);
    QCOMPARE(readDiaryText(path("db2024.txt")), lines({M14, "a", M15, "", M16, "b"}));
    QVERIFY(!QFile::exists(path("dateFixTmp.db")));
}

void TestDayStore::existingFileIsLeftAlone()
{
    QVERIFY(writeBytes(path("db2024.txt"), "no markers"));
    QString error;
    QVERIFY(checkDatabaseFile(path("db2024.txt"), 2024, &error));
    QCOMPARE(readBytes(path("db2024.txt")), QByteArray("no markers"));
}

void TestDayStore::jumbleFileStartsEmpty()
{
    QString text = QStringLiteral("x");
    QString error;
    QVERIFY2(loadWholeFile(path("sub/jumble.txt"), -1, &text, &error), qPrintable(error));
    QCOMPARE(text, QString());
    QCOMPARE(QFileInfo(path("sub/jumble.txt")).size(), qint64(0));
}

void TestDayStore::saveReadsUtf8AndWritesUtf16()
{
    QVERIFY(writeBytes(path("db2024.txt"), lines({M15, "ære", M16}).toUtf8()));
    QString text;
    QString error;
    QVERIFY2(loadDay(dir->path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QCOMPARE(text, QStringLiteral("ære\r\n"));
    QVERIFY2(saveDay(dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("øl"), &error),
             qPrintable(error));
    QCOMPARE(readDiaryText(path("db2024.txt")), lines({M15, "øl", "", M16}));
}

void TestDayStore::saveRefusesUndecodableFile()
{
    const QByteArray latin1 = "|||| Monday 2024-01-15\r\ncaf\xE9\r\n";
    QVERIFY(writeBytes(path("db2024.txt"), latin1));
    QString text;
    QString error;
    QVERIFY(!loadDay(dir->path(), QDate(2024, 1, 15), &text, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path("db2024.txt"))), qPrintable(error));
    QVERIFY(!saveDay(dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"), &error));
    QCOMPARE(readBytes(path("db2024.txt")), latin1);
}

void TestDayStore::failedSaveLeavesFileAsItWas_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::newRow("folder where the year file goes") << "db2024.txt";
}

void TestDayStore::failedSaveLeavesFileAsItWas()
{
    QFETCH(QString, obstacle);
    const QString old = lines({M15, "old", M16});
    if (obstacle != QLatin1String("db2024.txt"))
        QVERIFY(writeDiaryText(path("db2024.txt"), old));
    QVERIFY(QDir(dir->path()).mkdir(obstacle));
    QString error;
    QVERIFY(!saveDay(dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"), &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(dir->path())), qPrintable(error));
    if (obstacle != QLatin1String("db2024.txt"))
        QCOMPARE(readDiaryText(path("db2024.txt")), old);
    QVERIFY(QFileInfo(path(obstacle)).isDir());
}

void TestDayStore::injectedFaultsNeverLoseTheFile_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    for (int e : {ENOSPC, EIO, EACCES, EROFS}) {
        QTest::addRow("%s once", strerror(e)) << e << int(fileio::FaultMode::Once);
        QTest::addRow("%s from then on", strerror(e)) << e << int(fileio::FaultMode::Persistent);
    }
    QTest::newRow("short write") << 0 << int(fileio::FaultMode::ShortWrite);
}

void TestDayStore::injectedFaultsNeverLoseTheFile()
{
    QFETCH(int, error);
    QFETCH(int, mode);
    const QString old = lines({M14, "a", M15, "old", M16});
    const QString fresh = lines({M14, "a", M15, "new", "", M16});
    for (int step = 1; step < 100; ++step) {
        QVERIFY(writeDiaryText(path("db2024.txt"), old));
        fileio::injectFault(step, error, fileio::FaultMode(mode));
        QString message;
        const bool saved = saveDay(dir->path(), QDate(2024, 1, 15), QString(),
                                   QStringLiteral("new"), &message);
        const int steps = fileio::stepsTaken();
        fileio::resetFaults();
        const QString onDisk = readDiaryText(path("db2024.txt"));
        QVERIFY2(onDisk == (saved ? fresh : old), qPrintable(QStringLiteral("step %1").arg(step)));
        QCOMPARE(saved, message.isEmpty());
        QVERIFY(!QFile::exists(path("tmp1.db")));
        if (steps < step)
            return;
    }
    QFAIL("the save never finished");
}

void TestDayStore::saveKeepsPermissions()
{
    QVERIFY(writeDiaryText(path("db2024.txt"), lines({M15, "old"})));
    QVERIFY(QFile::setPermissions(path("db2024.txt"), QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions before = QFile::permissions(path("db2024.txt"));
    QVERIFY(!(before & QFile::ReadOther));
    QString error;
    QVERIFY2(saveDay(dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"), &error),
             qPrintable(error));
    QCOMPARE(QFile::permissions(path("db2024.txt")), before);
    QCOMPARE(readDiaryText(path("db2024.txt")), lines({M15, "new", ""}));
}

void TestDayStore::backupCopiesThisYearsFile()
{
    QVERIFY(writeDiaryText(path("db2024.txt"), lines({M15, "kept"})));
    QString error;
    QVERIFY2(createBackup(dir->path(), currentDateTime(), &error), qPrintable(error));
    QCOMPARE(readBytes(path("Backup/db2024_20240115093000.bak")), readBytes(path("db2024.txt")));
    QVERIFY(!QFile::exists(path("tmp1.db")));
    QVERIFY(!QFile::exists(path("Backup/tmp1.db")));
}

QTEST_GUILESS_MAIN(TestDayStore)
#include "tst_day_store.moc"
