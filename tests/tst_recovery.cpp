#include "file_io.h"
#include "recovery.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// Recovery copies: what they hold comes back exactly, a damaged one is
// refused, a failed write leaves the last good copy, and only copies of
// instances that no longer run are offered.

using recovery::Record;

Q_DECLARE_METATYPE(Record)

namespace {

const QDateTime nineThirty(QDate(2024, 1, 15), QTime(9, 30, 12, 345), Qt::UTC);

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

int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString writerPath()
{
    return QStringLiteral(RECOVERY_WRITER_PATH);
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void copyIsPrivate();
    void damagedCopyIsRefused_data();
    void damagedCopyIsRefused();
    void damagedCopyIsSetAside();
    void failedWriteKeepsLastCopy_data();
    void failedWriteKeepsLastCopy();
    void ownCopyIsNotOffered();
    void copiesOfOtherInstances_data();
    void copiesOfOtherInstances();
    void lockWithoutCopyIsCleared();
    void newestCopyComesFirst();
    void discardKeepsNewestFew();
    void firstWordsOfChange_data();
    void firstWordsOfChange();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString recoveryFolder() const { return dir->filePath(QStringLiteral("recovery")); }
    QString dbFolder() const { return dir->filePath(QStringLiteral("diary")); }
};

void TestRecovery::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(dbFolder()));
    fileio::resetFaults();
}

void TestRecovery::cleanup()
{
    fileio::resetFaults();
    dir.reset();
}

void TestRecovery::roundTrip_data()
{
    QTest::addColumn<Record>("record");
    const QString folder = QStringLiteral("/home/someone/diary");
    Record day = dayRecord(folder, QStringLiteral("old words\r\nnew words\r\n"));
    QTest::newRow("one day") << day;

    Record raw = day;
    raw.view = ViewKind::Raw;
    raw.textInFile = QStringLiteral("|||| Monday 2024-01-15\r\nwalk\r\n").repeated(20000);
    raw.shown = raw.textInFile + QStringLiteral("x");
    QTest::newRow("raw view of about 1 MB") << raw;

    Record jumble = day;
    jumble.view = ViewKind::Jumble;
    jumble.date = QDate();
    jumble.textInFile.clear();
    jumble.shown = QStringLiteral("a note without a date");
    QTest::newRow("jumble, empty as loaded") << jumble;

    Record odd = day;
    odd.dbFolder = QStringLiteral("/tmp/two\r\nlines: 5\r\nend: ");
    odd.shown = QStringLiteral("lone surrogate ") + QChar(0xD800) + QStringLiteral(" nul ")
            + QChar(0) + QStringLiteral(" cr\r alone, a line that looks like a field\r\n"
                                        "shown: 3\r\nend: 0000\r\n")
            + QStringLiteral("Ærø ✓ 😀");
    QTest::newRow("characters and lines that look like the format") << odd;

    Record local = day;
    local.changed = QDateTime(QDate(2024, 6, 1), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, 7200);
    QTest::newRow("time with an offset") << local;
}

void TestRecovery::roundTrip()
{
    QFETCH(Record, record);
    Record decoded;
    QString reason;
    QVERIFY2(recovery::decode(recovery::encode(record), &decoded, &reason), qPrintable(reason));
    QCOMPARE(decoded.dbFolder, record.dbFolder);
    QCOMPARE(int(decoded.view), int(record.view));
    QCOMPARE(decoded.date, record.date);
    QCOMPARE(decoded.textInFile, record.textInFile);
    QCOMPARE(decoded.shown, record.shown);
    QCOMPARE(decoded.changed, record.changed);

    recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
    QString error;
    QVERIFY2(copy.write(record, &error), qPrintable(error));
    Record read;
    QVERIFY2(recovery::readCopy(copy.path(), &read, &error), qPrintable(error));
    QVERIFY(read == record);
    QVERIFY(!QFile::exists(copy.path() + QStringLiteral(".part")));
}

void TestRecovery::copyIsPrivate()
{
    recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
    QString error;
    QVERIFY2(copy.write(dayRecord(dbFolder(), QStringLiteral("secret")), &error), qPrintable(error));
    QCOMPARE(modeOf(recoveryFolder()), 0700);
    QCOMPARE(modeOf(copy.path()), 0600);
    QVERIFY2(QFileInfo(copy.path()).fileName().endsWith(QStringLiteral("-1-a.rec")),
             qPrintable(copy.path()));
}

void TestRecovery::damagedCopyIsRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = recovery::encode(dayRecord(QStringLiteral("/diary"), QStringLiteral("words")));
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("byte-order mark only") << good.first(2);
    QTest::newRow("cut in the middle") << good.first(good.size() / 2);
    QTest::newRow("cut before the last character") << good.first(good.size() - 2);
    QTest::newRow("cut mid-character") << good.first(good.size() - 1);
    QByteArray flipped = good;
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
    QTest::newRow("one byte changed") << flipped;
    QTest::newRow("year file instead") << utf16WithBom(lines({M15, "words"}));
    QTest::newRow("doubled") << good + good;

    // Checksums that match, fields that do not: built by hand.
    const auto withChecksum = [](const QString &body) {
        QByteArray bytes = utf16WithBom(body);
        const QString end = QStringLiteral("end: ")
                + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)
                                              .toHex())
                + QStringLiteral("\r\n");
        return bytes + utf16WithBom(end).mid(2);
    };
    QTest::newRow("newer version")
            << withChecksum(QStringLiteral("Quillory recovery copy 2\r\n"));
    QTest::newRow("length past the end") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: 99\r\n/x\r\n"));
    QTest::newRow("negative length") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: -1\r\n/x\r\n"));
    QTest::newRow("unknown view") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: 2\r\n/x\r\nview: week\r\ndate: 2024-01-15\r\n"
            "changed: 2024-01-15T09:30:00.000Z\r\nloaded: 0\r\n\r\nshown: 0\r\n\r\n"));
    QTest::newRow("day view without a date") << withChecksum(QStringLiteral(
            "Quillory recovery copy 1\r\nfolder: 2\r\n/x\r\nview: day\r\ndate: -\r\n"
            "changed: 2024-01-15T09:30:00.000Z\r\nloaded: 0\r\n\r\nshown: 0\r\n\r\n"));
}

void TestRecovery::damagedCopyIsRefused()
{
    QFETCH(QByteArray, bytes);
    Record record;
    QString reason;
    QVERIFY(!recovery::decode(bytes, &record, &reason));
    QVERIFY(!reason.isEmpty());
}

// A damaged copy left behind is not offered and not deleted: it goes aside,
// and the error names it.
void TestRecovery::damagedCopyIsSetAside()
{
    QString error;
    {
        recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
        QVERIFY2(copy.write(dayRecord(dbFolder(), QStringLiteral("words")), &error),
                 qPrintable(error));
        QFile file(copy.path());
        QVERIFY(file.resize(file.size() - 10));
    }
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error);
    QVERIFY(left.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("-1-a.rec")) && error.contains(QStringLiteral("cut short")),
             qPrintable(error));
    const QStringList aside = QDir(recoveryFolder() + QStringLiteral("/discarded")).entryList(QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(aside.first().contains(QStringLiteral("-20240115093012345-1-a.rec")),
             qPrintable(aside.first()));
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
    for (int step = 1;; ++step) {
        QTemporaryDir folder;
        const QString recoveryAt = folder.filePath(QStringLiteral("recovery"));
        recovery::InstanceCopy copy(recoveryAt, dbFolder(), QStringLiteral("1-a"));
        const Record first = dayRecord(dbFolder(), QStringLiteral("first"));
        QString message;
        fileio::resetFaults();
        QVERIFY2(copy.write(first, &message), qPrintable(message));
        const QByteArray before = readBytes(copy.path());

        fileio::injectFault(step, error);
        message.clear();
        const bool written = copy.write(dayRecord(dbFolder(), QStringLiteral("second")), &message);
        const int taken = fileio::stepsTaken();
        fileio::resetFaults();
        // Flushing the folder after the rename may fail: the copy is in place.
        if (written && step <= taken)
            continue;
        if (written) {
            QVERIFY2(step > 3, "the write took fewer steps than expected");
            Record read;
            QVERIFY(recovery::readCopy(copy.path(), &read, &message));
            QCOMPARE(read.shown, QStringLiteral("second"));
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
    recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QStringLiteral("1-a"));
    QString error;
    QVERIFY2(copy.write(dayRecord(dbFolder(), QStringLiteral("mine")), &error), qPrintable(error));
    QVERIFY(recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error).isEmpty());
    QCOMPARE(error, QString());
    QVERIFY(QFile::exists(copy.path()));
}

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
    QVERIFY2(writer.waitForReadyRead(10000), qPrintable(writer.readAllStandardError()));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("written"));
    if (howItEnds == QLatin1String("kill")) {
        writer.kill();
        QVERIFY(writer.waitForFinished());
    } else if (howItEnds == QLatin1String("end")) {
        writer.closeWriteChannel();
        QVERIFY(writer.waitForFinished());
        QCOMPARE(writer.exitCode(), 0);
    }

    QString error;
    // A copy of another DB folder is never offered.
    QTemporaryDir other;
    QVERIFY(recovery::findLeftBehind(recoveryFolder(), other.path(), nineThirty, &error).isEmpty());
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error);
    QCOMPARE(error, QString());
    QCOMPARE(left.size(), offered ? 1 : 0);
    if (offered) {
        QCOMPARE(left.first().record.shown, QStringLiteral("typed elsewhere"));
        QCOMPARE(left.first().record.dbFolder, recovery::absoluteDbFolder(dbFolder()));
        // While it is being offered here, no other start offers it too.
        QString again;
        QVERIFY(recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &again).isEmpty());
    }
    writer.kill();
    writer.waitForFinished();
}

void TestRecovery::lockWithoutCopyIsCleared()
{
    QString lockOfKilledInstance;
    {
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
    QCOMPARE(QDir(recoveryFolder()).entryList(QDir::Files), QStringList());
}

void TestRecovery::newestCopyComesFirst()
{
    QString error;
    for (int minute : {10, 30, 20}) {
        recovery::InstanceCopy copy(recoveryFolder(), dbFolder(), QString::number(minute));
        Record r = dayRecord(dbFolder(), QString::number(minute));
        r.changed = nineThirty.addSecs(minute * 60);
        QVERIFY(copy.write(r, &error));
    }
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryFolder(), dbFolder(), nineThirty, &error);
    QCOMPARE(left.size(), 3);
    QCOMPARE(left.at(0).record.shown, QStringLiteral("30"));
    QCOMPARE(left.at(1).record.shown, QStringLiteral("20"));
    QCOMPARE(left.at(2).record.shown, QStringLiteral("10"));
}

// Discarding never deletes the copy just discarded; the oldest discarded ones
// of the same DB folder make room.
void TestRecovery::discardKeepsNewestFew()
{
    QTemporaryDir otherDiary;
    QString error;
    const auto discardOne = [&](const QString &folder, int n) {
        recovery::InstanceCopy copy(recoveryFolder(), folder, QString::number(n));
        return copy.write(dayRecord(folder, QString::number(n)), &error)
                && recovery::discardCopy(recoveryFolder(), copy.path(), nineThirty.addSecs(n),
                                         &error, 3)
                && !QFile::exists(copy.path());
    };
    QVERIFY2(discardOne(otherDiary.path(), 0), qPrintable(error));
    for (int n = 1; n <= 5; ++n)
        QVERIFY2(discardOne(dbFolder(), n), qPrintable(error));
    const QString aside = recoveryFolder() + QStringLiteral("/discarded");
    QStringList kept;
    for (const QString &name : QDir(aside).entryList(QDir::Files)) {
        Record r;
        QVERIFY2(recovery::readCopy(aside + QLatin1Char('/') + name, &r, &error), qPrintable(error));
        kept << r.shown;
    }
    kept.sort();
    QCOMPARE(kept, QStringList({"0", "3", "4", "5"}));
}

void TestRecovery::firstWordsOfChange_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("words");
    QTest::newRow("added line") << "old\n" << "old\nnew words\n" << "new words";
    QTest::newRow("changed mid-line, from the line's start")
            << "a\nthe cat sat\n" << "a\nthe dog sat\n" << "the dog sat";
    QTest::newRow("raw view: the day, not the year's first marker")
            << "|||| Monday 2024-01-01\n\n|||| Tuesday 2024-01-02\n\n"
            << "|||| Monday 2024-01-01\n\n|||| Tuesday 2024-01-02\nwalk\n" << "walk";
    QTest::newRow("white space made single") << "" << "one\t two\n\nthree" << "one two three";
    QTest::newRow("long text cut") << "" << QString(100, u'w') << QString(59, u'w') + QChar(0x2026);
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

QTEST_GUILESS_MAIN(TestRecovery)
#include "tst_recovery.moc"
