// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_io.h"
#include "recovery.h"
#include "recovery_keeper.h"
#include "unix_signals.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

// The keeper writes the copy once typing pauses, never on the keystroke
// itself; a failure is reported once and tried again at the next change.
// Signals that end the program arrive as a Qt signal.

namespace {

// The record of an unsaved day view of 15 January 2024 whose section in the file is one empty
// line. File text ends its lines with \r\n, shown text with \n, so the "\r\n" here is the "\n"
// that shownIn() restores onto.
recovery::Record recordOf(const QString &dbFolder, const QString &shown)
{
    recovery::Record r;
    r.dbFolder = dbFolder;
    r.view = ViewKind::Day;
    r.date = QDate(2024, 1, 15);
    r.textInFile = QStringLiteral("\r\n");
    r.shown = shown;
    return r;
}

// Lays the copy's edit over the text the record started from, which gives back the shown text of
// the record. An unreadable copy gives its error in angle brackets instead, so QTRY_COMPARE goes
// on polling while there is no copy yet, and a failed comparison prints the reason.
QString shownIn(const QString &path)
{
    recovery::Kept kept;
    QString error;
    return recovery::readCopy(path, &kept, &error)
            ? recovery::restoreOnto(kept.edit, QStringLiteral("\n")).shown
            : QStringLiteral("<%1>").arg(error);
}

} // namespace

// The tests play the window's part: they set current to the unsaved text, or empty it when nothing
// is unsaved, and then call textChanged() or writeNow(). The keeper asks for current through its
// callback, so a change made before the pause ends is what gets written.
class TestRecoveryKeeper : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void init();
    void cleanup();

    void writesOnceTypingPauses();
    void copyTellsWhenTheLastKeyWasTyped();
    void copyGoesWhenChangesGo();
    void failureIsReportedOnceAndRetried();
    void otherFolderReplacesCopy();
    void signalsArriveInTheEventLoop_data();
    void signalsArriveInTheEventLoop();

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RecoveryKeeper> keeper;
    std::optional<recovery::Record> current;
    // Counts the keeper's calls for the text, which shows whether a keystroke alone already makes
    // it take one.
    int snapshots = 0;
    QString recoveryFolder() const { return dir->filePath(QStringLiteral("recovery")); }
};

void TestRecoveryKeeper::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    fileio::resetFaults();
    snapshots = 0;
    current.reset();
    // The callback reads current when it is called, not when the keeper is made, so tests can
    // change the record without a new keeper.
    keeper = std::make_unique<RecoveryKeeper>(recoveryFolder(), QStringLiteral("1-a"), [this] {
        ++snapshots;
        return current;
    }, Clock());
    keeper->setDelay(50);
}

void TestRecoveryKeeper::cleanup()
{
    // The keeper goes before the folder it writes into, and while current, which its callback
    // reads, still exists.
    keeper.reset();
    fileio::resetFaults();
    dir.reset();
}

void TestRecoveryKeeper::writesOnceTypingPauses()
{
    current = recordOf(dir->path(), QStringLiteral("typed"));
    // The loop does not return to the event loop, so no pause can end between the five changes.
    // The single snapshot counted below shows that they were gathered into one write.
    for (int key = 0; key < 5; ++key)
        keeper->textChanged();
    QVERIFY(keeper->isWaiting());
    QCOMPARE(snapshots, 0);
    QVERIFY(!keeper->hasCopy());
    QTRY_VERIFY(keeper->hasCopy());
    QCOMPARE(snapshots, 1);
    QCOMPARE(shownIn(keeper->copyPath()), QStringLiteral("typed"));

    current->shown = QStringLiteral("typed more");
    keeper->textChanged();
    QTRY_COMPARE(shownIn(keeper->copyPath()), QStringLiteral("typed more"));

    // Saved: the copy goes at once, and nothing is left waiting.
    const QString path = keeper->copyPath();
    // A new change first, so that dropCopy() meets both a file on disk and a write still waiting,
    // and has to end both.
    keeper->textChanged();
    keeper->dropCopy();
    QVERIFY(!keeper->isWaiting());
    QVERIFY(!QFile::exists(path));
}

// Gives an invalid time when the copy cannot be read.
QDateTime changedIn(const QString &path)
{
    recovery::Kept kept;
    QString error;
    return recovery::readCopy(path, &kept, &error) ? kept.changed : QDateTime();
}

// The offer after a crash names the time of the last keystroke, not of the
// first copy of the session.
void TestRecoveryKeeper::copyTellsWhenTheLastKeyWasTyped()
{
    current = recordOf(dir->path(), QStringLiteral("typed"));
    keeper->textChanged();
    QTRY_VERIFY(keeper->hasCopy());
    const QDateTime first = changedIn(keeper->copyPath());
    QVERIFY(first.isValid());

    // The gap is far longer than the keeper's delay of 50 ms and the slack of 50 ms allowed below.
    // If the copy kept its first time, that would lie some 400 ms before the second key and fail
    // the check.
    QTest::qWait(400);
    current->shown = QStringLiteral("typed later");
    const QDateTime typed = QDateTime::currentDateTime();
    keeper->textChanged();
    QTRY_COMPARE(shownIn(keeper->copyPath()), QStringLiteral("typed later"));
    const QDateTime later = changedIn(keeper->copyPath());
    QVERIFY2(later >= typed.addMSecs(-50),
             qPrintable(later.toString(Qt::ISODateWithMs) + " is before the key at "
                        + typed.toString(Qt::ISODateWithMs)));
    QVERIFY(later > first);
}

void TestRecoveryKeeper::copyGoesWhenChangesGo()
{
    current = recordOf(dir->path(), QStringLiteral("typed"));
    QVERIFY(keeper->writeNow());
    const QString path = keeper->copyPath();
    QVERIFY(QFile::exists(path));
    // Typing back to the text as loaded leaves nothing unsaved.
    current.reset();
    // The callback now has no record to give, so the end of this pause must remove the file
    // instead of writing it.
    keeper->textChanged();
    QTRY_VERIFY(!QFile::exists(path));
    QVERIFY(!keeper->hasCopy());
}

void TestRecoveryKeeper::failureIsReportedOnceAndRetried()
{
    QSignalSpy failed(keeper.get(), &RecoveryKeeper::copyFailed);
    QSignalSpy works(keeper.get(), &RecoveryKeeper::copyWorks);
    current = recordOf(dir->path(), QStringLiteral("typed"));
    fileio::injectFault(1, ENOSPC, fileio::FaultMode::Persistent);
    // Waiting out each change makes three separate tries under the lasting fault. Without the wait
    // they would merge into one, and a single report would prove nothing.
    for (int change = 0; change < 3; ++change) {
        keeper->textChanged();
        QTRY_VERIFY(!keeper->isWaiting());
    }
    QCOMPARE(failed.size(), 1);
    const QString error = failed.first().first().toString();
    QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))
                     && error.contains(QStringLiteral("recovery")),
             qPrintable(error));
    QVERIFY(!keeper->hasCopy());
    QCOMPARE(works.size(), 0);

    fileio::resetFaults();
    keeper->textChanged();
    QTRY_VERIFY(keeper->hasCopy());
    // The first write that succeeds after the failure is announced once, and the earlier failure
    // is not reported again.
    QCOMPARE(works.size(), 1);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(shownIn(keeper->copyPath()), QStringLiteral("typed"));
}

void TestRecoveryKeeper::otherFolderReplacesCopy()
{
    QTemporaryDir otherDiary;
    current = recordOf(dir->path(), QStringLiteral("first folder"));
    QVERIFY(keeper->writeNow());
    const QString first = keeper->copyPath();
    // The copy's path depends on the DB folder, so the second write lands in another file and does
    // not overwrite the first. The keeper has to remove the first itself.
    current = recordOf(otherDiary.path(), QStringLiteral("second folder"));
    QVERIFY(keeper->writeNow());
    QVERIFY(keeper->copyPath() != first);
    QVERIFY(!QFile::exists(first));
    QCOMPARE(shownIn(keeper->copyPath()), QStringLiteral("second folder"));
}

void TestRecoveryKeeper::signalsArriveInTheEventLoop_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestRecoveryKeeper::signalsArriveInTheEventLoop()
{
    QFETCH(int, signalNumber);
    // QtTest has handlers of its own; they must come back.
    struct sigaction before;
    // With a null new action, sigaction() only reads the handler in place.
    QVERIFY(::sigaction(signalNumber, nullptr, &before) == 0);
    {
        // The inner scope destroys the watcher before the handler is read again, since its end is
        // what has to bring the old handler back.
        UnixSignals watcher;
        QVERIFY(watcher.isActive());
        QSignalSpy spy(&watcher, &UnixSignals::terminationRequested);
        QVERIFY(::raise(signalNumber) == 0);
        // wait() counts only emissions from here on, and raise() has returned by now. A signal
        // emitted straight from the handler would come too early and time out.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }
    struct sigaction after;
    QVERIFY(::sigaction(signalNumber, nullptr, &after) == 0);
    QVERIFY(after.sa_handler == before.sa_handler);
}

// Timers and signals need an event loop but no screen, so the application is made without a GUI.
QTEST_GUILESS_MAIN(TestRecoveryKeeper)
#include "tst_recovery_keeper.moc"
