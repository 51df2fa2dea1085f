#include "clock.h"
#include "day_text.h"
#include "diary_state.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

// Every writing path of the store, failed at each of its file-system steps in
// turn: the file on disk must always be the complete old or the complete new
// version, and the operation must say it failed exactly when it is not new.

namespace {

const QDate jan15(2024, 1, 15);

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
                    return saveDay(folder, jan15, QStringLiteral("++++"), QStringLiteral("new"), error);
                }};
    }
    if (name == QLatin1String("save over words written elsewhere")) {
        return {"db2024.txt", oldDays, utf16WithBom(lines({M14, "a", M15, "new", "", M16})),
                [](const QString &folder, QString *error) {
                    SaveGuard guard{QStringLiteral("not what the file holds\r\n"), {}, {}};
                    return saveDay(folder, jan15, QString(), QStringLiteral("new"), error, &guard)
                            && readBytes(guard.conflictCopy) == utf16WithBom(
                                       lines({M14, "a", M15, "old", M16}));
                }};
    }
    if (name == QLatin1String("date fix")) {
        return {"db2024.txt", utf16WithBom(lines({M14, "a", M16})),
                utf16WithBom(lines({M14, "a", M15, "", M16})),
                [](const QString &folder, QString *error) {
                    QString text;
                    return loadDay(folder, jan15, &text, error);
                }};
    }
    if (name == QLatin1String("new year file")) {
        return {"sub/db2024.txt", absent, encodeDiaryFile(newYearFileText(2024)),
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
                    return saveWholeFile(folder + "/db2024.txt", 2024, M14 + " \nedited", error);
                }};
    }
    if (name == QLatin1String("jumble save")) {
        return {"jumble.txt", utf16WithBom(lines({"old note"})), utf16WithBom(lines({"note", ""})),
                [](const QString &folder, QString *error) {
                    return saveWholeFile(folder + "/jumble.txt", -1, "note", error);
                }};
    }
    return {"Backup/db2024_20240115093000.bak", absent, oldDays,
            [](const QString &folder, QString *error) { return createBackup(folder, currentDateTime(), error); }};
}

const QStringList writingPaths = {"one-day save",  "save over words written elsewhere", "date fix",    "new year file", "new jumble file",
                                  "raw view save", "jumble save", "session backup"};

int faultsInjected = 0;

} // namespace

class TestFaults : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void cleanupTestCase();
    void everyStepFails_data();
    void everyStepFails();
};

void TestFaults::cleanup()
{
    fileio::resetFaults();
    setClockForTesting(QDateTime());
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
        for (int e : {ENOSPC, EIO, EACCES, EROFS}) {
            QTest::addRow("%s, %s once", qPrintable(path), strerror(e))
                    << path << e << int(fileio::FaultMode::Once);
            QTest::addRow("%s, %s from then on", qPrintable(path), strerror(e))
                    << path << e << int(fileio::FaultMode::Persistent);
        }
        QTest::addRow("%s, short write", qPrintable(path))
                << path << 0 << int(fileio::FaultMode::ShortWrite);
        // The call is made and then reports failure: a write, flush, close or
        // rename that took effect is still reported as a fault.
        QTest::addRow("%s, I/O error after the call", qPrintable(path))
                << path << EIO << int(fileio::FaultMode::FailAfter);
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
        setClockForTesting(QDateTime(jan15, QTime(9, 30)));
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

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
