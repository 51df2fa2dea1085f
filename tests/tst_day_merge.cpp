// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_merge.h"
#include "diary_encryption.h"
#include "diary_store.h"
#include "merge_base.h"
#include "passphrase.h"
#include "test_files.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Two versions of a day merged into one, with and without the version both
// started from: which side's words and flag a day keeps, and that nothing
// the two share comes in twice. And the base itself: which version of a year
// file this computer keeps as one, and where.

class TestDayMerge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mergesTwoVersionsOfADay_data();
    void mergesTwoVersionsOfADay();
    void mergesTheUndoneFlag_data();
    void mergesTheUndoneFlag();
    void namesTheMergedDays();
    void keepsTheBaseOfWhatCameFromElsewhere();
    void keepsAnEncryptedDiarysBaseEncrypted();
};

namespace {

// "|" separates lines, so a row reads as the day it stands for; "-" is no
// base at all, "" an empty day.
QString day(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('|'), QLatin1Char('\n'));
}

} // namespace

void TestDayMerge::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestDayMerge::mergesTwoVersionsOfADay_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("bothChanged");
    QTest::newRow("changed on their side only")
            << day("a|b") << day("a|b") << day("a|b|c") << day("a|b|c") << true << false;
    QTest::newRow("changed on our side only")
            << day("a|b") << day("a|b|c") << day("a|b") << day("a|b|c") << false << false;
    QTest::newRow("a line removed on their side only")
            << day("a|b|c") << day("a|b|c") << day("a|c") << day("a|c") << true << false;
    QTest::newRow("both sides, other lines")
            << day("a|b|c") << day("x|a|b|c") << day("a|b|c|y") << day("x|a|b|c|y") << true
            << false;
    QTest::newRow("both added at the end: shared lines once, then ours, then theirs")
            << day("a|b") << day("a|b|mine") << day("a|b|theirs") << day("a|b|mine|theirs")
            << true << true;
    QTest::newRow("both changed one line: both versions stay")
            << day("rain") << day("rain all day") << day("rain, then sun")
            << day("rain all day|rain, then sun") << true << true;
    QTest::newRow("the same change on both sides")
            << day("a") << day("a|b") << day("a|b") << day("a|b") << false << false;
    QTest::newRow("no base, shared lines once")
            << "-" << day("a|b|mine|c") << day("a|b|theirs|c") << day("a|b|mine|theirs|c")
            << true << false;
    QTest::newRow("no base, lines only on their side")
            << "-" << day("a|c") << day("a|b|c|d") << day("a|b|c|d") << true << false;
    QTest::newRow("no base, our day empty") << "-" << "" << day("theirs") << day("theirs")
                                             << true << false;
    QTest::newRow("no base, the same words") << "-" << day("a|b") << day("a|b") << day("a|b")
                                              << false << false;
    QTest::newRow("no base, reordered lines")
            << "-" << day("a|b|c") << day("c|a|b") << day("c|a|b|c") << true << false;
    QTest::newRow("reordered on their side only")
            << day("a|b|c") << day("a|b|c") << day("c|a|b") << day("c|a|b") << true << false;
    QTest::newRow("white space at line starts is the user's")
            << "-" << day("  indented|\tand a tab") << day("  indented|\tand a tab") << day("  indented|\tand a tab")
            << false << false;
    QTest::newRow("white space at line starts differs: a line of its own")
            << "-" << day("  indented") << day("indented") << day("  indented|indented") << true
            << false;
    QTest::newRow("line ends and white space at line ends are no change")
            << "-" << QString("a\r\nb  \r\n\r\n") << QString("a\nb\n") << day("a|b")
            << false << false;
}

void TestDayMerge::mergesTwoVersionsOfADay()
{
    QFETCH(QString, base);
    QFETCH(QString, ours);
    QFETCH(QString, theirs);
    QFETCH(QString, merged);
    QFETCH(bool, changed);
    QFETCH(bool, bothChanged);
    const std::optional<DayVersion> baseDay =
            base == QLatin1String("-") ? std::nullopt : std::optional<DayVersion>({base, false});
    const MergedDay result = mergeDayVersions(baseDay, {ours, false}, {theirs, false});
    QVERIFY(!result.failed);
    QCOMPARE(mergeableText(result.day.text), merged);
    QCOMPARE(result.changed, changed);
    QCOMPARE(result.bothChanged, bothChanged);
    QVERIFY(!result.day.flagged);
    // Merged again with the other side, the day takes nothing more.
    const MergedDay again = mergeDayVersions(baseDay, result.day, {theirs, false});
    QCOMPARE(mergeableText(again.day.text), merged);
}

// "++++" marks a day not done; Mark Done or Mark Undone on one side stays.
void TestDayMerge::mergesTheUndoneFlag_data()
{
    QTest::addColumn<int>("base"); // -1: no base
    QTest::addColumn<bool>("ours");
    QTest::addColumn<bool>("theirs");
    QTest::addColumn<bool>("merged");
    QTest::newRow("marked done on their side") << 1 << true << false << false;
    QTest::newRow("marked done on our side") << 1 << false << true << false;
    QTest::newRow("marked undone on their side") << 0 << false << true << true;
    QTest::newRow("marked undone on our side") << 0 << true << false << true;
    QTest::newRow("done on both") << 1 << false << false << false;
    QTest::newRow("no base: undone on either side stays undone") << -1 << false << true << true;
    QTest::newRow("no base: done on both") << -1 << false << false << false;
}

void TestDayMerge::mergesTheUndoneFlag()
{
    QFETCH(int, base);
    QFETCH(bool, ours);
    QFETCH(bool, theirs);
    QFETCH(bool, merged);
    const std::optional<DayVersion> baseDay =
            base < 0 ? std::nullopt : std::optional<DayVersion>({QStringLiteral("Call Anna"), base == 1});
    const MergedDay result = mergeDayVersions(baseDay, {QStringLiteral("Call Anna"), ours},
                                              {QStringLiteral("Call Anna"), theirs});
    QCOMPARE(result.day.flagged, merged);
    QCOMPARE(result.changed, merged != ours);
    QCOMPARE(result.day.text, QStringLiteral("Call Anna"));
}

void TestDayMerge::namesTheMergedDays()
{
    QCOMPARE(mergedDaysNote({QDate(2024, 1, 15), QDate(2024, 3, 3)}),
             QStringLiteral("Merged with changes made elsewhere into 2024-01-15, 2024-03-03."));
}

namespace {

unsigned modeOf(const QString &path)
{
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

// A load takes the year file as the base when it came from elsewhere (the
// first time, or written over by another program), never what this computer
// saved itself, and not while a conflict copy of it lies beside it.
void TestDayMerge::keepsTheBaseOfWhatCameFromElsewhere()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString yearFile = dir.filePath("db2024.txt");
    const QString first = lines({M15, "first"});
    QVERIFY(writeDiaryText(yearFile, first));
    QString text;
    QString error;
    QVERIFY(!readMergeBase(yearFile, nullptr, &text));
    QVERIFY2(loadDay(nullptr, dir.path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QString base;
    QVERIFY(readMergeBase(yearFile, nullptr, &base));
    QCOMPARE(base, first);
    // Outside the DB folder, private to its owner.
    const QString basePath = mergeBaseFolder(dir.path()) + QStringLiteral("/db2024.txt");
    QVERIFY(!basePath.startsWith(dir.path()));
    QCOMPARE(QString::number(modeOf(basePath), 8), QStringLiteral("600"));
    QCOMPARE(QString::number(modeOf(mergeBaseFolder(dir.path())), 8), QStringLiteral("700"));

    // This computer's own save is no base, loaded again or not.
    QVERIFY2(saveDay(nullptr, dir.path(), QDate(2024, 1, 15), QString(), QStringLiteral("mine"),
                     &error),
             qPrintable(error));
    QVERIFY2(loadDay(nullptr, dir.path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QVERIFY(readMergeBase(yearFile, nullptr, &base));
    QCOMPARE(base, first);

    // Replaced from elsewhere while a conflict copy lies beside it: the base
    // stays what both started from, for the copy's merge.
    QVERIFY(writeDiaryText(dir.filePath("db2024.sync-conflict-20241101-101010-ABCDEFG.txt"),
                           lines({M15, "mine"})));
    const QString theirs = lines({M15, "theirs"});
    QVERIFY(writeDiaryText(yearFile, theirs));
    QVERIFY2(loadDay(nullptr, dir.path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QVERIFY(readMergeBase(yearFile, nullptr, &base));
    QCOMPARE(base, first);

    // Without one, what came from elsewhere is the new base.
    QVERIFY(QFile::remove(dir.filePath("db2024.sync-conflict-20241101-101010-ABCDEFG.txt")));
    QVERIFY2(loadDay(nullptr, dir.path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QVERIFY(readMergeBase(yearFile, nullptr, &base));
    QCOMPARE(base, theirs);
}

void TestDayMerge::keepsAnEncryptedDiarysBaseEncrypted()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Passphrase key(QStringView(u"k"));
    QString error;
    // A plain diary's base is plain; encrypting the diary lets it go.
    QVERIFY(writeDiaryText(dir.filePath("db2024.txt"), lines({M15, "Secret words"})));
    QString text;
    QVERIFY2(loadDay(nullptr, dir.path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    const QString plainBase = mergeBaseFolder(dir.path()) + QStringLiteral("/db2024.txt");
    QVERIFY(QFile::exists(plainBase));
    QCOMPARE(convertDiary(dir.path(), nullptr, &key, &error), ConversionOutcome::Done);
    QVERIFY(!QFile::exists(plainBase));
    // Written over elsewhere, as a sync tool does: a new file.
    const QString yearFile = dir.filePath("db2024.txt.gpg");
    QVERIFY(QFile::copy(yearFile, yearFile + ".new"));
    QVERIFY(QFile::remove(yearFile));
    QVERIFY(QFile::rename(yearFile + ".new", yearFile));
    QVERIFY2(loadDay(nullptr, dir.path(), QDate(2024, 1, 15), &text, &error, nullptr, &key),
             qPrintable(error));
    const QString basePath = mergeBaseFolder(dir.path()) + QStringLiteral("/db2024.txt.gpg");
    QVERIFY(QFile::exists(basePath));
    QVERIFY(!readBytes(basePath).contains(utf16WithBom(QStringLiteral("Secret")).mid(2)));
    QString base;
    QVERIFY(!readMergeBase(yearFile, nullptr, &base) || !base.contains(QStringLiteral("Secret")));
    QVERIFY(readMergeBase(yearFile, &key, &base));
    QVERIFY(base.contains(QStringLiteral("Secret words")));
}

QTEST_GUILESS_MAIN(TestDayMerge)
#include "tst_day_merge.moc"
