// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"
#include "diary_state.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "markers.h"
#include "passphrase.h"
#include "store_folder.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The line end the store writes; files with lone CR or LF are expected to come out with this one.
const QString CRLF = QStringLiteral("\r\n");

} // namespace

// Tests the diary's storage in two layers. The first rows work on strings alone: finding a day by
// its marker line, putting in a marker, replacing a day's text. The later ones call loadDay(),
// saveDay() and their relatives on real files in a folder made anew for each row, then read the
// file back to see what is on disk. In both layers a line counts as the day only if it begins with
// the marker, and text outside the day has to survive.
class TestDayStore : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    // Qt Test calls init() before and cleanup() after each data row, so no row sees files left by
    // another.
    void init();
    void cleanup();
    void oddFileKindsAreRefused_data();
    void oddFileKindsAreRefused();

    void fileNames_data();
    void fileNames();
    void yearFileNameRule_data();
    void yearFileNameRule();
    void newYearFile_data();
    void newYearFile();
    void findsDayText_data();
    void findsDayText();
    void insertsMissingMarker_data();
    void insertsMissingMarker();
    void replacesDayText_data();
    void replacesDayText();
    void findsDayLine_data();
    void findsDayLine();
    void replacesManyDaysAsOneByOne_data();
    void replacesManyDaysAsOneByOne();
    void repeatedSavesKeepText();
    void storesWholeFile_data();
    void storesWholeFile();

    void loadCreatesYearFile();
    void loadInsertsMissingMarkerIntoFile();
    void existingFileIsLeftAlone();
    void jumbleFileStartsEmpty();
    void saveReadsUtf8AndWritesUtf16();
    void saveReadsUnmarkedUtf16_data();
    void saveReadsUnmarkedUtf16();
    void saveRefusesUndecodableFile_data();
    void saveRefusesUndecodableFile();
    void saveRefusesAFileTooLargeToOpenAgain_data();
    void saveRefusesAFileTooLargeToOpenAgain();
    void failedSaveLeavesFileAsItWas_data();
    void failedSaveLeavesFileAsItWas();
    void injectedFaultsNeverLoseTheFile_data();
    void injectedFaultsNeverLoseTheFile();
    void saveKeepsPermissions();
    void backupCopiesThisYearsFile();

private:
    std::unique_ptr<StoreFolder> dir;
    // Valid only between init() and cleanup(), as dir is null outside them.
    QString path(const QString &name) const { return dir->path(name); }
};

void TestDayStore::init()
{
    // Assigning a new folder here, and not in a constructor, gives every row its own.
    dir = std::make_unique<StoreFolder>();
    QVERIFY(dir->isValid());
}

void TestDayStore::cleanup()
{
    // Lets the folder go at the end of the row, also when a check in the row failed.
    dir.reset();
}

void TestDayStore::fileNames_data()
{
    // The type picks the pattern and the year fills it in where the pattern has one; the scratch
    // names come out the same without a year.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("year file") << "" << 2024 << "standard" << "db2024.txt";
    // The digits after the underscore are the time passed in, written as year, month, day, hour,
    // minute, second: 2024-01-15 09:30:00.
    QTest::newRow("backup") << "" << 2024 << "backup" << "Backup/db2024_20240115093000.bak";
    QTest::newRow("scratch") << "" << 0 << "tmp1" << "tmp1.db";
    QTest::newRow("staging") << "" << 0 << "tmp2" << "tmp2.db";
    QTest::newRow("date fix") << "" << 0 << "datefix" << "dateFixTmp.db";
    QTest::newRow("jumble") << "" << -1 << "jumble" << "jumble.txt";
    // A type that is not known gets the bare name without an ending, not an error.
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
    // An empty folder gives no separator; with one, the name would start with "/" and point at the
    // root.
    QCOMPARE(getFolderSeparator(folder), folder.isEmpty() ? QString() : QStringLiteral("/"));
    QCOMPARE(getFilename(folder, year, type, testNow()), name);
}

void TestDayStore::yearFileNameRule_data()
{
    // The year expected from the name, with 0 for a name that is no year file.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("year");
    QTest::newRow("this year") << "db2024.txt" << 2024;
    QTest::newRow("first year") << "db1.txt" << 1;
    QTest::newRow("three digits") << "db999.txt" << 999;
    QTest::newRow("last year") << "db9999.txt" << 9999;
    // Years run from 1 to 9999, so the name is refused and not cut to four digits.
    QTest::newRow("five digits") << "db10000.txt" << 0;
    QTest::newRow("year zero") << "db0.txt" << 0;
    // Read as a number this would be 2024, but the diary writes that year as db2024.txt, so two
    // files would claim one year.
    QTest::newRow("leading zero") << "db02024.txt" << 0;
    QTest::newRow("no digits") << "db.txt" << 0;
    QTest::newRow("minus") << "db-1.txt" << 0;
    // Case counts, also where a file system would treat both spellings as one file.
    QTest::newRow("other case") << "DB2024.TXT" << 0;
    // These are the Arabic-Indic digits for 2024. QChar::isDigit() accepts such digits, so the
    // rule has to ask for ASCII ones.
    QTest::newRow("digits of another script") << QStringLiteral("db\u0662\u0660\u0662\u0664.txt") << 0;
    QTest::newRow("editor's backup") << "db2024.txt~" << 0;
    QTest::newRow("conflict copy") << "db2024.txt.conflict-20240115093000" << 0;
    QTest::newRow("session backup") << "db2024_20240115093000.bak" << 0;
    QTest::newRow("jumble") << "jumble.txt" << 0;
}

// What names a year file: the search, the export and the listing of years
// all go by this one rule, the one the diary writes its files by.
void TestDayStore::yearFileNameRule()
{
    QFETCH(QString, name);
    QFETCH(int, year);
    QCOMPARE(yearOfFileName(name), year);
    // The rule must also work backwards: the name built from the year is the very name it was read
    // from.
    if (year > 0)
        QCOMPARE(QFileInfo(fileNameOf(QString(), FileKind::Year, year, {})).fileName(), name);

    // This local folder hides the member dir. path() still refers to the member, so the files here
    // are named through dir.filePath().
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file gets a genuine marker whatever its name, so only the name can decide whether it is
    // listed.
    QVERIFY(writeDiaryText(dir.filePath(name), QStringLiteral("|||| Monday 2024-01-15\r\n")));
    QVERIFY(writeDiaryText(dir.filePath(QStringLiteral("db2020.txt")), QString()));
    // db2020.txt is always there, so a refused name gives a list of one and not an empty one.
    // Years come in ascending order: db999.txt gives 999, 2020 and db9999.txt gives 2020, 9999.
    const QList<int> expected = year > 0 ? QList<int>{std::min(year, 2020), std::max(year, 2020)}
                                         : QList<int>{2020};
    QCOMPARE(yearsInFolder(dir.path()), expected);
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
    // One marker for each day of the year, so the count tells a leap year from a common one.
    QCOMPARE(text.count(QStringLiteral("|||| ")), days);
    // Each marker is followed by one empty line, the day's still empty text. The two ends are
    // checked by hand here, the whole year against the fixture below.
    QVERIFY(text.startsWith(first + CRLF + CRLF + QStringLiteral("|||| ")));
    QVERIFY(text.endsWith(CRLF + last + CRLF + CRLF));
    QCOMPARE(text, yearFileFixture(year));
}

// The rows look for 15 January. Its text starts on the line after the marker and runs up to the
// next line holding bars, or to the end of the file.
void TestDayStore::findsDayText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");
    QTest::newRow("between days") << lines({M14, "a", M15, "b", "c", M16, "d"}) << true
                                  << "b\r\nc\r\n";
    QTest::newRow("last day") << lines({M14, "a", M15, "b"}) << true << "b\r\n";
    // The flag follows the date on the marker line, so the line still begins with the marker and
    // is found.
    QTest::newRow("flagged marker") << lines({M15 + "++++", "b", M16}) << true << "b\r\n";
    // Finding a day does not touch its line ends: the lone CR inside the text comes back as it is.
    QTest::newRow("line ends kept") << "|||| Monday 2024-01-15\nb\rc\r\n|||| x" << true << "b\rc\r\n";
    // Bars in the middle of a line end the text as well. "x |||| y" and "c" are not returned, and
    // replacing the day has to leave them in the file.
    QTest::newRow("cut at bars in text") << lines({M15, "b", "x |||| y", "c", M16}) << true << "b\r\n";
    // When a day is there twice, the first copy is the day. Saving goes by the same choice, so
    // what was read is what gets replaced.
    QTest::newRow("first of two copies") << lines({M15, "one", M16, "two", M15, "three"}) << true
                                         << "one\r\n";
    QTest::newRow("missing") << lines({M14, "a", M16}) << false << "";
    // Only the exact spelling is found here; insertMarkerInOrder() does recognise such a line as
    // this day when it works out the order.
    QTest::newRow("other spelling is not the day") << lines({"|||| monday 2024-1-15", "a"}) << false
                                                   << "";
    // A marker quoted in a day's text is the user's words: only a line that
    // begins with the marker is the day.
    QTest::newRow("quoted marker is not the day")
            << lines({M14, "see " + M15 + " for the plan", "x", M15, "b", M16}) << true << "b\r\n";
    QTest::newRow("only a quoted marker") << lines({M14, "see " + M15 + " for the plan", "x"})
                                          << false << "";
}

void TestDayStore::findsDayText()
{
    QFETCH(QString, file);
    QFETCH(bool, found);
    QFETCH(QString, text);
    const DayText day = findDayText(file, M15);
    // The text is compared also when the day is not found, where it has to be empty.
    QCOMPARE(day.found, found);
    QCOMPARE(day.text, text);
}

// The new marker goes in front of the first marker of a later day, or at the end when there is
// none, followed by one empty line. A marker that cannot be read counts as the day after the
// marker before it.
void TestDayStore::insertsMissingMarker_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QDate>("day");
    const QDate jan15(2024, 1, 15);
    QTest::newRow("between neighbours") << lines({M14, "a", M16, "b"})
                                        << lines({M14, "a", M15, "", M16, "b"}) << jan15;
    // No later day stops the search, so the marker goes to the end of the file.
    QTest::newRow("after every marker") << lines({M14, "a"}) << lines({M14, "a", M15, ""}) << jan15;
    QTest::newRow("zero-byte file") << "" << lines({M15, ""}) << jan15;
    // Putting in a marker rewrites the whole text: lone CR and LF become CR LF, and the last line
    // gets the line end it lacked.
    QTest::newRow("line ends normalised") << "|||| Sunday 2024-01-14\na\r|||| Tuesday 2024-01-16\nb"
                                          << lines({M14, "a", M15, "", M16, "b"}) << jan15;
    // After the 14th, "|||| junk" counts as the 15th. That is not later than the wanted day, so
    // the new marker goes below its text, in front of the 16th.
    QTest::newRow("unreadable marker before kept")
            << lines({M14, "a", "|||| junk", "b", M16})
            << lines({M14, "a", "|||| junk", "b", M15, "", M16}) << jan15;
    // The first unreadable marker counts as the 15th and the next one as the 16th, which is later
    // than the wanted day; the new marker goes in front of it.
    QTest::newRow("unreadable marker triggers")
            << lines({M14, "a", "|||| junk", "b", "|||| Sundy 2024-01-16", "c"})
            << lines({M14, "a", "|||| junk", "b", M15, "", "|||| Sundy 2024-01-16", "c"}) << jan15;
    // With no marker before it to count from, it takes an early place in the year, so the 15th
    // goes after its text.
    QTest::newRow("unreadable first marker is day one")
            << lines({"|||| junk", "a", M16}) << lines({"|||| junk", "a", M15, "", M16}) << jan15;
    // A line with bars in its middle is not counted as a day. The marker goes below it and leaves
    // the 14th's words together.
    QTest::newRow("words beside bars in a day's text kept")
            << lines({M14, "see x |||| y", M16})
            << lines({M14, "see x |||| y", M15, "", M16}) << jan15;
    QTest::newRow("markers after insertion untouched")
            << lines({M16, "|||| junk"}) << lines({M15, "", M16, "|||| junk"}) << jan15;
    // The line is kept as it was written, and the exact marker is added after its text, so that
    // findDayText() has something to find.
    QTest::newRow("odd spelling of the day stays")
            << lines({M14, "|||| monday 2024-1-15", "x", M16})
            << lines({M14, "|||| monday 2024-1-15", "x", M15, "", M16}) << jan15;
    // If the quoted date counted, the 15th would be put in front of that line and cut the 14th's
    // text in two.
    QTest::newRow("quoted marker of a later day is no day")
            << lines({M14, "see |||| Wednesday 2024-01-17 for the plan", "x", M16})
            << lines({M14, "see |||| Wednesday 2024-01-17 for the plan", "x", M15, "", M16}) << jan15;
    // A flag counted for the day moves onto its marker, where Mark Done
    // clears it; the rest of the line stays.
    QTest::newRow("flag of an unreadable marker counting as the day moves")
            << lines({M14, "a", "|||| bogus++++", "b", M16})
            << lines({M14, "a", "|||| bogus", "b", M15 + "++++", "", M16}) << jan15;
    // Only the four plus signs leave the line; the blank before them stays behind.
    QTest::newRow("flag of another spelling of the day moves")
            << lines({M14, "|||| monday 2024-1-15 ++++", "x", M16})
            << lines({M14, "|||| monday 2024-1-15 ", "x", M15 + "++++", "", M16}) << jan15;
    // This flag belongs to the 14th. Moving it would mark the 14th done and the 15th undone.
    QTest::newRow("flag of the day before stays")
            << lines({M14 + "++++", "a", M16}) << lines({M14 + "++++", "a", M15, "", M16}) << jan15;
    // The bars and plus signs are words here, so no flag is taken from them.
    QTest::newRow("flag in a quoted marker stays")
            << lines({M14, "see |||| x++++", M16}) << lines({M14, "see |||| x++++", M15, "", M16}) << jan15;
    // 29 February is a day like any other: read as itself, not as the day
    // after the marker before it.
    const QString feb27 = QStringLiteral("|||| Tuesday 2024-02-27");
    const QString feb28 = QStringLiteral("|||| Wednesday 2024-02-28");
    const QString feb29 = QStringLiteral("|||| Thursday 2024-02-29");
    const QString mar1 = QStringLiteral("|||| Friday 2024-03-01");
    // If 29 February were not read by its own date it would count as the 28th, the day after the
    // 27th, and the new marker would land behind it.
    QTest::newRow("28 February goes before 29 February")
            << lines({feb27, "a", feb29, "leap", mar1}) << lines({feb27, "a", feb28, "", feb29, "leap", mar1})
            << QDate(2024, 2, 28);
    QTest::newRow("29 February goes after 28 February")
            << lines({feb28, "a", mar1, "b"}) << lines({feb28, "a", feb29, "", mar1, "b"})
            << QDate(2024, 2, 29);
    QTest::newRow("1 March goes after 29 February")
            << lines({feb27, feb29, "leap"}) << lines({feb27, feb29, "leap", mar1, ""})
            << QDate(2024, 3, 1);
}

void TestDayStore::insertsMissingMarker()
{
    QFETCH(QString, file);
    QFETCH(QString, fixed);
    QFETCH(QDate, day);
    // The whole file is compared, so a change to any other line fails the row too.
    QCOMPARE(insertMarkerInOrder(file, day), fixed);
}

// A saved day is its marker with the flag, the content without trailing blank lines, and one empty
// line. The flag given replaces whatever stood after the date.
void TestDayStore::replacesDayText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("saved");
    const QString file = lines({M14, "a", M15, "old", "old2", M16, "c"});
    QTest::newRow("replaces text") << file << "" << "new\nnew2" << lines({M14, "a", M15, "new", "new2", "", M16, "c"});
    QTest::newRow("writes flag") << file << "++++" << "new" << lines({M14, "a", M15 + "++++", "new", "", M16, "c"});
    // Everything after the date goes, " extra" as well as the old flag.
    QTest::newRow("clears flag and rest of line") << lines({M15 + "++++ extra", "old"}) << "" << "new"
                                                  << lines({M15, "new", ""});
    QTest::newRow("trailing empty lines dropped") << file << "" << "one\n\n\n  " << lines({M14, "a", M15, "one", "", M16, "c"});
    // The empty content is a line of its own and the closing empty line follows it, so two empty
    // lines stand under the marker.
    QTest::newRow("empty content") << file << "" << "" << lines({M14, "a", M15, "", "", M16, "c"});
    QTest::newRow("last day of file") << lines({M14, "a", M15, "old"}) << "" << "new" << lines({M14, "a", M15, "new", ""});
    // "a", CR, CR LF is two line ends: the lone CR ends "a" and the pair ends an empty line. That
    // is where the empty line after "a" comes from.
    QTest::newRow("line ends normalised") << "|||| Sunday 2024-01-14\na\r\r\n|||| Monday 2024-01-15\nold\n|||| Tuesday 2024-01-16\rc"
                                          << "" << "new" << lines({M14, "a", "", M15, "new", "", M16, "c"});
    // The marker is put in its place by date first, then the text goes under it.
    QTest::newRow("missing marker inserted") << lines({M14, "a", M16, "c"}) << "" << "new"
                                             << lines({M14, "a", M15, "new", "", M16, "c"});
    QTest::newRow("zero-byte file") << "" << "++++" << "new" << lines({M15 + "++++", "new", ""});
    // The second copy and its text stay, so nothing written there is lost by saving the first.
    QTest::newRow("only first copy replaced") << lines({M15, "one", M16, "two", M15, "three"}) << "" << "new"
                                              << lines({M15, "new", "", M16, "two", M15, "three"});
    // The day's old text ends in front of "x |||| y", so only "b" is replaced and the rest stays
    // below the new text.
    QTest::newRow("bars in text kept below") << lines({M15, "b", "x |||| y", "c", M16}) << "" << "new"
                                             << lines({M15, "new", "", "x |||| y", "c", M16});
    // Blanks are cut only at the very end of the content: "a  " and the tabs around "b" stay,
    // while the blank and the ideographic space after "c" go with the last line.
    QTest::newRow("blanks at the ends of inner lines kept") << file << "" << "a  \n\tb\t\n\nc \u3000\n  "
                                                           << lines({M14, "a", M15, "a  ", "\tb\t", "", "c", "", M16, "c"});
    // CR LF is one end, but LF, LF, CR, CR are four. After "0123456789abcdef" they leave three
    // empty lines in front of "x".
    QTest::newRow("line ends of every kind in long text")
            << lines({M15, "old", M16}) << ""
            << "0123456\n01234567\r\n012345678\r0123456789abcdef\n\n\r\rx\r\n\n\ny"
            << lines({M15, "0123456", "01234567", "012345678", "0123456789abcdef", "", "", "",
                      "x", "", "", "y", "", M16});
    // 2000 line ends between "a" and "b" enclose 1999 empty lines.
    QTest::newRow("many short lines") << lines({M15, "old", M16}) << ""
                                      << "a" + QString(2000, QLatin1Char('\n')) + "b"
                                      << lines(QStringList{M15, "a"} + QStringList(1999, QString())
                                               + QStringList{"b", "", M16});
    QTest::newRow("bars typed into text") << lines({M15, "old", M16}) << "" << "a\nx |||| y"
                                          << lines({M15, "a", "x |||| y", "", M16});
    QTest::newRow("quoted marker of the day kept")
            << lines({M14, "see " + M15 + " for the plan", M15, "old", M16}) << "" << "new"
            << lines({M14, "see " + M15 + " for the plan", M15, "new", "", M16});
    QTest::newRow("quoted marker kept when the day's marker is missing")
            << lines({M14, "see " + M15 + " for the plan", M16}) << "" << "new"
            << lines({M14, "see " + M15 + " for the plan", M15, "new", "", M16});
    // The quoting line holds bars, so the 15th's text ends in front of it. It stays below the new
    // text, and the real marker of the 16th is not mistaken for it.
    QTest::newRow("quoted marker of the next day kept")
            << lines({M15, "see " + M16 + " for the plan", M16, "x"}) << "" << "new"
            << lines({M15, "new", "", "see " + M16 + " for the plan", M16, "x"});
}

void TestDayStore::replacesDayText()
{
    QFETCH(QString, file);
    QFETCH(QString, flag);
    QFETCH(QString, content);
    QFETCH(QString, saved);
    QCOMPARE(replaceDayText(file, QDate(2024, 1, 15), flag, content), saved);

    // A save changes a file whose other lines already end in CR LF in place,
    // replacing the day alone; the result must be the same.
    const bool restChanges = QByteArrayList{"line ends normalised", "missing marker inserted",
                                            "zero-byte file",
                                            "quoted marker kept when the day's marker is missing"}
                                     .contains(QTest::currentDataTag());
    const std::optional<DayEdit> edit = dayEditIn(file, QDate(2024, 1, 15), flag, content);
    // No value means that changing the day alone is not enough and the whole text must be made
    // anew.
    QCOMPARE(edit.has_value(), !restChanges);
    if (edit) {
        // Applies the edit as a splice: at start, take out removed characters and put in inserted.
        // Both ways of saving must agree to the character.
        QString edited = file;
        edited.replace(edit->start, edit->removed, edit->inserted);
        QCOMPARE(edited, saved);
    }
}

void TestDayStore::findsDayLine_data()
{
    // Lines count from 0, and -1 stands for no such day.
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::newRow("first line") << lines({M15, "a"}) << 0;
    QTest::newRow("after other days") << lines({M14, "a", "b", M15, "c"}) << 3;
    QTest::newRow("lone CR and LF count as line ends")
            << QString("x\ry\nz\r\n" + M15 + "\r\n") << 3;
    QTest::newRow("a CR at a line's end before LF is one end")
            << QString("x\r\r\n" + M15) << 2;
    QTest::newRow("line separator and form feed stay inside a line")
            << QString::fromUtf16(u"x\u2028y\u000cz\r\n") + M15 << 1;
    QTest::newRow("a quoted marker is not the day")
            << lines({"see " + M15, M14, M15}) << 2;
    QTest::newRow("no marker") << lines({M14, "see " + M15}) << -1;
}

void TestDayStore::findsDayLine()
{
    QFETCH(QString, file);
    QFETCH(int, line);
    // QCOMPARE needs both sides to be of one type, hence the conversion of the int column.
    QCOMPARE(dayLineNumber(file, QDate(2024, 1, 15)), qsizetype(line));
    // The number is the line's as the text is cut into lines elsewhere.
    if (line >= 0)
        QVERIFY(splitLines(file).at(line).startsWith(M15));
}

// Each row lists days by their number. The test replaces them one after another and then all at
// once, and expects the same file.
void TestDayStore::replacesManyDaysAsOneByOne_data()
{
    QTest::addColumn<QString>("file");
    // The days of January 2024 to replace; "+" marks one undone.
    QTest::addColumn<QString>("days");
    const QString M17 = QStringLiteral("|||| Wednesday 2024-01-17");
    QTest::newRow("days in order") << lines({M14, "a", M15, "b", M16, "c", M17}) << "14 16+";
    // The markers stand as 16, 14, 15, so the days have to be found by marker and not by walking
    // the file in date order.
    QTest::newRow("days out of date order") << lines({M16, "c", M14, "a", M15, "b"}) << "14 15 16";
    // The 15th has to be put in front of the 17th in the same pass that replaces the 17th's text.
    QTest::newRow("a marker missing") << lines({M14, "a", M17, "c"}) << "15+ 17";
    // Every marker is made anew, and the three must come out in date order.
    QTest::newRow("zero-byte file") << "" << "14 15+ 16";
    QTest::newRow("first of two copies of a day")
            << lines({M15, "one", M16, "two", M15, "three"}) << "15 16";
    QTest::newRow("lone CR and LF, no line end at the end")
            << "|||| Sunday 2024-01-14\na\r\r\n|||| Monday 2024-01-15\nold\n|||| Tuesday 2024-01-16\rc"
            << "15";
    QTest::newRow("words before the first marker") << lines({"notes", M14, "a", M15}) << "14 15";
    // The 14th's text names both days. The 15th has no marker of its own and is put in; the 16th
    // is replaced at its real marker only.
    QTest::newRow("quoted markers stay words")
            << lines({M14, "see " + M15 + " and " + M16, M16, "x |||| y", "z"}) << "15 16";
    QTest::newRow("words after the date on the marker line")
            << lines({M15 + " note", "x", M16, "y"}) << "15 16+";
    // The unreadable marker counts as the missing 15th and gives up its flag, yet the replacement
    // asks for none, so the flag must be gone from both lines.
    QTest::newRow("flag of an unreadable marker for a missing day")
            << lines({M14, "a", "|||| bogus++++", "b", M16}) << "15 16";
    QTest::newRow("other spelling of a day")
            << lines({M14, "|||| monday 2024-1-15 ++++", "x", M16}) << "14 15 16";
}

void TestDayStore::replacesManyDaysAsOneByOne()
{
    QFETCH(QString, file);
    QFETCH(QString, days);
    std::vector<DayReplacement> replacements;
    QString oneByOne = file;
    for (const QString &day : days.split(QLatin1Char(' '))) {
        // Cuts the "+" off before the number is read: "16+" becomes 16.
        const QDate date(2024, 1, day.chopped(day.endsWith(QLatin1Char('+')) ? 1 : 0).toInt());
        const QString flag = day.endsWith(QLatin1Char('+')) ? notDoneMarker : QString();
        // The list entry is part of the text, so two days swapped by mistake would show.
        const QString content = QStringLiteral("new %1\nsecond line").arg(day);
        oneByOne = replaceDayText(oneByOne, date, flag, content);
        replacements.push_back({date, flag, content});
    }
    // Handed over newest first: the order given does not matter.
    std::reverse(replacements.begin(), replacements.end());
    QCOMPARE(replaceDayTexts(file, replacements), oneByOne);
    // Its size is known without it.
    QCOMPARE(replacedDayTextsSize(file, firstDaySpans(file), replacements), oneByOne.size());

    // Made in the memory handed in when it is no one else's and has room;
    // memory someone else holds keeps its text.
    QString room;
    // Room for the old file and far more than the few lines added, so the result fits without a
    // new allocation.
    room.reserve(file.size() + 4096);
    // Text from an earlier use, which must not show up in the result.
    room.append(QLatin1String("an earlier year"));
    // The address is taken before the string is moved away. Finding it again in the result proves
    // that the memory was used and not copied.
    const QChar *memory = room.constData();
    const QString made = replaceDayTexts(file, replacements, std::move(room));
    QCOMPARE(made, oneByOne);
    QCOMPARE(made.constData(), memory);
    const QString held = QStringLiteral("held elsewhere");
    // held is passed as a copy, which shares its characters with the original under Qt's implicit
    // sharing. Writing into them would change held.
    QCOMPARE(replaceDayTexts(file, replacements, held), oneByOne);
    QCOMPARE(held, QStringLiteral("held elsewhere"));
}

// Saving what was just loaded must not let the file grow. The first save adds the closing empty
// line; the second load returns it with the text, and the next save cuts it and adds it again, so
// the file stays the same from then on.
void TestDayStore::repeatedSavesKeepText()
{
    QString file = lines({M15, "one", M16, "two", M15, "three"});
    for (int i = 0; i < 3; ++i) {
        const DayText day = findDayText(file, M15);
        file = replaceDayText(file, QDate(2024, 1, 15), QString(), day.text);
    }
    QCOMPARE(file, lines({M15, "one", "", M16, "two", M15, "three"}));
}

// Storing the whole file cuts blanks at the end of every line, unlike replaceDayText(), which
// keeps them on inner lines. Trailing empty lines shrink to one.
void TestDayStore::storesWholeFile_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("stored");
    QTest::newRow("one line") << "note" << lines({"note", ""});
    QTest::newRow("empty") << "" << lines({"", ""});
    // The control character after "b" goes with the blanks; the flag on the marker line stays.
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
    QVERIFY2(loadDay(nullptr, dir->path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    // The line end is the empty line under the new marker; an empty day is not an empty string.
    QCOMPARE(text, CRLF);
    // Loading one day writes the file for the entire year, with a marker for each of its days.
    QCOMPARE(readDiaryText(path("db2024.txt")), yearFileFixture(2024));
    QCOMPARE(scratchFilesIn(dir->path()), QStringList());
}

void TestDayStore::loadInsertsMissingMarkerIntoFile()
{
    QVERIFY(writeDiaryText(path("db2024.txt"), lines({M14, "a", M16, "b"})));
    QString text;
    QString error;
    QVERIFY2(loadDay(nullptr, dir->path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QCOMPARE(text, CRLF);
    QCOMPARE(readDiaryText(path("db2024.txt")), lines({M14, "a", M15, "", M16, "b"}));
    // The name used while a marker is put into a file must be gone once the load returns.
    QVERIFY(!QFile::exists(path("dateFixTmp.db")));
}

void TestDayStore::existingFileIsLeftAlone()
{
    QVERIFY(writeBytes(path("db2024.txt"), "no markers"));
    QString error;
    // An existing file passes whatever it holds: the check neither looks for markers nor adds any,
    // so words from elsewhere are not overwritten.
    QVERIFY(checkDatabaseFile(path("db2024.txt"), 2024, &error));
    QCOMPARE(readBytes(path("db2024.txt")), QByteArray("no markers"));
}

void TestDayStore::jumbleFileStartsEmpty()
{
    // Filled beforehand, so the empty result proves that the load set it.
    QString text = QStringLiteral("x");
    QString error;
    // The folder "sub" is not made by the test, so the load has to create it along with the file.
    QVERIFY2(loadWholeFile(nullptr, path("sub/jumble.txt"), -1, &text, &error), qPrintable(error));
    QCOMPARE(text, QString());
    // Zero bytes: not even a byte order mark is written.
    QCOMPARE(QFileInfo(path("sub/jumble.txt")).size(), qint64(0));
}

void TestDayStore::saveReadsUtf8AndWritesUtf16()
{
    // The letters outside ASCII would come out wrong if the bytes were read in another encoding.
    QVERIFY(writeBytes(path("db2024.txt"), lines({M15, "ære", M16}).toUtf8()));
    QString text;
    QString error;
    QVERIFY2(loadDay(nullptr, dir->path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QCOMPARE(text, QStringLiteral("ære\r\n"));
    QVERIFY2(saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("øl"),
                     &error),
             qPrintable(error));
    QCOMPARE(readDiaryText(path("db2024.txt")), lines({M15, "øl", "", M16}));
}

void TestDayStore::saveReadsUnmarkedUtf16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString file = lines({M15, "plain", M16});
    // No WriteBom flag, so the bytes carry no mark and the reader has to work out the encoding and
    // the byte order from the content.
    QStringEncoder little(QStringConverter::Utf16LE);
    QStringEncoder big(QStringConverter::Utf16BE);
    QTest::newRow("little-endian") << QByteArray(little(file));
    QTest::newRow("big-endian") << QByteArray(big(file));
}

// Such a file once passed as UTF-8 and was written back with a NUL after
// every character.
void TestDayStore::saveReadsUnmarkedUtf16()
{
    QFETCH(QByteArray, bytes);
    // The text is plain ASCII, so every second byte is zero. Such bytes are valid UTF-8 too, which
    // is why a check for valid UTF-8 alone cannot tell the two apart.
    QVERIFY(writeBytes(path("db2024.txt"), bytes));
    QString text;
    QString error;
    QVERIFY2(loadDay(nullptr, dir->path(), QDate(2024, 1, 15), &text, &error), qPrintable(error));
    QCOMPARE(text, QStringLiteral("plain\r\n"));
    QVERIFY2(saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error),
             qPrintable(error));
    QCOMPARE(readDiaryText(path("db2024.txt")), lines({M15, "new", "", M16}));
}

// Each row holds bytes that cannot be read as diary text for certain. Guessing would put wrong
// characters into the file at the next save, so both the load and the save have to refuse.
void TestDayStore::saveRefusesUndecodableFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QString file = lines({M15, "plain", M16});
    // 0xE9 opens a three-byte sequence in UTF-8, but a CR follows, so the bytes are not valid
    // UTF-8.
    QTest::newRow("latin-1") << QByteArray("|||| Monday 2024-01-15\r\ncaf\xE9\r\n");
    // The little-endian UTF-32 mark is FF FE 00 00 and starts with the UTF-16 mark FF FE, so
    // looking at two bytes would take the file for UTF-16.
    QStringEncoder utf32le(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom);
    QStringEncoder utf32be(QStringConverter::Utf32BE, QStringConverter::Flag::WriteBom);
    QTest::newRow("utf-32le with mark") << QByteArray(utf32le(file));
    QTest::newRow("utf-32be with mark") << QByteArray(utf32be(file));
    // Valid UTF-8, but refused for the NUL. The length 5 is needed because the constructor would
    // otherwise stop at the zero byte.
    QTest::newRow("utf-8 holding NUL") << file.toUtf8().replace("plain", QByteArray("pl\0in", 5));
}

void TestDayStore::saveRefusesUndecodableFile()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeBytes(path("db2024.txt"), bytes));
    QString text;
    QString error;
    QVERIFY(!loadDay(nullptr, dir->path(), QDate(2024, 1, 15), &text, &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(path("db2024.txt"))), qPrintable(error));
    // A save replaces one day but rewrites the rest from what it read, so it must not go ahead on
    // a file it cannot decode.
    QVERIFY(!saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error));
    // The raw view saves with a guard, which reads the file first.
    SaveGuard guard;
    QVERIFY(!saveWholeFile(nullptr, path("db2024.txt"), 2024, QStringLiteral("new"), &error,
                           &guard));
    // Compared as bytes, after one load and two kinds of save have been refused.
    QCOMPARE(readBytes(path("db2024.txt")), bytes);
}

void TestDayStore::saveRefusesAFileTooLargeToOpenAgain_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain") << false;
    // The message is larger than the text: it is measured as it is made.
    QTest::newRow("encrypted") << true;
}

// A save that would make the file larger than the diary reads is refused,
// and the file stays as it was, so it still opens.
void TestDayStore::saveRefusesAFileTooLargeToOpenAgain()
{
    QFETCH(bool, encrypted);
    // Without encryption the pointer is null, and key.get() passes that null on to the calls
    // below.
    const auto key = encrypted ? std::make_unique<const Passphrase>(QStringView(u"Apfelbaum"))
                               : nullptr;
    const QDate day(2024, 1, 15);
    const QString words(1000, QLatin1Char('w'));
    QString error;
    // Makes the file the limit is measured against, in a folder that has none yet.
    QVERIFY2(saveDay(nullptr, dir->path(), day, QString(), words, &error, nullptr, key.get()),
             qPrintable(error));
    const QString file = fileNameOf(dir->path(), FileKind::Year, 2024, {}, encrypted);
    const QByteArray before = readBytes(file);
    // The file as it is still opens; two more characters do not fit. The
    // encrypted text of the longer file would fit, its message does not.
    {
        // One byte more than the present size: the file still fits, two more characters do not.
        // The object lives only to the end of the block, so it covers this one save.
        const fileio::LargestDiaryFileForTests limit(before.size() + 1);
        QVERIFY(!saveDay(nullptr, dir->path(), day, QString(), words + QStringLiteral("xy"),
                         &error, nullptr, key.get()));
    }
    // The message must give both the full path of the file and the reason.
    QVERIFY2(error.contains(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()))
                     && error.contains(QStringLiteral("larger than a diary file can be")),
             qPrintable(error));
    QCOMPARE(readBytes(file), before);
    QVERIFY(scratchFilesIn(dir->path()).isEmpty());
    QString text;
    QVERIFY2(loadDay(nullptr, dir->path(), day, &text, &error, nullptr, key.get()),
             qPrintable(error));
    // The first line end closes the words, the second is the empty line each save puts after a
    // day.
    QCOMPARE(text, words + QStringLiteral("\r\n\r\n"));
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
    // The obstacle is a folder and takes the name, so the year file can be written first only when
    // the two names differ.
    if (obstacle != QLatin1String("db2024.txt"))
        QVERIFY(writeDiaryText(path("db2024.txt"), old));
    QVERIFY(QDir(dir->path()).mkdir(obstacle));
    QString error;
    QVERIFY(!saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(dir->path())), qPrintable(error));
    if (obstacle != QLatin1String("db2024.txt"))
        QCOMPARE(readDiaryText(path("db2024.txt")), old);
    // The failed save must not have removed or replaced the folder to make room for its file.
    QVERIFY(QFileInfo(path(obstacle)).isDir());
}

void TestDayStore::injectedFaultsNeverLoseTheFile_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    // One row for each kind of fault. The mode is carried as an int and turned back into a
    // FaultMode in the test.
    for (const FaultKind &kind : faultKinds())
        QTest::newRow(kind.name.constData()) << kind.error << int(kind.mode);
}

// Plans one fault for the first file step of a save, then for the second, and so on, until a save
// ends before reaching the planned step. After every try the file must hold the whole old text or
// the whole new one.
void TestDayStore::injectedFaultsNeverLoseTheFile()
{
    QFETCH(int, error);
    QFETCH(int, mode);
    const QString old = lines({M14, "a", M15, "old", M16});
    const QString fresh = lines({M14, "a", M15, "new", "", M16});
    for (int step = 1; step < 100; ++step) {
        // Written anew each time, since a save that got through has replaced the old text.
        QVERIFY(writeDiaryText(path("db2024.txt"), old));
        fileio::injectFault(step, error, fileio::FaultMode(mode));
        QString message;
        const bool saved = saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(),
                                   QStringLiteral("new"), &message);
        // Read before the faults are reset, so it is the count of the save alone.
        const int steps = fileio::stepsTaken();
        fileio::resetFaults();
        const QString onDisk = readDiaryText(path("db2024.txt"));
        // A save may succeed in spite of a fault. What counts is that its answer matches the disk:
        // the new text if it reports success, the old text if not.
        QVERIFY2(onDisk == (saved ? fresh : old), qPrintable(QStringLiteral("step %1").arg(step)));
        // A message goes with a failure and only with one.
        QCOMPARE(saved, message.isEmpty());
        QCOMPARE(scratchFilesIn(dir->path()), QStringList());
        // The save took fewer steps than planned, so the fault was not met and every step has had
        // its turn. With a save of 7 steps, tries 1 to 7 meet the fault and try 8 ends the test.
        if (steps < step)
            return;
    }
    // Reached only if 99 tries were not enough, so a save that keeps taking more steps fails the
    // test and does not hang it.
    QFAIL("the save never finished");
}

void TestDayStore::saveKeepsPermissions()
{
    QVERIFY(writeDiaryText(path("db2024.txt"), lines({M15, "old"})));
    // Rights for the owner alone: a diary readable by others after a save would give its words
    // away.
    QVERIFY(QFile::setPermissions(path("db2024.txt"), QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions before = QFile::permissions(path("db2024.txt"));
    // Makes sure the rights were really narrowed; otherwise the comparison after the save would
    // prove little.
    QVERIFY(!(before & QFile::ReadOther));
    QString error;
    QVERIFY2(saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error),
             qPrintable(error));
    QCOMPARE(QFile::permissions(path("db2024.txt")), before);
    QCOMPARE(readDiaryText(path("db2024.txt")), lines({M15, "new", ""}));
}

void TestDayStore::backupCopiesThisYearsFile()
{
    QVERIFY(writeDiaryText(path("db2024.txt"), lines({M15, "kept"})));
    QString error;
    QVERIFY2(createBackup(dir->path(), testNow(), &error), qPrintable(error));
    // Compared as bytes, as a backup is a plain copy and not text read and written again.
    QCOMPARE(readBytes(path("Backup/db2024_20240115093000.bak")), readBytes(path("db2024.txt")));
    QCOMPARE(scratchFilesIn(dir->path()), QStringList());
    // The copy lands in another folder, so leftovers are looked for in both.
    QCOMPARE(scratchFilesIn(path("Backup")), QStringList());
}

void TestDayStore::oddFileKindsAreRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo" << "it is not a regular file";
    QTest::newRow("link to /dev/zero") << "zero" << "it is not a regular file";
    QTest::newRow("file larger than any diary") << "huge" << "larger than a diary file can be";
}

// Something else where a year file belongs is refused at once, with its
// reason, and left as it is: a FIFO would block the start and /dev/zero
// would fill the memory.
void TestDayStore::oddFileKindsAreRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString file = path("db2024.txt");
    // Only the owner may use the FIFO. Nothing opens its other end, so simply opening it for
    // reading would wait without end.
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    else
        QVERIFY(writeBytes(file, "x")
                && ::truncate(QFile::encodeName(file).constData(), qint64(300) << 20) == 0);
    QString text;
    QString error;
    QVERIFY(!loadDay(nullptr, dir->path(), QDate(2024, 1, 15), &text, &error));
    // Both the reason and the file's name must be in the message, for the load and for the save.
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    QVERIFY(!saveDay(nullptr, dir->path(), QDate(2024, 1, 15), QString(), QStringLiteral("new"),
                     &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // truncate() stretched the one byte to 300 MiB, and that size must be unchanged. For the other
    // kinds, a regular file that is no link would mean the save had put its own file there.
    if (kind == QLatin1String("huge"))
        QCOMPARE(QFileInfo(file).size(), qint64(300) << 20);
    else
        QVERIFY(!QFileInfo(file).isFile() || QFileInfo(file).isSymLink());
}

// The storage code needs no window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestDayStore)
#include "tst_day_store.moc"
