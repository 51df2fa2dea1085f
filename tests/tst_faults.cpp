// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"
#include "diary_state.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "store_folder.h"
#include "test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

// Every writing path of the store, failed at each of its file-system steps in
// turn: the file on disk must always be the complete old or the complete new
// version, and the operation must say it failed exactly when it is not new.

namespace {

const QDate jan15(2024, 1, 15);
// When the writing paths write: names the session backup and conflict copies.
QDateTime writingTime = testNow();

const QByteArray absent("<absent>");

QByteArray contentOf(const QString &path)
{
    return QFile::exists(path) ? readBytes(path) : absent;
}

struct WritingPath
{
    QString file;          // the file the operation writes, relative to the DB folder
    QByteArray before;     // its bytes before, or absent
    QByteArray after;      // its bytes after a successful run
    std::function<bool(const QString &folder, QString *error)> run;
};

WritingPath writingPath(const QString &name)
{
    const QByteArray oldDays = utf16WithBom(lines({M14, "a", M15, "old", M16}));
    if (name == QLatin1String("one-day save")) {
        return {"db2024.txt", oldDays, utf16WithBom(lines({M14, "a", M15 + "++++", "new", "", M16})),
                [](const QString &folder, QString *error) {
                    return saveDay(nullptr, folder, jan15, QStringLiteral("++++"),
                                   QStringLiteral("new"), error);
                }};
    }
    if (name == QLatin1String("save over words written elsewhere")) {
        return {"db2024.txt", oldDays, utf16WithBom(lines({M14, "a", M15, "new", "", M16})),
                [](const QString &folder, QString *error) {
                    // Room for one version only: the merge cannot be stored,
                    // so the file is kept in a conflict copy first.
                    const fileio::LargestDiaryFileForTests room(
                            roomForOneVersion(folder + QStringLiteral("/db2024.txt")));
                    SaveGuard guard;
                    guard.expected = QStringLiteral("not what the file holds\r\n");
                    guard.now = writingTime;
                    return saveDay(nullptr, folder, jan15, QString(), QStringLiteral("new"), error,
                                   &guard)
                            && readBytes(guard.conflictCopy) == utf16WithBom(
                                       lines({M14, "a", M15, "old", M16}));
                }};
    }
    if (name == QLatin1String("date fix")) {
        return {"db2024.txt", utf16WithBom(lines({M14, "a", M16})),
                utf16WithBom(lines({M14, "a", M15, "", M16})),
                [](const QString &folder, QString *error) {
                    QString text;
                    return loadDay(nullptr, folder, jan15, &text, error);
                }};
    }
    if (name == QLatin1String("new year file")) {
        return {"sub/db2024.txt", absent, utf16WithBom(yearFileFixture(2024)),
                [](const QString &folder, QString *error) {
                    return checkDatabaseFile(folder + "/sub/db2024.txt", 2024, error);
                }};
    }
    if (name == QLatin1String("new jumble file")) {
        return {"jumble.txt", absent, QByteArray(), [](const QString &folder, QString *error) {
                    return checkDatabaseFile(folder + "/jumble.txt", -1, error);
                }};
    }
    if (name == QLatin1String("raw view save")) {
        return {"db2024.txt", oldDays, utf16WithBom(lines({M14, "edited", ""})),
                [](const QString &folder, QString *error) {
                    return saveWholeFile(nullptr, folder + "/db2024.txt", 2024, M14 + " \nedited",
                                         error);
                }};
    }
    if (name == QLatin1String("jumble save")) {
        return {"jumble.txt", utf16WithBom(lines({"old note"})), utf16WithBom(lines({"note", ""})),
                [](const QString &folder, QString *error) {
                    return saveWholeFile(nullptr, folder + "/jumble.txt", -1, "note", error);
                }};
    }
    return {"Backup/db2024_20240115093000.bak", absent, oldDays,
            [](const QString &folder, QString *error) { return createBackup(folder, writingTime, error); }};
}

const QStringList writingPaths = {"one-day save",  "save over words written elsewhere", "date fix",    "new year file", "new jumble file",
                                  "raw view save", "jumble save", "session backup"};

int faultsInjected = 0;

// What the system reports of a folder's and some files' use while it lives:
// the names created in the folder, and whether a watched file was opened.
class Watch
{
public:
    Watch() : handle(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) { }
    ~Watch()
    {
        if (handle >= 0)
            ::close(handle);
    }
    bool isValid() const { return handle >= 0; }
    bool folder(const QString &path)
    {
        return ::inotify_add_watch(handle, QFile::encodeName(path).constData(), IN_CREATE) >= 0;
    }
    bool file(const QString &path)
    {
        return ::inotify_add_watch(handle, QFile::encodeName(path).constData(),
                                   IN_OPEN | IN_ACCESS | IN_MODIFY)
                >= 0;
    }
    // Reads what happened since the last call.
    void collect()
    {
        alignas(struct inotify_event) char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(handle, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                if ((event->mask & IN_CREATE) && event->len > 0)
                    created << QFile::decodeName(event->name);
                if (event->mask & (IN_OPEN | IN_ACCESS | IN_MODIFY))
                    fileUsed = true;
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
    }
    QStringList created;
    bool fileUsed = false;

private:
    int handle;
};

QStringList scratchNames(const QStringList &names)
{
    static const QRegularExpression scratch(
            QStringLiteral("^(tmp1|tmp2|dateFixTmp)\\.db\\.[A-Za-z0-9]{6}$"));
    QStringList found;
    for (const QString &name : names) {
        if (scratch.match(name).hasMatch())
            found << name;
    }
    return found;
}

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void cleanup();
    void cleanupTestCase();
    void everyStepFails_data();
    void everyStepFails();
    void takenScratchNameIsLeftAlone_data();
    void takenScratchNameIsLeftAlone();
    void everyScratchNameIsNew_data();
    void everyScratchNameIsNew();
    void unfinishedMadeFileIsNotKept_data();
    void unfinishedMadeFileIsNotKept();
    void readerMayRefuseTheFileSize_data();
    void readerMayRefuseTheFileSize();
    void actionComesBeforeItsStep();
};

void TestFaults::cleanup()
{
    fileio::resetFaults();
    writingTime = testNow();
}

void TestFaults::cleanupTestCase()
{
    qInfo("%d faults injected across the writing paths", faultsInjected);
}

void TestFaults::everyStepFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    for (const QString &path : writingPaths) {
        for (const FaultKind &kind : faultKinds())
            QTest::addRow("%s, %s", qPrintable(path), kind.name.constData())
                    << path << kind.error << int(kind.mode);
    }
}

void TestFaults::everyStepFails()
{
    QFETCH(QString, path);
    QFETCH(int, error);
    QFETCH(int, mode);
    const WritingPath op = writingPath(path);
    for (int step = 1; step < 200; ++step) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        writingTime = QDateTime(jan15, QTime(9, 30));
        const QString target = dir.filePath(op.file);
        if (op.before != absent)
            QVERIFY(writeBytes(target, op.before));
        if (path == QLatin1String("session backup"))
            QVERIFY(writeBytes(dir.filePath("db2024.txt"), op.after));

        fileio::injectFault(step, error, fileio::FaultMode(mode));
        QString message;
        const bool done = op.run(dir.path(), &message);
        const bool faultHit = fileio::stepsTaken() >= step;
        fileio::resetFaults();
        faultsInjected += faultHit ? 1 : 0;

        const QByteArray now = contentOf(target);
        const QString where = QStringLiteral("fault at step %1: %2").arg(step).arg(message);
        QVERIFY2(now == op.before || now == op.after, qPrintable(where));
        QVERIFY2(done == (now == op.after), qPrintable(where));
        QVERIFY2(done == message.isEmpty(), qPrintable(where));
        if (!done)
            QVERIFY2(message.contains(QDir::toNativeSeparators(dir.path())), qPrintable(message));
        const QStringList scratch = QDir(dir.path()).entryList({"tmp*.db*", "dateFixTmp.db*"})
                + QDir(dir.filePath("Backup")).entryList({"tmp*.db*"})
                + QDir(dir.filePath("sub")).entryList({"tmp*.db*"});
        QVERIFY2(scratch.isEmpty(), qPrintable(scratch.join(", ")));
        if (!faultHit) {
            QVERIFY(done);
            return;
        }
    }
    QFAIL("the operation never finished");
}

// A scratch name that is taken already, by a file left behind or by a link
// that survives the clean-up of leftovers, is never written through: the
// writer picks another name. Written over instead, the taken file's tail
// beyond the new content would end up in the saved file.
void TestFaults::takenScratchNameIsLeftAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("file layer, leftover longer than the new content") << QString();
    for (const QString &path : writingPaths)
        QTest::addRow("%s, link under the scratch name", qPrintable(path)) << path;
}

void TestFaults::takenScratchNameIsLeftAlone()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writingTime = QDateTime(jan15, QTime(9, 30));
    const QString ending = QStringLiteral("Taken1");
    const QByteArray leftover = utf16WithBom(lines({M15, QString(40000, QLatin1Char('x'))}));

    if (path.isEmpty()) {
        const QString target = dir.filePath("db2024.txt");
        const QString taken = dir.filePath("tmp1.db." + ending);
        const QByteArray fresh = utf16WithBom(lines({M15, "new", ""}));
        QVERIFY(writeBytes(target, utf16WithBom(lines({M15, "old"}))));
        QVERIFY(writeBytes(taken, leftover));
        fileio::setNextScratchEnding(ending);
        QString error;
        QVERIFY2(fileio::replaceFile(target, dir.filePath("tmp1.db"), fresh, &error),
                 qPrintable(error));
        QCOMPARE(readBytes(target), fresh);
        QCOMPARE(readBytes(taken), leftover);
        return;
    }

    const WritingPath op = writingPath(path);
    const QString target = dir.filePath(op.file);
    const QString folder = QFileInfo(target).path();
    QVERIFY(QDir().mkpath(folder));
    if (op.before != absent)
        QVERIFY(writeBytes(target, op.before));
    if (path == QLatin1String("session backup"))
        QVERIFY(writeBytes(dir.filePath("db2024.txt"), op.after));
    const QString other = dir.filePath("someone else's file");
    QVERIFY(writeBytes(other, leftover));
    QStringList links;
    for (const char *scratch : {"tmp1.db", "tmp2.db", "dateFixTmp.db"}) {
        links << folder + "/" + QLatin1String(scratch) + "." + ending;
        QVERIFY(QFile::link(other, links.last()));
    }

    fileio::setNextScratchEnding(ending);
    QString message;
    const bool done = op.run(dir.path(), &message);
    fileio::setNextScratchEnding(QString());
    QVERIFY2(done, qPrintable(message));
    QCOMPARE(contentOf(target), op.after);
    QVERIFY(!QFileInfo(target).isSymLink());
    QCOMPARE(readBytes(other), leftover);
    for (const QString &link : links)
        QVERIFY2(QFileInfo(link).isSymLink(), qPrintable(link));
}

void TestFaults::everyScratchNameIsNew_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : writingPaths)
        QTest::addRow("%s", qPrintable(path)) << path;
}

// Two saves one after the other each write through a scratch file of a new
// name, and one standing at the name the first used is neither taken over
// nor even opened by the second: no two writers ever share a scratch file.
void TestFaults::everyScratchNameIsNew()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writingTime = QDateTime(jan15, QTime(9, 30));
    const WritingPath op = writingPath(path);
    const QString target = dir.filePath(op.file);
    const QString folder = QFileInfo(target).path();
    QVERIFY(QDir().mkpath(folder));
    if (path == QLatin1String("session backup"))
        QVERIFY(writeBytes(dir.filePath("db2024.txt"), op.after));
    const auto reset = [&] {
        QFile::remove(target);
        return op.before == absent || writeBytes(target, op.before);
    };

    Watch first;
    QVERIFY(first.isValid());
    QVERIFY(first.folder(folder));
    QVERIFY(reset());
    QString message;
    QVERIFY2(op.run(dir.path(), &message), qPrintable(message));
    first.collect();
    const QStringList used = scratchNames(first.created);
    QVERIFY2(!used.isEmpty(), qPrintable(first.created.join(", ")));

    // Someone else's file under each name the first save used.
    const QString other = dir.filePath("someone else's file");
    const QByteArray otherBytes("not the diary's");
    QVERIFY(writeBytes(other, otherBytes));
    for (const QString &name : used)
        QVERIFY(QFile::link(other, folder + QLatin1Char('/') + name));
    QVERIFY(reset());
    writingTime = QDateTime(jan15, QTime(9, 31));
    Watch second;
    QVERIFY(second.folder(folder));
    QVERIFY(second.file(other));
    QVERIFY2(op.run(dir.path(), &message), qPrintable(message));
    second.collect();
    const QStringList again = scratchNames(second.created);
    QVERIFY2(!again.isEmpty(), qPrintable(second.created.join(", ")));
    for (const QString &name : again)
        QVERIFY2(!used.contains(name), qPrintable(name));
    QVERIFY(!second.fileUsed);
    QCOMPARE(readBytes(other), otherBytes);
    for (const QString &name : used)
        QVERIFY(QFileInfo(folder + QLatin1Char('/') + name).isSymLink());
    if (path != QLatin1String("session backup"))
        QCOMPARE(contentOf(target), op.after);
}

void TestFaults::unfinishedMadeFileIsNotKept_data()
{
    QTest::addColumn<int>("failingWrite"); // 0: none
    QTest::addColumn<bool>("carriesOn");   // writes on, and says it is done, after a failed write
    QTest::addColumn<QString>("reason");   // why the producer gives up after its chunks; empty: it does not
    QTest::addColumn<QString>("expected"); // the start of the message
    QTest::newRow("the producer gives up half-way")
            << 0 << false << QStringLiteral("the cipher broke") << QStringLiteral("Could not save");
    QTest::newRow("a write fails and the producer stops")
            << 3 << false << QString() << QStringLiteral("Could not write");
    QTest::newRow("a write fails and the producer carries on")
            << 3 << true << QString() << QStringLiteral("Could not write");
}

// A file made while it is written (an encrypted message) is kept only when
// the producer finished and every write went through; otherwise the old file
// stays and the message says which of the two failed.
void TestFaults::unfinishedMadeFileIsNotKept()
{
    QFETCH(int, failingWrite);
    QFETCH(bool, carriesOn);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath("db2024.txt.gpg");
    const QByteArray old("the old message");
    QVERIFY(writeBytes(target, old));
    const QByteArray chunk(1000, 'c');
    const fileio::Producer produce = [&](const fileio::ChunkWriter &write, QString *why) {
        bool written = true;
        for (int i = 0; i < 5; ++i) {
            written = write(chunk) && written;
            if (!written && !carriesOn)
                return false;
        }
        if (!reason.isEmpty()) {
            *why = reason;
            return false;
        }
        return carriesOn || written;
    };
    // The steps before the first write: create the scratch file.
    const int firstWrite = 2;
    if (failingWrite > 0)
        fileio::injectFault(firstWrite + failingWrite - 1, ENOSPC);
    QString message;
    const bool done = fileio::replaceFileAsMade(target, dir.filePath("tmp1.db"), produce, &message);
    QVERIFY(!done);
    QVERIFY2(message.startsWith(expected + QStringLiteral(" \"")
                                + QDir::toNativeSeparators(target) + QLatin1Char('"')),
             qPrintable(message));
    if (!reason.isEmpty())
        QVERIFY2(message.contains(reason), qPrintable(message));
    else
        QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(message));
    QCOMPARE(readBytes(target), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"db2024.txt.gpg"});
}

void TestFaults::readerMayRefuseTheFileSize_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("largest");
    QTest::addColumn<bool>("read");
    QTest::newRow("over the reader's limit") << QByteArray("0123456789") << qint64(9) << false;
    QTest::newRow("at the reader's limit") << QByteArray("0123456789") << qint64(10) << true;
    QTest::newRow("an empty file, whatever the limit") << QByteArray() << qint64(-1) << true;
}

// A reader with a limit of its own (the import's size limit) refuses a file
// when asked for memory for it, so it needs no look at the file before, and
// tells the file's size in its own words: nothing is read, no error is made.
void TestFaults::readerMayRefuseTheFileSize()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, largest);
    QFETCH(bool, read);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("note.md"));
    QVERIFY(writeBytes(path, bytes));
    QByteArray memory;
    QList<qint64> asked;
    const auto grow = [&](qint64 size) -> char * {
        asked << size;
        if (size > largest)
            return nullptr;
        memory.resize(qsizetype(size));
        return memory.data();
    };
    qint64 size = -1;
    QString error;
    QCOMPARE(fileio::readAll(path, grow, &size, &error), read);
    QCOMPARE(error, QString());
    QCOMPARE(size, qint64(bytes.size()));
    QCOMPARE(asked.first(), qint64(bytes.size()));
    if (read)
        QCOMPARE(memory.first(qsizetype(size)), bytes);
    else
        QCOMPARE(asked.size(), 1);
}

// What a test plans to happen between two steps (another program writing)
// happens once, after the steps before and before the step named.
void TestFaults::actionComesBeforeItsStep()
{
    StoreFolder dir;
    const QString file = dir.path(QStringLiteral("db2024.txt"));
    QVERIFY(writeDiaryText(file, lines({M15, "old"})));
    QString error;
    QVERIFY2(saveDay(nullptr, dir.path(), jan15, QString(), QStringLiteral("new"), &error),
             qPrintable(error));
    const int steps = fileio::stepsTaken();
    QVERIFY(steps >= 3);
    for (const int step : {1, steps}) {
        fileio::resetFaults();
        QList<int> seen;
        faults.actBefore(step, [&] { seen << fileio::stepsTaken(); });
        QVERIFY2(saveDay(nullptr, dir.path(), jan15, QString(), QStringLiteral("new"), &error),
                 qPrintable(error));
        QCOMPARE(seen, QList<int>{step - 1});
    }
    fileio::resetFaults();
    bool ran = false;
    faults.actBefore(1, [&] { ran = true; });
    fileio::resetFaults();
    QVERIFY(saveDay(nullptr, dir.path(), jan15, QString(), QStringLiteral("new"), &error));
    QVERIFY2(!ran, "a reset plan still acted");
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
