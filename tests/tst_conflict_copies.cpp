// SPDX-License-Identifier: GPL-3.0-or-later
#include "conflict_copies.h"
#include "merge_base.h"
#include "day_text.h"
#include "diary_encryption.h"
#include "diary_import.h"
#include "file_io.h"
#include "import_sources.h"
#include "passphrase.h"
#include "test_files.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Conflict copies of a year file: which names are taken for one, which are
// offered, their days merged into the year file with the import's rules,
// merging twice, and moving a merged copy aside.

namespace {

// The line end in the year files as these tests expect them. Several checks compare whole files,
// so expected texts have to be joined with it too.
const QString CRLF = QStringLiteral("\r\n");
// A name recognised as a copy of db2024.txt; most tests with a single copy write it under this
// name.
const QString dropboxName = QStringLiteral("db2024 (conflicted copy 2024-11-01).txt");

// The 2024 year file with 15 January holding dayText (flagged: undone).
QString yearWithDay15(const QString &dayText, bool flagged = false)
{
    QString file = yearFileFixture(2024);
    // An empty text without the flag yields exactly the string searched for below, so the fixture
    // comes back as it was.
    const QString day = M15 + (flagged ? QStringLiteral("++++") : QString()) + CRLF
            + (dayText.isEmpty() ? CRLF : dayText + CRLF + CRLF);
    return file.replace(M15 + CRLF + CRLF, day);
}

} // namespace

// Checks conflict copies from recognising them to setting them aside. A test writes a year file
// and one or more copies into a fresh folder, reads a copy with readImportSource, asks planImport
// what would change and lets writeImport do it. Most merges are then planned a second time, since
// a merge that has been done must leave nothing to do. Where a base matters, it is recorded with
// noteFileRead before the two sides are written, because it stands for the version from which both
// departed. Results are compared as whole files, so a change to an unrelated day fails as well.
class TestConflictCopies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void recognisesCopyNames_data();
    void recognisesCopyNames();
    void offersCopiesBesideTheirYearFile();
    void encryptedDiaryOffersAndMergesItsCopies();
    void mergesTheCopyDayByDay_data();
    void mergesTheCopyDayByDay();
    void mergesAgainstTheBase_data();
    void mergesAgainstTheBase();
    void aCopyIdenticalToTheYearFileMergesNothing_data();
    void aCopyIdenticalToTheYearFileMergesNothing();
    void aCopysNameOpensNoDay();
    void linesOpeningNoDayStayInTheirDay();
    void movesTheCopyAside();

private:
    std::unique_ptr<QTemporaryDir> dir;
    // Without a name it gives the folder itself. It needs the folder that init() makes, so it
    // cannot be used in initTestCase() or in the functions that supply rows.
    QString diaryPath(const QString &name = QString()) const
    {
        return name.isEmpty() ? dir->path() : dir->filePath(name);
    }
};

void TestConflictCopies::initTestCase()
{
    // The bases of merges are kept in the data folder.
    QStandardPaths::setTestModeEnabled(true);
}

void TestConflictCopies::init()
{
    // Each row starts with an empty folder at a new path; the previous one is deleted by this
    // assignment.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    fileio::resetFaults();
}

// The number is the year the copy belongs to, and 0 means that the name is not taken for a
// conflict copy.
void TestConflictCopies::recognisesCopyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("year");
    QTest::newRow("Syncthing") << "db2024.sync-conflict-20241101-101010-ABCDEFG.txt" << 2024;
    QTest::newRow("Dropbox") << "db2024 (conflicted copy 2024-11-01).txt" << 2024;
    QTest::newRow("Dropbox, naming the machine's owner")
            << "db2024 (Anna's conflicted copy 2024-11-01).txt" << 2024;
    QTest::newRow("Nextcloud, with the time") << "db2024 (conflicted copy 2024-11-01 101010).txt"
                                              << 2024;
    // The program's own copies carry fourteen digits after "conflict-", date and time together,
    // and may end in a counter.
    QTest::newRow("this program's save") << "db2024.txt.conflict-20241101101010" << 2024;
    QTest::newRow("this program's save, second of a second") << "db2024.txt.conflict-20241101101010-2"
                                                             << 2024;
    // A sync tool can copy a copy, so the endings may be stacked. The year still comes from the
    // front of the name.
    QTest::newRow("Syncthing's copy of a Syncthing copy")
            << "db2024.sync-conflict-20241101-101010-ABCDEFG.sync-conflict-20241102-101010-HIJ.txt"
            << 2024;
    QTest::newRow("Syncthing's copy of this program's")
            << "db2024.txt.sync-conflict-20241102-101010-HIJ.conflict-20241101101010" << 2024;
    QTest::newRow("Dropbox's copy of a Syncthing copy")
            << "db2024.sync-conflict-20241101-101010-ABCDEFG (conflicted copy 2024-11-02).txt"
            << 2024;
    // Stacked endings do not relax the rule for the year: five digits are refused here just as in
    // the plain name further down.
    QTest::newRow("a copy of a five-digit name")
            << "db20245.sync-conflict-20241101-101010-ABCDEFG.sync-conflict-20241102-101010-HIJ.txt"
            << 0;
    // Fewer than four digits are accepted, whereas a leading zero is refused below.
    QTest::newRow("a year of one digit") << "db7.sync-conflict-20241101-101010-ABCDEFG.txt" << 7;
    QTest::newRow("the year file itself") << "db2024.txt" << 0;
    QTest::newRow("a backup") << "db2024.txt.bak" << 0;
    QTest::newRow("five digits") << "db20245.txt" << 0;
    QTest::newRow("five digits, as a Syncthing copy")
            << "db20245.sync-conflict-20241101-101010-ABCDEFG.txt" << 0;
    QTest::newRow("a leading zero") << "db02024 (conflicted copy 2024-11-01).txt" << 0;
    QTest::newRow("the jumble's copy") << "jumble.txt.conflict-20241101101010" << 0;
    // The name alone gives 0 here. An encrypted diary opened with its passphrase does offer a copy
    // of this name, as encryptedDiaryOffersAndMergesItsCopies() shows.
    QTest::newRow("an encrypted copy") << "db2024.txt.gpg.conflict-20241101101010" << 0;
    // Four digits after "conflict-" instead of the fourteen of a real copy.
    QTest::newRow("a scratch file") << "db2024.txt.conflict-2024" << 0;
    QTest::newRow("Syncthing's temporary file")
            << ".syncthing.db2024.txt.tmp" << 0;
    QTest::newRow("another word in brackets") << "db2024 (copy).txt" << 0;
    // Legal in a file name, but no sync tool makes one: the name would go
    // into the year file on the merge's separator line.
    QTest::newRow("a line end opening a day in the owner's name")
            << "db2024 (x\n|||| Wednesday 2024-01-17++++\ny's conflicted copy 2024-11-01).txt"
            << 0;
    QTest::newRow("a carriage return in a Syncthing copy's name")
            << "db2024.sync-conflict-20241101-101010-AB\rCD.txt" << 0;
    QTest::newRow("a tab in the owner's name") << "db2024 (An\tna's conflicted copy 2024-11-01).txt"
                                               << 0;
    QTest::newRow("a line separator in the owner's name")
            << QStringLiteral("db2024 (An\u2028na's conflicted copy 2024-11-01).txt") << 0;
}

void TestConflictCopies::recognisesCopyNames()
{
    QFETCH(QString, name);
    QFETCH(int, year);
    QCOMPARE(yearOfConflictCopy(name), year);
    // Given to the import, a copy is read as one of this program's files.
    QTemporaryDir other;
    // The same text of 2024 is written under each name, so the name alone decides which format is
    // guessed.
    const QString path = other.filePath(name);
    QVERIFY(writeDiaryText(path, yearFileFixture(2024)));
    QString reason;
    const std::optional<ImportFormat> format = guessImportFormat(path, &reason);
    // Checked in both directions: a copy's name must give this program's format, and a name with
    // year 0 must not, db2024.txt itself included. An empty optional compares as unequal and so
    // counts as not this format.
    QCOMPARE(format == ImportFormat::Quillory, year > 0);
}

void TestConflictCopies::offersCopiesBesideTheirYearFile()
{
    QVERIFY(writeDiaryText(diaryPath("db2024.txt"), yearFileFixture(2024)));
    QVERIFY(writeDiaryText(diaryPath("db2022.txt"), yearFileFixture(2022)));
    // Two of the five are copies with their year file beside them. They hold the text of 2024
    // throughout, also the one named for 2022, so the year offered comes from the name and not
    // from the content.
    for (const char *name : {"db2024 (conflicted copy 2024-11-01).txt",
                             "db2022.txt.conflict-20221231235959",
                             // No year file of 2023 beside it: nothing to merge into.
                             "db2023.sync-conflict-20241101-101010-ABCDEFG.txt",
                             "db2024.txt.bak", "db20245.txt"})
        QVERIFY(writeDiaryText(diaryPath(QString::fromLatin1(name)), yearFileFixture(2024)));
    // A copy that already lies in Backup has a perfectly good name but must not be offered again,
    // as only the diary folder itself is looked through.
    QVERIFY(QDir().mkpath(diaryPath("Backup")));
    QVERIFY(writeDiaryText(diaryPath("Backup/db2024.txt.conflict-20241101101010"),
                           yearFileFixture(2024)));

    const DiaryFolder folder(diaryPath(), nullptr);
    QStringList offered;
    // Name and year are joined into one string, so that comparing a single list checks both, and
    // the order too.
    for (const ConflictCopy &copy : conflictCopiesIn(folder))
        offered << QStringLiteral("%1 %2").arg(QFileInfo(copy.path).fileName()).arg(copy.year);
    QCOMPARE(offered, (QStringList{"db2022.txt.conflict-20221231235959 2022",
                                   "db2024 (conflicted copy 2024-11-01).txt 2024"}));
    // The question about a single path must agree with the list: the copy is accepted, while the
    // one without its year file, the one in Backup and the year file itself are refused.
    QVERIFY(isConflictCopyIn(folder, diaryPath(dropboxName)));
    QVERIFY(!isConflictCopyIn(folder, diaryPath("db2023.sync-conflict-20241101-101010-ABCDEFG.txt")));
    QVERIFY(!isConflictCopyIn(folder, diaryPath("Backup/db2024.txt.conflict-20241101101010")));
    QVERIFY(!isConflictCopyIn(folder, diaryPath("db2024.txt")));
}

// Encrypting the diary encrypts its copies; they are offered as before,
// and so is a sync tool's copy of an encrypted year file; each is merged
// with the diary's passphrase.
void TestConflictCopies::encryptedDiaryOffersAndMergesItsCopies()
{
    QVERIFY(writeDiaryText(diaryPath("db2024.txt"), yearFileFixture(2024)));
    // One name in each of three styles, to see where encryption puts the ".gpg" in each. Their 15
    // January says "theirs", while the year file's is empty.
    for (const char *name : {"db2024 (conflicted copy 2024-11-01).txt",
                             "db2024.sync-conflict-20241101-101010-ABCDEFG.txt",
                             "db2024.txt.conflict-20241101101010"})
        QVERIFY(writeDiaryText(diaryPath(QString::fromLatin1(name)), yearWithDay15("theirs")));
    // Held in a shared pointer because the folder and the import limits below both keep hold of
    // the same passphrase.
    auto key = std::make_shared<const Passphrase>(QStringView(u"k"));
    QString error;
    QCOMPARE(convertDiary(diaryPath(), nullptr, key.get(), &error), ConversionOutcome::Done);
    // Stands for a sync tool that copied a year file after it was encrypted: the bracket comes
    // between ".txt" and ".gpg". As a copy of the encrypted bytes, it opens with the same
    // passphrase.
    QVERIFY(QFile::copy(diaryPath("db2024.txt.gpg"),
                        diaryPath("db2024.txt (Anna's conflicted copy 2024-11-02).gpg")));

    const DiaryFolder folder(diaryPath(), nullptr, Clock(), key);
    QStringList offered;
    for (const ConflictCopy &copy : conflictCopiesIn(folder))
        offered << QStringLiteral("%1 %2").arg(QFileInfo(copy.path).fileName()).arg(copy.year);
    // Encryption appends ".gpg" to the first two names, but in the program's own copy it goes
    // before ".conflict-", directly after the year file's name.
    QCOMPARE(offered, (QStringList{"db2024 (conflicted copy 2024-11-01).txt.gpg 2024",
                                   "db2024.sync-conflict-20241101-101010-ABCDEFG.txt.gpg 2024",
                                   "db2024.txt (Anna's conflicted copy 2024-11-02).gpg 2024",
                                   "db2024.txt.gpg.conflict-20241101101010 2024"}));
    QVERIFY(isConflictCopyIn(folder, diaryPath("db2024 (conflicted copy 2024-11-01).txt.gpg")));
    QVERIFY(!isConflictCopyIn(folder, diaryPath("db2024.txt.gpg")));
    // Seen as a plain diary, the folder holds no copies to merge.
    QVERIFY(conflictCopiesIn(DiaryFolder(diaryPath(), nullptr)).empty());

    const QString copy = diaryPath("db2024 (conflicted copy 2024-11-01).txt.gpg");
    ImportLimits limits;
    // Reading the copy does not go through the folder, so the passphrase has to be handed over
    // here as well.
    limits.key = key;
    const ImportSource source = readImportSource(copy, ImportFormat::Quillory, limits);
    QStringList problems;
    for (const ImportProblem &problem : source.problems)
        problems << problem.text;
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // Only 15 January differs, and it is empty in the year file, so the day counts as new and not
    // as merged.
    QCOMPARE(planImport(folder, source).count(DayOutcome::New), 1);
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    QString day;
    QVERIFY2(folder.loadDay(QDate(2024, 1, 15), &day, &error), qPrintable(error));
    // Trimmed because a day's text ends with the line ends that separate it from the next marker.
    QCOMPARE(day.trimmed(), QStringLiteral("theirs"));
    // Writing the merged day must not leave a plain year file behind, which would change what kind
    // of diary this is.
    QCOMPARE(diaryKindOf(diaryPath()), DiaryKind::Encrypted);
}

// The year file's 15 January and the copy's, and the day once merged; the
// other days are the same in both and stay as they are.
void TestConflictCopies::mergesTheCopyDayByDay_data()
{
    QTest::addColumn<QString>("ours");
    QTest::addColumn<bool>("oursFlagged");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<bool>("theirsFlagged");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<bool>("mergedFlagged");
    QTest::addColumn<int>("changedDays");
    QTest::newRow("written only on the other machine")
            << "" << false << "Rain all day" << false << "Rain all day" << false << 1;
    QTest::newRow("the same words on both") << "Rain all day" << false << "Rain all day" << false
                                            << "Rain all day" << false << 0;
    // An empty day in the copy does not clear the day here.
    QTest::newRow("words only here") << "Rain all day" << false << "" << false << "Rain all day"
                                     << false << 0;
    // The shared first line appears once in the result, followed by the line only the copy has.
    QTest::newRow("both wrote the day")
            << "Rain all day" << false << "Rain all day\r\nThen sun" << false
            << "Rain all day\r\nThen sun" << false << 1;
    QTest::newRow("marked undone on the other machine")
            << "Call Anna" << false << "Call Anna" << true << "Call Anna" << true << 1;
    QTest::newRow("a marker line quoted in the copy's day opens no day")
            << "" << false << "see x |||| Tuesday 2024-01-16" << false
            << "see x \u00A6\u00A6\u00A6\u00A6 Tuesday 2024-01-16" << false << 1;
}

void TestConflictCopies::mergesTheCopyDayByDay()
{
    QFETCH(QString, ours);
    QFETCH(bool, oursFlagged);
    QFETCH(QString, theirs);
    QFETCH(bool, theirsFlagged);
    QFETCH(QString, merged);
    QFETCH(bool, mergedFlagged);
    QFETCH(int, changedDays);
    const QString yearFile = diaryPath("db2024.txt");
    QVERIFY(writeDiaryText(yearFile, yearWithDay15(ours, oursFlagged)));
    QVERIFY(writeDiaryText(diaryPath(dropboxName), yearWithDay15(theirs, theirsFlagged)));
    const QByteArray before = readBytes(yearFile);

    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = readImportSource(diaryPath(dropboxName), ImportFormat::Quillory);
    QVERIFY(source.problems.isEmpty());
    const ImportPlan plan = planImport(folder, source);
    // The sum is compared, so a row need not say whether its day counts as new or as merged.
    QCOMPARE(plan.count(DayOutcome::New) + plan.count(DayOutcome::Merged), changedDays);
    QString error;
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    // The bytes are compared, not just the text: with nothing to merge, the year file has to stay
    // exactly as it was.
    if (changedDays == 0)
        QCOMPARE(readBytes(yearFile), before);
    QCOMPARE(readDiaryText(yearFile), yearWithDay15(merged, mergedFlagged));

    // Merging again adds nothing, and the copy is left where it is.
    const QByteArray once = readBytes(yearFile);
    // The same source is planned against the file that now includes it, so no day may be left to
    // change.
    const ImportPlan again = planImport(folder, source);
    QCOMPARE(again.count(DayOutcome::New) + again.count(DayOutcome::Merged), 0);
    QVERIFY(!again.changesAnything());
    // A minute later than the first import, so equal bytes also show that the time of a merge
    // leaves no trace in the file.
    QVERIFY2(writeImport(folder, source, testNow().addSecs(60), &error), qPrintable(error));
    QCOMPARE(readBytes(yearFile), once);
    QVERIFY(QFile::exists(diaryPath(dropboxName)));
}

namespace {

// "|" separates a day's lines, so a row reads as the day it stands for.
QString dayLines(const QString &text)
{
    return QString(text).replace(QLatin1Char('|'), CRLF);
}

// Another day changed on this computer, or on the other, too: a conflict
// copy is made only when both computers changed the file.
QString changedHereToo(QString yearFile)
{
    return yearFile.replace(M14 + CRLF + CRLF, M14 + CRLF + QStringLiteral("Written here") + CRLF
                                                       + CRLF);
}

const QString M17 = QStringLiteral("|||| Wednesday 2024-01-17");

// Fills 17 January in the same way for the other side. The two additions lie in different days, so
// the merged file must hold both, whatever happens to 15 January.
QString changedThereToo(QString yearFile)
{
    return yearFile.replace(M17 + CRLF + CRLF, M17 + CRLF + QStringLiteral("Written there") + CRLF
                                                       + CRLF);
}

} // namespace

// 15 January in the version this computer last took from the folder (the
// base; "-" for none), in the year file now and in the copy, and merged.
// The other days are the same everywhere.
void TestConflictCopies::mergesAgainstTheBase_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("baseFlagged");
    QTest::addColumn<QString>("ours");
    QTest::addColumn<bool>("oursFlagged");
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<bool>("theirsFlagged");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<bool>("mergedFlagged");
    QTest::addColumn<bool>("baseIsTheCopy");
    // Ours equals the base, so the difference in theirs is a removal made there, and "b" goes.
    QTest::newRow("a line removed on the other computer only")
            << "a|b" << false << "a|b" << false << "a" << false << "a" << false << false;
    // The same two sides as above with no base: "b" might have been added here, so it stays.
    QTest::newRow("without a base, no line is removed")
            << "-" << false << "a|b" << false << "a" << false << "a|b" << false << false;
    QTest::newRow("changed here only") << "a" << false << "a|mine" << false << "a" << false
                                       << "a|mine" << false << false;
    // "a" is in all three. Each side added one line at the same place, so both are kept, this
    // computer's first.
    QTest::newRow("both added lines: the shared ones once, then ours, then theirs")
            << "a" << false << "a|mine" << false << "a|theirs" << false << "a|mine|theirs"
            << false << false;
    QTest::newRow("both changed other lines of the day")
            << "a|b|c" << false << "new|a|b|c" << false << "a|b|c|more" << false
            << "new|a|b|c|more" << false << false;
    // Only the other side moved lines, so its order is taken as it is.
    QTest::newRow("reordered on the other computer")
            << "a|b|c" << false << "a|b|c" << false << "c|a|b" << false << "c|a|b" << false << false;
    // Without a base, the shared run "a", "b" is matched; the "c" before it comes from the copy
    // and the "c" after it from here. Both stay, so "c" appears twice.
    QTest::newRow("reordered, without a base") << "-" << false << "a|b|c" << false << "c|a|b"
                                               << false << "c|a|b|c" << false << false;
    QTest::newRow("white space at line starts kept")
            << "  a" << false << "  a" << false << "  a|	b" << false << "  a|	b" << false << false;
    // The flag is settled like a line: the side that differs from the base wins, here the copy,
    // which cleared it.
    QTest::newRow("marked done on the other computer")
            << "Call Anna" << true << "Call Anna" << true << "Call Anna" << false << "Call Anna"
            << false << false;
    QTest::newRow("marked done here") << "Call Anna" << true << "Call Anna" << false
                                      << "Call Anna" << true << "Call Anna" << false << false;
    // The same rule in the other direction: the base had no flag, so the copy's flag is a change
    // and is taken.
    QTest::newRow("marked undone on the other computer")
            << "Call Anna" << false << "Call Anna" << false << "Call Anna" << true << "Call Anna"
            << true << false;
    QTest::newRow("without a base, undone on either side stays undone")
            << "-" << false << "Call Anna" << false << "Call Anna" << true << "Call Anna" << true << false;
    // The year file already holds the lines of the copy, so nothing is added or repeated.
    QTest::newRow("a copy merged before, again (a copy of a copy)")
            << "-" << false << "a|mine|theirs" << false << "a|theirs" << false << "a|mine|theirs"
            << false << false;
    // A base that is the copy's own text tells nothing of what the other
    // side changed: the merge goes without it, and nothing here is lost.
    QTest::newRow("a base equal to the copy is no base")
            << "a|mine" << false << "a|theirs" << false << "a|mine" << false << "a|theirs|mine"
            << false << true;
}

void TestConflictCopies::mergesAgainstTheBase()
{
    QFETCH(QString, base);
    QFETCH(bool, baseFlagged);
    QFETCH(QString, ours);
    QFETCH(bool, oursFlagged);
    QFETCH(QString, theirs);
    QFETCH(bool, theirsFlagged);
    QFETCH(QString, merged);
    QFETCH(bool, mergedFlagged);
    QFETCH(bool, baseIsTheCopy);
    const QString yearFile = diaryPath("db2024.txt");
    // Stays empty in the rows without a base, which the checks at the end use to tell the two
    // cases apart.
    QString baseText;
    if (base != QLatin1String("-")) {
        baseText = yearWithDay15(dayLines(base), baseFlagged);
        // Makes the base equal to the whole copy, 17 January included. In the other rows the base
        // lacks that day's text, so it differs from the copy even where 15 January is the same.
        // With this base in use, "a|mine" against "a|theirs" would look like a change made here
        // only and "mine" would be lost; without it both lines stay.
        if (baseIsTheCopy)
            baseText = changedThereToo(baseText);
        QVERIFY(writeDiaryText(yearFile, baseText));
        QString error;
        // Records the text as the version last taken from the folder. This has to happen before
        // the year file is overwritten with this computer's version below, which is written
        // directly and leaves the base alone.
        QVERIFY2(noteFileRead(yearFile, baseText, nullptr, &error), qPrintable(error));
    }
    QVERIFY(writeDiaryText(yearFile, changedHereToo(yearWithDay15(dayLines(ours), oursFlagged))));
    QVERIFY(writeDiaryText(diaryPath(dropboxName),
                           changedThereToo(yearWithDay15(dayLines(theirs), theirsFlagged))));

    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = readImportSource(diaryPath(dropboxName), ImportFormat::Quillory);
    QVERIFY(source.problems.isEmpty());
    QString error;
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    // 14 January must come from the year file, 17 January from the copy and 15 January from the
    // merge. The two additions touch different days, so the order in which they are applied here
    // does not matter.
    QCOMPARE(readDiaryText(yearFile),
             changedThereToo(changedHereToo(yearWithDay15(dayLines(merged), mergedFlagged))));
    // Merging again adds nothing.
    QVERIFY(!planImport(folder, source).changesAnything());
    // The merged file is this computer's own: loaded once the copy is
    // gone, it is no base.
    QVERIFY(moveConflictCopyAside(folder, diaryPath(dropboxName), nullptr, &error));
    // The day is loaded only because loading is the moment at which a wrong base could be
    // recorded; its text is not looked at.
    QString text;
    QVERIFY2(loadDay(nullptr, diaryPath(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QString kept;
    // Rows without a base must still have none after the load, and the others must have kept the
    // old one, not the merged text.
    QCOMPARE(readMergeBase(yearFile, nullptr, &kept), !baseText.isEmpty());
    QCOMPARE(kept, baseText);
}

// A copy that holds just what the year file holds merges nothing, whatever
// white space its lines begin with.
void TestConflictCopies::aCopyIdenticalToTheYearFileMergesNothing_data()
{
    // Leading and trailing white space is where a comparison of trimmed lines could take equal
    // days for different ones. The last row already has the broken bars that a quoted marker is
    // turned into, so they must not be changed again.
    QTest::addColumn<QString>("day");
    QTest::newRow("words") << "Rain all day";
    QTest::newRow("a space at the first line's start") << " Rain all day";
    QTest::newRow("a tab at the first line's start") << "\tRain|  and wind";
    QTest::newRow("white space at a line's end") << "Rain  |wind\t";
    QTest::newRow("a line quoting a marker") << "see x \u00A6\u00A6\u00A6\u00A6 Tuesday 2024-01-16";
}

void TestConflictCopies::aCopyIdenticalToTheYearFileMergesNothing()
{
    QFETCH(QString, day);
    const QString yearFile = diaryPath("db2024.txt");
    QVERIFY(writeDiaryText(yearFile, yearWithDay15(dayLines(day))));
    // Copied as a file, so the two are equal byte for byte; unlike in the tests before, neither
    // side has a change in another day.
    QVERIFY(QFile::copy(yearFile, diaryPath(dropboxName)));
    const QByteArray before = readBytes(yearFile);
    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = readImportSource(diaryPath(dropboxName), ImportFormat::Quillory);
    const ImportPlan plan = planImport(folder, source);
    QCOMPARE(plan.count(DayOutcome::New) + plan.count(DayOutcome::Merged), 0);
    QVERIFY(!plan.changesAnything());
    QString error;
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    QCOMPARE(readBytes(yearFile), before);
}

// A copy's name, whatever it holds, never goes into the year file: its day
// is merged line by line, so the name neither opens a day nor hides one.
void TestConflictCopies::aCopysNameOpensNoDay()
{
    const QString yearFile = diaryPath("db2024.txt");
    const QString m17 = QStringLiteral("|||| Wednesday 2024-01-17");
    QString ours = yearWithDay15(QStringLiteral("Rain all day"));
    ours.replace(m17 + CRLF + CRLF, m17 + CRLF + QStringLiteral("Dentist at nine") + CRLF + CRLF);
    QVERIFY(writeDiaryText(yearFile, ours));

    // The entry is put together by hand, because a file of such a name is not recognised as a copy
    // and could not bring it in by the usual way.
    ImportSource source;
    source.format = ImportFormat::Quillory;
    ImportEntry entry;
    entry.date = QDate(2024, 1, 15);
    entry.text = QStringLiteral("Then sun");
    // Written into the year file as it is, this name would start a line that looks like the marker
    // of 17 January with the undone flag.
    entry.source = QStringLiteral("db2024 (x\n|||| Wednesday 2024-01-17++++\r\ny's conflicted "
                                  "copy 2024-11-01).txt");
    entry.merged = true;
    source.entries.push_back(entry);
    QString error;
    QVERIFY2(writeImport(DiaryFolder(diaryPath(), nullptr), source, testNow(), &error),
             qPrintable(error));

    const QString merged = readDiaryText(yearFile);
    // 17 January must still be found with its own text, closed by its two line ends.
    QCOMPARE(findDayText(merged, m17).text, QStringLiteral("Dentist at nine") + CRLF + CRLF);
    QVERIFY(!merged.contains(m17 + QStringLiteral("++++")));
    // A copy's day is merged line by line, under no line naming the copy.
    QCOMPARE(findDayText(merged, M15).text, QStringLiteral("Rain all day\r\nThen sun\r\n\r\n"));
    QVERIFY(!merged.contains(QStringLiteral("conflicted copy")));
}

// Lines that open no day (marker lines naming no date, later copies of a
// day's marker, markers inside a line) stay under the day above them, each
// once and in order, however many there are; merged again, they add nothing.
void TestConflictCopies::linesOpeningNoDayStayInTheirDay()
{
    const QString yearFile = diaryPath("db2024.txt");
    QVERIFY(writeDiaryText(yearFile, yearWithDay15(QStringLiteral("Rain all day"))));
    QStringList copyLines;
    // The day's line from the year file comes first, then the copy's; the 3000 lines follow in the
    // order of the copy.
    QStringList expected{"Rain all day", "Then sun"};
    // The three kinds take turns by i % 3, and the number is put at the end: 0 gives "||||
    // someday0", 1 gives the marker of 15 January with a 1 after its date, and 2 gives "a ||||
    // b2". The number makes each line unique, so a lost, repeated or misplaced one shows in the
    // comparison.
    const QStringList noDay{"|||| someday", M15, "a |||| b"};
    for (int i = 0; i < 3000; ++i) {
        copyLines << noDay.at(i % 3) + QString::number(i);
        // The merge writes bars followed by a space as broken bars, so the expected line for 2 is
        // "a ¦¦¦¦ b2". In this form a line cannot be read as a marker later.
        expected << QString(noDay.at(i % 3) + QString::number(i))
                            .replace(QStringLiteral("|||| "),
                                     QStringLiteral("\u00A6\u00A6\u00A6\u00A6 "));
    }
    QString theirs = yearWithDay15(QStringLiteral("Then sun\r\n") + copyLines.join(CRLF));
    QVERIFY(writeDiaryText(diaryPath(dropboxName), theirs));

    const DiaryFolder folder(diaryPath(), nullptr);
    const ImportSource source = readImportSource(diaryPath(dropboxName), ImportFormat::Quillory);
    QString error;
    QVERIFY2(writeImport(folder, source, testNow(), &error), qPrintable(error));
    QCOMPARE(readDiaryText(yearFile), yearWithDay15(expected.join(CRLF)));
    const QByteArray once = readBytes(yearFile);
    QVERIFY(!planImport(folder, source).changesAnything());
    // Planning by itself writes nothing, so the bytes are those left by the merge.
    QCOMPARE(readBytes(yearFile), once);
}

void TestConflictCopies::movesTheCopyAside()
{
    QVERIFY(writeDiaryText(diaryPath("db2024.txt"), yearFileFixture(2024)));
    const DiaryFolder folder(diaryPath(), nullptr);
    QStringList moved;
    // Two rounds with the same name and different words, so that the second finds its place in
    // Backup already taken.
    for (const QString &words : {QStringLiteral("first"), QStringLiteral("second")}) {
        QVERIFY(writeDiaryText(diaryPath(dropboxName), yearWithDay15(words)));
        // Read before the move, since afterwards there is no file left at this path to compare
        // with.
        const QByteArray bytes = readBytes(diaryPath(dropboxName));
        QString movedTo;
        QString error;
        QVERIFY2(moveConflictCopyAside(folder, diaryPath(dropboxName), &movedTo, &error),
                 qPrintable(error));
        QVERIFY(!QFile::exists(diaryPath(dropboxName)));
        // The file must arrive unchanged at the path reported, whatever name was chosen for it.
        QCOMPARE(readBytes(movedTo), bytes);
        moved << QDir(diaryPath()).relativeFilePath(movedTo);
    }
    // The second copy of the same name does not replace the first.
    QCOMPARE(moved, (QStringList{"Backup/" + dropboxName,
                                 "Backup/db2024 (conflicted copy 2024-11-01)-2.txt"}));
    QVERIFY(conflictCopiesIn(folder).empty());
    // No temporary file from the moves may remain in Backup.
    QVERIFY(scratchFilesIn(diaryPath("Backup")).isEmpty());
}

// No window is needed, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestConflictCopies)
#include "tst_conflict_copies.moc"
