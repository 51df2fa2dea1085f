// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.h"
#include "recovery.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Recovery copies: what they hold comes back exactly, a damaged one is
// refused and set aside for a while, a failed write leaves the last good
// copy, only copies of instances that no longer run are offered, and a copy
// holds no more of the diary than it must give back.

using recovery::Kept;
using recovery::Record;
using Fit = recovery::Restored::Fit;

// These three types appear as columns in the data tables, and QTest carries column values through
// Qt's meta-type system to the test that fetches them.
Q_DECLARE_METATYPE(Record)
Q_DECLARE_METATYPE(ViewKind)
Q_DECLARE_METATYPE(Fit)

namespace {

// A fixed moment takes the place of the clock, so file names and expiry dates can be compared
// exactly: a copy set aside at this time carries 20240115093012345 in its name and is kept until
// 2024-01-29, 14 days later. The 345 ms would show up a copy that rounds to whole seconds.
const QDateTime nineThirty(QDate(2024, 1, 15), QTime(9, 30, 12, 345), Qt::UTC);

// Tests take this record as a base and change what their case needs. Its text in the file is the
// same whatever is shown, so a test can restore a copy knowing just that one text.
Record dayRecord(const QString &dbFolder, const QString &shown)
{
    Record r;
    r.dbFolder = recovery::absoluteDbFolder(dbFolder);
    r.view = ViewKind::Day;
    r.date = QDate(2024, 1, 15);
    r.textInFile = QStringLiteral("old words\r\n");
    r.shown = shown;
    r.changed = nineThirty;
    return r;
}

// The text a copy gives back over the text it was made from.
QString shownFrom(const Kept &kept, const QString &textInFile)
{
    // The file's text has \r\n line ends while restoreOnto takes the text box's form, so the text
    // is converted first. Without that the hashes kept in the edit would be compared with a
    // differently written text.
    return recovery::restoreOnto(kept.edit, recovery::textBoxForm(textInFile)).shown;
}

// A copy as an earlier version wrote it: both texts whole.
QByteArray wholeTextsCopy(const Record &r)
{
    QString body = QStringLiteral("Quillory recovery copy 1\r\n");
    // Free text is stored after its length in UTF-16 units, so it may itself hold line breaks or
    // lines that look like fields. The number is filled in before the text, so a %1 inside the
    // text is not taken for a place to fill.
    body += QStringLiteral("folder: %1\r\n%2\r\n").arg(r.dbFolder.size()).arg(r.dbFolder);
    body += QStringLiteral("view: %1\r\n")
                    .arg(r.view == ViewKind::Day ? "day" : r.view == ViewKind::Raw ? "raw" : "jumble");
    // A record without a valid date, as a jumble has, is written with a dash in place of the date.
    body += QStringLiteral("date: %1\r\n")
                    .arg(r.date.isValid() ? r.date.toString(Qt::ISODate) : QStringLiteral("-"));
    body += QStringLiteral("changed: %1\r\n").arg(r.changed.toUTC().toString(Qt::ISODateWithMs));
    body += QStringLiteral("loaded: %1\r\n%2\r\n").arg(r.textInFile.size()).arg(r.textInFile);
    body += QStringLiteral("shown: %1\r\n%2\r\n").arg(r.shown.size()).arg(r.shown);
    // The checksum covers the byte-order mark and all the fields, in the very bytes that go to the
    // file.
    const QByteArray bytes = utf16WithBom(body);
    const QString end = QStringLiteral("end: ")
            + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex())
            + QStringLiteral("\r\n");
    // The end line is encoded separately because it holds the hash of what precedes it. Dropping
    // its first two bytes removes a second byte-order mark from the middle of the file.
    return bytes + utf16WithBom(end).mid(2);
}

// A copy in today's format built by hand, its fields as given.
QString handBuiltHead()
{
    // The folder's length 2 counts the two characters of /x. The head stops before the salt, so
    // that each caller can give, spoil or leave out the fields that follow.
    return QStringLiteral("Quillory recovery copy 2\r\nfolder: 2\r\n/x\r\nview: day\r\n"
                          "date: 2024-01-15\r\nchanged: 2024-01-15T09:30:00.000Z\r\n");
}

QString handBuiltPieces()
{
    // 64 hexadecimal digits are the length of a SHA-256 hash, 32 bytes. The three pieces have
    // length 0, and the inserted text is an empty line after its own length 0.
    const QString hash(64, u'a');
    return "before: 0 " + hash + "\r\nremoved: 0 " + hash + "\r\nafter: 0 " + hash
            + "\r\ninserted: 0\r\n\r\n";
}

// The checksum is computed over the fields as given, spoilt ones included, so a refusal has to
// come from reading the fields and not from the checksum.
QByteArray withSha256(const QString &fields)
{
    const QByteArray bytes = utf16WithBom(handBuiltHead() + fields);
    const QString end = QStringLiteral("end: ")
            + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())
            + QStringLiteral("\r\n");
    return bytes + utf16WithBom(end).mid(2);
}

// A raw view's text: a year of days, each with words of its own.
QString yearOfWords()
{
    // The number in each day's line makes its words findable one by one: day200 stands in a single
    // line of the text.
    QString text;
    // 2024 is a leap year, so the loop runs from day1 to day366 and stops when the date reaches
    // 2025.
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1))
        text += QStringLiteral("|||| %1\r\nwalked to day%2 and back\r\n")
                        .arg(day.toString(Qt::ISODate))
                        .arg(day.dayOfYear());
    return text;
}

// The result holds the permission bits together with the set-id and sticky bits, so a comparison
// with 0600 is exact. A path that can't be examined gives -1, which equals no mode.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The path is fixed when the test is built. It names the program copiesOfOtherInstances starts as
// a second process.
QString writerPath()
{
    return QStringLiteral(RECOVERY_WRITER_PATH);
}

} // namespace

// QTest runs the private slots as tests, and a slot ending in _data fills the rows for the test of
// the same name. init and cleanup run around each row, so rows share no files and no planned
// faults.
class TestRecovery : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void restoreOnto_data();
    void restoreOnto();
    void rawCopyKeepsOnlyTheEditedLines();
    void earlierVersionsCopiesAreRead_data();
    void earlierVersionsCopiesAreRead();
    void copyIsPrivate();
    void damagedCopyIsRefused_data();
    void damagedCopyIsRefused();
    void handBuiltCopyIsRead();
    void damagedCopyIsSetAside();
    void setAsideCopiesExpire_data();
    void setAsideCopiesExpire();
    void halfWrittenCopyLeavesNoWords();
    void failedWriteKeepsLastCopy_data();
    void failedWriteKeepsLastCopy();
    void ownCopyIsNotOffered();
    void copiesOfOtherInstances_data();
    void copiesOfOtherInstances();
    void lockWithoutCopyIsCleared();
    void newestCopyComesFirst();
    void setAsideKeepsNewestFew();
    void firstWordsOfChange_data();
    void firstWordsOfChange();

private:
    // Owns the temporary folder both paths below lie in; resetting it deletes the folder with its
    // contents. It is set between init and cleanup, and the two path methods need it.
    std::unique_ptr<QTemporaryDir> dir;
    // init does not make this folder. Writing through an InstanceCopy creates it, and a test that
    // puts files there by hand has to call mkpath first.
    QString recoveryFolder() const { return dir->filePath(QStringLiteral("recovery")); }
    QString dbFolder() const { return dir->filePath(QStringLiteral("diary")); }
};

// A check that fails here keeps the test from running, so the tests can rely on the diary folder
// being there.
void TestRecovery::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(dbFolder()));
    fileio::resetFaults();
}

void TestRecovery::cleanup()
{
    // A failed check returns from a test at once, perhaps with a fault still planned. Clearing the
    // plan here keeps it from hitting the file work of the next test.
    fileio::resetFaults();
    dir.reset();
}

// Each row is a record that must come back exactly, both from memory and from a file.
void TestRecovery::roundTrip_data()
{
    QTest::addColumn<Record>("record");
    const QString folder = QStringLiteral("/home/someone/diary");
    Record day = dayRecord(folder, QStringLiteral("old words\r\nnew words\r\n"));
    QTest::newRow("one day") << day;

    Record raw = day;
    raw.view = ViewKind::Raw;
    // One repeat is 30 characters, so 20000 make 600,000, or about 1.2 MB in UTF-16. The edit is a
    // single x at the very end, after a long stretch that is the same in both texts.
    raw.textInFile = QStringLiteral("|||| Monday 2024-01-15\r\nwalk\r\n").repeated(20000);
    raw.shown = raw.textInFile + QStringLiteral("x");
    QTest::newRow("raw view of about 1 MB") << raw;

    Record jumble = day;
    jumble.view = ViewKind::Jumble;
    // A jumble belongs to no day, so its date is invalid and must come back invalid.
    jumble.date = QDate();
    jumble.textInFile.clear();
    jumble.shown = QStringLiteral("a note without a date");
    QTest::newRow("jumble, empty as loaded") << jumble;

    Record odd = day;
    // The folder's name holds line breaks and something like an end line. A reader that went by
    // lines instead of by the stored length would stop too early.
    odd.dbFolder = QStringLiteral("/tmp/two\r\nlines: 5\r\nend: ");
    // A lone surrogate is not valid UTF-16, and a converter may replace it with another character.
    // The text has to return unit for unit, as do the nul and the \r without \n.
    odd.shown = QStringLiteral("lone surrogate ") + QChar(0xD800) + QStringLiteral(" nul ")
            + QChar(0) + QStringLiteral(" cr\r alone, a line that looks like a field\r\n"
                                        "shown: 3\r\nend: 0000\r\n")
            + QStringLiteral("Ærø ✓ 😀");
    QTest::newRow("characters and lines that look like the format") << odd;

    Record local = day;
    // 23:59:59.999 at two hours ahead is 21:59:59.999 in UTC. QDateTime compares moments, so the
    // test passes whichever offset the copy keeps, provided the milliseconds survive.
    local.changed = QDateTime(QDate(2024, 6, 1), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, 7200);
    QTest::newRow("time with an offset") << local;
}

// The record goes first through encode and decode alone, then through InstanceCopy and readCopy,
// so a failure tells whether the format or the file handling is at fault.
void TestRecovery::roundTrip()
{
    QFETCH(Record, record);
    Kept decoded;
    QString reason;
    QVERIFY2(recovery::decode(recovery::encode(record), &decoded, &reason), qPrintable(reason));
    QCOMPARE(decoded.dbFolder, record.dbFolder);
    // Compared as numbers, so a failure prints both values.
    QCOMPARE(int(decoded.view), int(record.view));
    QCOMPARE(decoded.date, record.date);
    QCOMPARE(decoded.changed, record.changed);
    const recovery::Restored restored =
            recovery::restoreOnto(decoded.edit, recovery::textBoxForm(record.textInFile));
    QCOMPARE(restored.shown, record.shown);
    // The text handed to restoreOnto is the one the edit was made in, so the fit must be Unchanged
    // and not merely a lucky placing.
    QCOMPARE(restored.fit, Fit::Unchanged);

    // The last argument tells instances apart and ends up in the file's name, here as -1-a.rec.
    recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
    QString error;
    QVERIFY2(copy.write(record, &error), qPrintable(error));
    Kept read;
    QVERIFY2(recovery::readCopy(copy.path(), &read, &error), qPrintable(error));
    QCOMPARE(shownFrom(read, record.textInFile), record.shown);
    QCOMPARE(read.changed, record.changed);
    // A finished write leaves no scratch file beside the copy.
    QVERIFY(QDir(recoveryFolder()).entryList({QStringLiteral("*.part*")}, QDir::Files).isEmpty());
}

// textInFile is the text the edit was made in, and textNow is what the file holds at the time of
// restoring, already in the text box's form.
void TestRecovery::restoreOnto_data()
{
    QTest::addColumn<ViewKind>("view");
    QTest::addColumn<QString>("textInFile");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("textNow");
    QTest::addColumn<QString>("restored");
    QTest::addColumn<Fit>("fit");

    QTest::newRow("day, file as it was")
            << ViewKind::Day << "old\r\n" << "old\nmine\n" << "old\n" << "old\nmine\n" << Fit::Unchanged;
    // A day is not merged. When its file has changed, the day as it was shown comes back whole,
    // and the fit Whole says that the text now in the file is not part of it.
    QTest::newRow("day changed elsewhere: the day as shown, whole")
            << ViewKind::Day << "old\r\n" << "old\nmine\n" << "theirs\n" << "old\nmine\n" << Fit::Whole;
    // The edit in the raw rows changes the line of the second day, so there is text before and
    // after it that can change on its own.
    const QString year = "|||| 1\r\none\r\n|||| 2\r\ntwo\r\n|||| 3\r\nthree\r\n";
    const QString edited = "|||| 1\none\n|||| 2\ntwo and mine\n|||| 3\nthree\n";
    QTest::newRow("raw, file as it was")
            << ViewKind::Raw << year << edited << recovery::textBoxForm(year) << edited << Fit::Unchanged;
    // Here the edit takes two lines away and puts nothing in their place.
    QTest::newRow("raw, lines taken away")
            << ViewKind::Raw << year << "|||| 1\none\n|||| 3\nthree\n" << recovery::textBoxForm(year)
            << "|||| 1\none\n|||| 3\nthree\n" << Fit::Unchanged;
    // The text before the edited line still matches, which gives the place: two becomes two and
    // mine, and the other change to the third day stays.
    QTest::newRow("raw, changed elsewhere after the edited lines")
            << ViewKind::Raw << year << edited << "|||| 1\none\n|||| 2\ntwo\n|||| 3\nthree, theirs\n"
            << "|||| 1\none\n|||| 2\ntwo and mine\n|||| 3\nthree, theirs\n" << Fit::Placed;
    // Now the text after the edited line is what still matches, and the place is found from the
    // end.
    QTest::newRow("raw, changed elsewhere before the edited lines")
            << ViewKind::Raw << year << edited << "|||| 1\none, theirs\n|||| 2\ntwo\n|||| 3\nthree\n"
            << "|||| 1\none, theirs\n|||| 2\ntwo and mine\n|||| 3\nthree\n" << Fit::Placed;
    // With both sides changed the place can't be confirmed, although a line two is still there.
    // The typed line is added at the end and nothing of the present text is replaced.
    QTest::newRow("raw, changed elsewhere on both sides")
            << ViewKind::Raw << year << edited << "|||| 1\nONE\n|||| 2\ntwo\n|||| 3\nTHREE\n"
            << "|||| 1\nONE\n|||| 2\ntwo\n|||| 3\nTHREE\ntwo and mine\n" << Fit::Added;
    // The present text ends without a line break. One is put in before the added line, so that
    // three and two and mine do not run together.
    QTest::newRow("raw, the edited lines changed elsewhere")
            << ViewKind::Raw << year << edited << "|||| 1\none\n|||| 2\ntwo, theirs\n|||| 3\nthree"
            << "|||| 1\none\n|||| 2\ntwo, theirs\n|||| 3\nthree\ntwo and mine\n" << Fit::Added;
    // A jumble is treated as a day is: the shown text comes back whole, without the words written
    // elsewhere.
    QTest::newRow("jumble empty as loaded, written elsewhere since")
            << ViewKind::Jumble << "" << "a note\n" << "theirs\n" << "a note\n" << Fit::Whole;
}

// The copy keeps the edit and the hashes of the text it was made in; over
// that text it gives back the text shown exactly, over another it says so.
void TestRecovery::restoreOnto()
{
    QFETCH(ViewKind, view);
    QFETCH(QString, textInFile);
    QFETCH(QString, shown);
    QFETCH(QString, textNow);
    QFETCH(QString, restored);
    QFETCH(Fit, fit);
    Record record = dayRecord(dbFolder(), shown);
    record.view = view;
    record.textInFile = textInFile;
    Kept kept;
    QString reason;
    QVERIFY2(recovery::decode(recovery::encode(record), &kept, &reason), qPrintable(reason));
    // textNow goes in as the row gives it, since the rows write it with \n already.
    const recovery::Restored back = recovery::restoreOnto(kept.edit, textNow);
    QCOMPARE(back.shown, restored);
    QCOMPARE(back.fit, fit);
}

// A raw view's copy holds the lines typed in, not the year around them.
void TestRecovery::rawCopyKeepsOnlyTheEditedLines()
{
    Record raw = dayRecord(dbFolder(), QString());
    raw.view = ViewKind::Raw;
    raw.textInFile = yearOfWords();
    // The shown text has \n where the file has \r\n. Unless line ends are evened out before the
    // texts are compared, each line would count as edited and the whole year would land in the
    // copy.
    raw.shown = recovery::textBoxForm(raw.textInFile)
                        .replace(QStringLiteral("day200 and"), QStringLiteral("day200 with zebras and"));
    const QByteArray bytes = recovery::encode(raw);
    // The year is about 16,000 characters, 32,000 bytes in UTF-16, so a copy under 2000 bytes
    // can't hold it.
    QVERIFY2(bytes.size() < 2000, qPrintable(QString::number(bytes.size())));
    // The words are searched for in the bytes as stored. Finding the edited line first proves the
    // search works; otherwise the searches that must find nothing would prove nothing.
    QStringEncoder utf16(QStringConverter::Utf16LE);
    QVERIFY(bytes.contains(QByteArray(utf16(QStringLiteral("day200 with zebras and back")))));
    // The neighbouring days are the ones an edit cut too wide would take in first; the first and
    // last days stand for the far ends of the text.
    for (const QString &other : {QStringLiteral("day199 "), QStringLiteral("day201 "),
                                 QStringLiteral("day1 "), QStringLiteral("day366 ")})
        QVERIFY2(!bytes.contains(QByteArray(utf16(other))), qPrintable(other));
    Kept kept;
    QString reason;
    QVERIFY2(recovery::decode(bytes, &kept, &reason), qPrintable(reason));
    // Small as it is, the copy must still give back the full year when laid over the file's text.
    QCOMPARE(shownFrom(kept, raw.textInFile), raw.shown);
}

// changedSince is the file's text after a change made elsewhere, and restoredThen is what the old
// copy must give over it.
void TestRecovery::earlierVersionsCopiesAreRead_data()
{
    QTest::addColumn<Record>("record");
    QTest::addColumn<QString>("changedSince");
    QTest::addColumn<QString>("restoredThen");
    Record day = dayRecord(QStringLiteral("/home/someone/diary"), QStringLiteral("old words\nmine\n"));
    QTest::newRow("one day") << day << "theirs\n" << "old words\nmine\n";
    Record raw = day;
    raw.view = ViewKind::Raw;
    raw.textInFile = QStringLiteral("|||| 1\r\none\r\n|||| 2\r\ntwo\r\n");
    // The line mine is typed in after one. The change made since is in the second day, so the text
    // before the edit still matches and both changes appear in the result.
    raw.shown = QStringLiteral("|||| 1\none\nmine\n|||| 2\ntwo\n");
    QTest::newRow("raw view") << raw << "|||| 1\none\n|||| 2\ntwo, theirs\n"
                              << "|||| 1\none\nmine\n|||| 2\ntwo, theirs\n";
}

// A copy left by an earlier version, which kept both texts whole, is still
// offered after an upgrade, and restored as a copy of today's format is.
void TestRecovery::earlierVersionsCopiesAreRead()
{
    QFETCH(Record, record);
    QFETCH(QString, changedSince);
    QFETCH(QString, restoredThen);
    const QString path = recoveryFolder() + QStringLiteral("/0123456789abcdef-7-old.rec");
    // No InstanceCopy takes part here, so the folder has to be made by hand.
    QVERIFY(QDir().mkpath(recoveryFolder()));
    QVERIFY(writeBytes(path, wholeTextsCopy(record)));
    Kept kept;
    QString error;
    QVERIFY2(recovery::readCopy(path, &kept, &error), qPrintable(error));
    QCOMPARE(kept.dbFolder, record.dbFolder);
    QCOMPARE(int(kept.view), int(record.view));
    QCOMPARE(kept.date, record.date);
    QCOMPARE(kept.changed, record.changed);
    // The old copy is read into the same kind of edit as a new one, so the same restoring works on
    // it: first over the text it was made from, then over a changed one.
    QCOMPARE(shownFrom(kept, record.textInFile), record.shown);
    QCOMPARE(recovery::restoreOnto(kept.edit, changedSince).shown, restoredThen);
}

void TestRecovery::copyIsPrivate()
{
    recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
    QString error;
    QVERIFY2(copy.write(dayRecord(dbFolder(), QStringLiteral("secret")), &error), qPrintable(error));
    // The copy holds diary text, so the folder and the file are open to their owner alone. The
    // comparison is exact and also fails when the modes are stricter.
    QCOMPARE(modeOf(recoveryFolder()), 0700);
    QCOMPARE(modeOf(copy.path()), 0600);
    QVERIFY2(QFileInfo(copy.path()).fileName().endsWith(QStringLiteral("-1-a.rec")),
             qPrintable(copy.path()));
}

// The rows fall into two groups: bytes that are cut, altered or foreign, and well-formed files
// with a matching checksum whose fields make no sense.
void TestRecovery::damagedCopyIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = recovery::encode(dayRecord(QStringLiteral("/diary"), QStringLiteral("words")));
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("byte-order mark only") << good.first(2);
    QTest::newRow("cut in the middle") << good.first(good.size() / 2);
    // Two bytes are one UTF-16 unit, so just the final \n is missing; the next row leaves half a
    // unit.
    QTest::newRow("cut before the last character") << good.first(good.size() - 2);
    QTest::newRow("cut mid-character") << good.first(good.size() - 1);
    QByteArray flipped = good;
    // Flipping a single bit leaves the length as it was, so the damage can't be noticed from the
    // size.
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
    QTest::newRow("one byte changed") << flipped;
    QTest::newRow("year file instead") << utf16WithBom(lines({M15, "words"}));
    // Each half is a complete copy by itself. Anything that follows the end line must lead to
    // refusal.
    QTest::newRow("doubled") << good + good;

    // Checksums that match, fields that do not: built by hand.
    const auto withChecksum = [](const QString &body) {
        // Builds the first format's ending, with SHA-1, around any body. As in withSha256, the
        // checksum matches, so the refusal depends on the body.
        QByteArray bytes = utf16WithBom(body);
        const QString end = QStringLiteral("end: ")
                + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)
                                              .toHex())
                + QStringLiteral("\r\n");
        return bytes + utf16WithBom(end).mid(2);
    };
    // A version number above today's is refused even though the checksum matches.
    QTest::newRow("newer version")
            << withChecksum(QStringLiteral("Quillory recovery copy 3\r\n"));
    // 99 characters are promised but far fewer follow, so the reader has to check a length against
    // what is left before it takes the text.
    QTest::newRow("length past the end") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: 99\r\n/x\r\n"));
    QTest::newRow("negative length") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: -1\r\n/x\r\n"));
    QTest::newRow("unknown view") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: 2\r\n/x\r\nview: week\r\ndate: 2024-01-15\r\n"
            "changed: 2024-01-15T09:30:00.000Z\r\nloaded: 0\r\n\r\nshown: 0\r\n\r\n"));
    // The dash is a valid date field as such, but a day view needs a day to go back to.
    QTest::newRow("day view without a date") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: 2\r\n/x\r\nview: day\r\ndate: -\r\n"
            "changed: 2024-01-15T09:30:00.000Z\r\nloaded: 0\r\n\r\nshown: 0\r\n\r\n"));

    // The same for today's format (handBuiltCopyIsRead shows the builder sound).
    const QString hash(64, u'a');
    const QString pieces = handBuiltPieces();
    // These are the pieces handBuiltCopyIsRead accepts after a salt line, so the missing salt is
    // the one thing wrong.
    QTest::newRow("salt missing") << withSha256(pieces);
    QTest::newRow("salt not hexadecimal") << withSha256("salt: 0g\r\n" + pieces);
    // abcd is valid hexadecimal but 4 digits long where 64 are needed.
    QTest::newRow("hash cut short") << withSha256(
            "salt: 00\r\nbefore: 0 abcd\r\nremoved: 0 " + hash + "\r\nafter: 0 " + hash
            + "\r\ninserted: 0\r\n\r\n");
    QTest::newRow("negative piece") << withSha256(
            "salt: 00\r\nbefore: -1 " + hash + "\r\nremoved: 0 " + hash + "\r\nafter: 0 " + hash
            + "\r\ninserted: 0\r\n\r\n");
    // The chop takes off the 15 characters of the empty inserted text. The new ending promises 9
    // characters when just ab and its line break, 4 in all, are there.
    QTest::newRow("inserted text past the end") << withSha256(
            "salt: 00\r\n" + pieces.chopped(QStringLiteral("inserted: 0\r\n\r\n").size())
            + "inserted: 9\r\nab\r\n");
    // The fields would be accepted with SHA-256. The kind of checksum belongs to the version, so
    // the older one does not do for format 2.
    QTest::newRow("SHA-1 checksum on today's format")
            << withChecksum(handBuiltHead() + "salt: 00\r\n" + pieces);
}

// Proves that the builder's fields are good, without which the refusals of spoilt ones would say
// little about the spoilt field.
void TestRecovery::handBuiltCopyIsRead()
{
    Kept kept;
    QString reason;
    QVERIFY2(recovery::decode(withSha256("salt: 00\r\n" + handBuiltPieces()), &kept, &reason),
             qPrintable(reason));
    // Two hexadecimal digits make one byte, so 00 gives a salt of length 1; in the same way 64
    // digits a give 32 bytes of 0xaa.
    QCOMPARE(kept.edit.salt, QByteArray(1, '\0'));
    QCOMPARE(kept.edit.beforeHash, QByteArray(32, char(0xaa)));
}

void TestRecovery::damagedCopyIsRefused()
{
    QFETCH(QByteArray, bytes);
    Kept kept;
    QString reason;
    QVERIFY(!recovery::decode(bytes, &kept, &reason));
    // The reason ends up in messages, so a refusal without one counts as a failure too.
    QVERIFY(!reason.isEmpty());
}

// A damaged copy left behind is not offered and not deleted at once: it goes
// aside for two weeks, and the error names it, where it went and until when.
void TestRecovery::damagedCopyIsSetAside()
{
    QString error;
    {
        // The inner block ends the instance and with it the lock, while the copy stays on disk.
        // From then on findLeftBehind can treat it as left behind.
        recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
        QVERIFY2(copy.write(dayRecord(dbFolder(), QStringLiteral("words")), &error),
                 qPrintable(error));
        QFile file(copy.path());
        // Ten bytes are five UTF-16 units, all from the end line, so the checksum line is cut
        // short while the fields remain whole.
        QVERIFY(file.resize(file.size() - 10));
    }
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error);
    // An empty list does not mean that nothing was found: what happened to the damaged copy is
    // told in error.
    QVERIFY(left.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("-1-a.rec")) && error.contains(QStringLiteral("cut short")),
             qPrintable(error));
    const QString asideFolder = recovery::setAsideFolder(recoveryFolder());
    const QStringList aside = QDir(asideFolder).entryList(QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The time of setting aside goes between the first part of the name and the instance's part.
    // setAsideCopiesExpire builds names of this same form.
    QVERIFY2(aside.first().contains(QStringLiteral("-20240115093012345-1-a.rec")),
             qPrintable(aside.first()));
    QVERIFY2(error.contains(QDir::toNativeSeparators(asideFolder + QLatin1Char('/') + aside.first()))
                     && error.contains(QStringLiteral("until 2024-01-29")),
             qPrintable(error));
    QCOMPARE(modeOf(asideFolder), 0700);
    // Subfolders are not listed, so the folder of set-aside copies does not count. Neither the
    // copy nor a lock file may remain beside it.
    QCOMPARE(QDir(recoveryFolder()).entryList(QDir::Files), QStringList());
}

void TestRecovery::failedWriteKeepsLastCopy_data()
{
    QTest::addColumn<int>("error");
    QTest::newRow("disk full") << ENOSPC;
    QTest::newRow("input/output error") << EIO;
    QTest::newRow("permission denied") << EACCES;
}

// Every file-system step of a second write is failed in turn: the write says
// so, naming the copy and the reason, and the first copy stays as it was.
void TestRecovery::failedWriteKeepsLastCopy()
{
    QFETCH(int, error);
    // Round n fails file-system step n of the second write. The rounds go on until the write ends
    // before reaching step n; by then each of its steps has been failed once. A new folder each
    // time keeps one round's damage out of the next.
    for (int step = 1;; ++step) {
        QTemporaryDir folder;
        const QString recoveryAt = folder.filePath(QStringLiteral("recovery"));
        recovery::InstanceCopy copy(recoveryAt, dbFolder(), QStringLiteral("1-a"));
        const Record first = dayRecord(dbFolder(), QStringLiteral("first"));
        QString message;
        fileio::resetFaults();
        QVERIFY2(copy.write(first, &message), qPrintable(message));
        // The bytes of the first copy are kept, to compare the file with them after the failed
        // write.
        const QByteArray before = readBytes(copy.path());

        fileio::injectFault(step, error);
        // Emptied so that the checks below see only what the failing write says.
        message.clear();
        const bool written = copy.write(dayRecord(dbFolder(), QStringLiteral("second")), &message);
        // The count is read before the plan is reset. It tells whether step was reached: step <=
        // taken means that the fault was met.
        const int taken = fileio::stepsTaken();
        fileio::resetFaults();
        // Flushing the folder after the rename may fail: the copy is in place.
        if (written && step <= taken)
            continue;
        // Success with step > taken means no fault was met, so the steps are exhausted. The new
        // text must now be in the copy, and the test ends.
        if (written) {
            // Guards against an empty success: if faults did not reach the write at all, the first
            // round would already end here.
            QVERIFY2(step > 3, "the write took fewer steps than expected");
            Kept read;
            QVERIFY(recovery::readCopy(copy.path(), &read, &message));
            QCOMPARE(shownFrom(read, first.textInFile), QStringLiteral("second"));
            return;
        }
        const QString when = QStringLiteral("step %1: ").arg(step);
        QVERIFY2(message.contains(QStringLiteral("recovery"))
                         && message.contains(QString::fromLocal8Bit(std::strerror(error))),
                 qPrintable(when + message));
        QVERIFY2(readBytes(copy.path()) == before, qPrintable(when + QStringLiteral("the copy changed")));
        QVERIFY2(!QFile::exists(copy.path() + QStringLiteral(".part")),
                 qPrintable(when + QStringLiteral("a scratch file is left")));
        // The next change tries again, and succeeds.
        QVERIFY2(copy.write(dayRecord(dbFolder(), QStringLiteral("third")), &message),
                 qPrintable(when + message));
    }
}

void TestRecovery::ownCopyIsNotOffered()
{
    // copy lives to the end of the test and holds its lock throughout, so the search must pass
    // over it without an error and without touching the file.
    recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
    QString error;
    QVERIFY2(copy.write(dayRecord(dbFolder(), QStringLiteral("mine")), &error), qPrintable(error));
    QVERIFY(recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error).isEmpty());
    QCOMPARE(error, QString());
    QVERIFY(QFile::exists(copy.path()));
}

// howItEnds is read by the test itself, which either leaves the writer running, kills it, or lets
// it end by itself.
void TestRecovery::copiesOfOtherInstances_data()
{
    QTest::addColumn<QString>("howItEnds");
    QTest::addColumn<bool>("offered");
    QTest::newRow("still running") << "running" << false;
    QTest::newRow("killed with SIGKILL") << "kill" << true;
    QTest::newRow("ended without removing its copy") << "end" << true;
}

// Another process writes the copy, so that its lock is really another
// process's lock, and ends the way the row says.
void TestRecovery::copiesOfOtherInstances()
{
    QFETCH(QString, howItEnds);
    QFETCH(bool, offered);
    QProcess writer;
    writer.start(writerPath(), {recoveryFolder(), dbFolder(), QStringLiteral("typed elsewhere")});
    QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
    // The writer reports once its copy is on disk. Searching before that could find nothing for
    // the wrong reason.
    QVERIFY2(writer.waitForReadyRead(10000), qPrintable(writer.readAllStandardError()));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("written"));
    if (howItEnds == QLatin1String("kill")) {
        // On Unix this sends SIGKILL, so the writer gets no chance to clean up. Waiting for its
        // end matters because its lock lasts as long as the process.
        writer.kill();
        QVERIFY(writer.waitForFinished());
    } else if (howItEnds == QLatin1String("end")) {
        // Closing its standard input is the sign for the writer to end by itself; the exit code
        // shows that it did so normally.
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitCode(), 0);
    }

    QString error;
    // A copy of another DB folder is never offered.
    QTemporaryDir other;
    // Searching for another diary first also shows that such a search neither takes nor removes
    // the copy that the next one must find.
    QVERIFY(recovery::findLeftBehind(recoveryFolder(), other.path(), nineThirty, &error).isEmpty());
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error);
    QCOMPARE(error, QString());
    QCOMPARE(left.size(), offered ? 1 : 0);
    if (offered) {
        QCOMPARE(shownFrom(left.first().kept, QStringLiteral("\r\n")), QStringLiteral("typed elsewhere"));
        QCOMPARE(left.first().kept.dbFolder, recovery::absoluteDbFolder(dbFolder()));
        // While it is being offered here, no other start offers it too.
        QString again;
        // left is still in scope and keeps hold of the copy it offers, so a second search comes
        // back empty.
        QVERIFY(recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &again).isEmpty());
    }
    // In the first row the writer is still running and has to be stopped before the folder is
    // deleted; for one that has ended this does nothing.
    writer.kill();
    writer.waitForFinished();
}

void TestRecovery::lockWithoutCopyIsCleared()
{
    QString lockOfKilledInstance;
    {
        // Writing and removing a real copy yields a file name that belongs to this diary.
        // Exchanging 1-a for 2-b turns it into the lock name of another instance.
        recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
        QString error;
        QVERIFY(copy.write(dayRecord(dbFolder(), QStringLiteral("saved later")), &error));
        QVERIFY(copy.remove(&error));
        lockOfKilledInstance = recoveryFolder() + QLatin1Char('/')
                + QFileInfo(copy.path()).completeBaseName().replace(QStringLiteral("1-a"),
                                                                    QStringLiteral("2-b"))
                + QStringLiteral(".lock");
    }
    // What a kill after a save leaves: a lock file nobody holds.
    QVERIFY(writeBytes(lockOfKilledInstance, QByteArray()));
    QString error;
    QVERIFY(recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error).isEmpty());
    QCOMPARE(error, QString());
    // Both lock files must be gone, the one made by hand and that of the instance that removed its
    // copy.
    QCOMPARE(QDir(recoveryFolder()).entryList(QDir::Files), QStringList());
}

void TestRecovery::newestCopyComesFirst()
{
    QString error;
    // The copies are written in neither rising nor falling order of time, so the order of writing
    // can't pass for a sorted list. Each instance ends with its round, which leaves its copy to be
    // found.
    for (int minute : {10, 30, 20}) {
        recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QString::number(minute));
        Record r = dayRecord(dbFolder(), QString::number(minute));
        r.changed = nineThirty.addSecs(minute * 60);
        QVERIFY(copy.write(r, &error));
    }
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error);
    QCOMPARE(left.size(), 3);
    const QString textInFile = dayRecord(dbFolder(), QString()).textInFile;
    QCOMPARE(shownFrom(left.at(0).kept, textInFile), QStringLiteral("30"));
    QCOMPARE(shownFrom(left.at(1).kept, textInFile), QStringLiteral("20"));
    QCOMPARE(shownFrom(left.at(2).kept, textInFile), QStringLiteral("10"));
}

// Setting a damaged copy aside never deletes the copy just set aside; the
// oldest set aside for the same DB folder make room.
void TestRecovery::setAsideKeepsNewestFew()
{
    QTemporaryDir otherDiary;
    QString error;
    // Writes copy n and sets it aside n seconds after the fixed time, with at most 3 kept. It is
    // true only if the file has left its place and is still there at the target, so making room
    // has not taken the newest.
    const auto setOneAside = [&](const QString &folder, int n) {
        recovery::InstanceCopy copy(recoveryFolder(), folder, QString::number(n));
        QString target;
        return copy.write(dayRecord(folder, QString::number(n)), &error)
                && recovery::setAside(recoveryFolder(), copy.path(), nineThirty.addSecs(n), &target,
                                      &error, 3)
                && !QFile::exists(copy.path()) && QFile::exists(target);
    };
    // The other diary's copy is the oldest. It has to survive, since the limit counts for each DB
    // folder by itself.
    QVERIFY2(setOneAside(otherDiary.path(), 0), qPrintable(error));
    // With 3 kept, setting aside 4 removes 1 and setting aside 5 removes 2, which leaves 3, 4 and
    // 5.
    for (int n = 1; n <= 5; ++n)
        QVERIFY2(setOneAside(dbFolder(), n), qPrintable(error));
    const QString aside = recovery::setAsideFolder(recoveryFolder());
    QStringList kept;
    for (const QString &name : QDir(aside).entryList(QDir::Files)) {
        Kept k;
        QVERIFY2(recovery::readCopy(aside + QLatin1Char('/') + name, &k, &error), qPrintable(error));
        kept << shownFrom(k, QStringLiteral("old words\r\n"));
    }
    // The folder lists by file name, which need not follow the numbers, so the texts are sorted
    // before comparing.
    kept.sort();
    QCOMPARE(kept, QStringList({"0", "3", "4", "5"}));
}

// 13 and 15 days lie on either side of the two weeks. In the folder discarded an intact copy goes
// after a single day, while a damaged one there gets the same two weeks.
void TestRecovery::setAsideCopiesExpire_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<int>("daysAgo");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("removed");
    QTest::newRow("damaged, set aside 13 days ago") << "damaged" << 13 << true << false;
    QTest::newRow("damaged, set aside 15 days ago") << "damaged" << 15 << true << true;
    QTest::newRow("earlier version's discard, a day ago") << "discarded" << 1 << false << true;
    QTest::newRow("earlier version's damaged copy, a day ago") << "discarded" << 1 << true << false;
    QTest::newRow("earlier version's damaged copy, 20 days ago") << "discarded" << 20 << true << true;
}

// A copy set aside is removed at the first start two weeks later; a copy an
// earlier version kept after Discard goes at once.
void TestRecovery::setAsideCopiesExpire()
{
    QFETCH(QString, subfolder);
    QFETCH(int, daysAgo);
    QFETCH(bool, damaged);
    QFETCH(bool, removed);
    const QString folder = recoveryFolder() + QLatin1Char('/') + subfolder;
    QVERIFY(QDir().mkpath(folder));
    // The file is written now, so its age is given by the time in its name: 13 days before the
    // fixed time is 2024-01-02, and 15 days before is 2023-12-31.
    const QString path = folder + QStringLiteral("/0123456789abcdef-")
            + nineThirty.addDays(-daysAgo).toString(QStringLiteral("yyyyMMddHHmmsszzz"))
            + QStringLiteral("-7-old.rec");
    QByteArray bytes = recovery::encode(dayRecord(dbFolder(), QStringLiteral("words")));
    // Ten bytes less cut into the end line, which is what makes the copy count as damaged.
    if (damaged)
        bytes.chop(10);
    QVERIFY(writeBytes(path, bytes));
    QString error;
    QVERIFY2(recovery::removeExpiredCopies(recoveryFolder(), nineThirty, &error), qPrintable(error));
    // Removing copies, or leaving them for later, is ordinary work and puts nothing in error.
    QCOMPARE(error, QString());
    QCOMPARE(QFile::exists(path), !removed);
}

// What an instance killed while writing its copy leaves holds words too: it
// goes with the copy, and nothing under the recovery folder holds them.
void TestRecovery::halfWrittenCopyLeavesNoWords()
{
    // A word that occurs nowhere else in the record, so a file found holding it holds the typed
    // text.
    const QString word = QStringLiteral("quetzalcoatlus");
    QString error;
    QString path;
    {
        recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
        QVERIFY2(copy.write(dayRecord(dbFolder(), word), &error), qPrintable(error));
        path = copy.path();
    }
    // Stands for the scratch file of a write that was cut off: the copy's name, then .part and a
    // random ending.
    QVERIFY(QFile::copy(path, path + QStringLiteral(".part.Ab12Cd")));
    // Shows that the search does find the word while the files are there, without which the empty
    // result at the end would prove nothing.
    QVERIFY(!filesHolding(recoveryFolder(), word).isEmpty());
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error);
    QCOMPARE(error, QString());
    QCOMPARE(left.size(), 1);
    QVERIFY2(recovery::removeCopy(left.first().path, &error), qPrintable(error));
    QCOMPARE(filesHolding(recoveryFolder(), word), QStringList());
}

// before and after are the two texts compared, and words is the short line expected to describe
// the change.
void TestRecovery::firstWordsOfChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("words");
    QTest::newRow("added line") << "old\n" << "old\nnew words\n" << "new words";
    // The texts part at cat and dog, but the words start at the beginning of that line, so the
    // change can be read in context.
    QTest::newRow("changed mid-line, from the line's start")
            << "a\nthe cat sat\n" << "a\nthe dog sat\n" << "the dog sat";
    // The first difference is the new line walk, so neither day marker above it is shown.
    QTest::newRow("raw view: the day, not the year's first marker")
            << "|||| Monday 2024-01-01\n\n|||| Tuesday 2024-01-02\n\n"
            << "|||| Monday 2024-01-01\n\n|||| Tuesday 2024-01-02\nwalk\n" << "walk";
    QTest::newRow("white space made single") << "" << "one\t two\n\nthree" << "one two three";
    // 100 letters are cut to 59 and an ellipsis, 60 characters together.
    QTest::newRow("long text cut") << "" << QString(100, u'w') << QString(59, u'w') + QChar(0x2026);
    // Nothing was added and the change lies at the end of the new text, so the last words still
    // there are shown. If no text is left, as in the next row, the result is empty.
    QTest::newRow("words taken from the end") << "keep\ngone\n" << "keep\n" << "keep";
    QTest::newRow("nothing left") << "gone" << "" << "";
}

void TestRecovery::firstWordsOfChange()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, words);
    QCOMPARE(recovery::firstWordsOfChange(before, after), words);
}

// Runs the tests with a QCoreApplication and no GUI, so they need no display.
QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
