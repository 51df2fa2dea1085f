// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"
#include "diary_store.h"
#include "diary_text.h"
#include "test_files.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

// A save is killed at every file-system step it takes, by crash_saver's
// crash seam and by strace; after each death the year file must be the old
// version or the new one, byte for byte, and must still load.

namespace {

// Runs the saver as a child process, interrupts its save in a chosen way and inspects the folder
// it leaves. A test writes a Fixture into a temporary folder, starts the saver through runProgram
// and examines db2024.txt. The seam test asks the saver to die at a step number, while the strace
// tests inject errors or SIGKILL, or read the order of system calls from a log. After a death,
// checkAfterDeath judges the folder and saves once more in it. Tests that need strace skip
// themselves where it cannot be used.
const QString CRLF = QStringLiteral("\r\n");

// What stood on the disk before the save: nothing, a zero-byte file, or a
// year file of days with text. The files hold no marker for 1 March, so
// opening that day runs the date fix.
enum class Fixture { NoFile, Empty, FewKilobytes, TwoMegabytes };

// wordsPerDay counts copies of the 50-character sentence, not words. With 54 copies a day has
// 2,700 characters of text, and the 365 days written out of 366 come to about 2 MB at two bytes a
// character.
QByteArray yearFileBytes(int days, int wordsPerDay)
{
    const QString words = QStringLiteral("Rain until noon, then the long walk by the river. ")
                                  .repeated(wordsPerDay);
    QString text;
    for (QDate day(2024, 1, 1); day < QDate(2024, 1, 1).addDays(days); day = day.addDays(1)) {
        if (day == QDate(2024, 3, 1))
            continue;
        text += QStringLiteral("|||| %1 %2").arg(QLocale::c().dayName(day.dayOfWeek()),
                                                 day.toString(Qt::ISODate))
                + CRLF + words + CRLF + CRLF;
    }
    return utf16WithBom(text);
}

// A missing file and a zero-byte file both give an empty array here, so a caller that must tell
// them apart has to test for NoFile itself, as crashAtEveryStep does.
QByteArray fixtureBytes(Fixture fixture)
{
    switch (fixture) {
    case Fixture::NoFile:
    case Fixture::Empty:
        return {};
    case Fixture::FewKilobytes:
        return yearFileBytes(31, 1);
    case Fixture::TwoMegabytes:
        return yearFileBytes(366, 54);
    }
    return {};
}

bool writeFixture(const QString &folder, Fixture fixture)
{
    return fixture == Fixture::NoFile
            || writeBytes(folder + QStringLiteral("/db2024.txt"), fixtureBytes(fixture));
}

QString saverPath()
{
    return QStringLiteral(CRASH_SAVER_PATH);
}

struct Outcome
{
    bool exitedNormally = false;
    int exitCode = -1;
    QString errorOutput;
};

// Blocks until the program ends, for at most two minutes. A program that cannot be started takes
// the same early return as one that runs too long, and both come back with exitedNormally still
// false.
Outcome runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LeakSanitizer cannot run under ptrace; everything else stays on.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    // The option goes after whatever the environment already sets: "abort_on_error=1" becomes
    // "abort_on_error=1:detect_leaks=0", and an unset variable becomes just "detect_leaks=0".
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        outcome.errorOutput = QStringLiteral("did not finish: ") + process.errorString();
        return outcome;
    }
    outcome.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

// Steps count from 1, and 0 asks for an undisturbed save. The tests expect exit code 77 from a
// save that died at the requested step, and 0 from one that ended before reaching it.
Outcome runSaver(const QString &operation, const QString &folder, int crashStep)
{
    return runProgram(saverPath(), {operation, folder, QString::number(crashStep)});
}

// Stands for a missing file in comparisons, because an empty array already means a zero-byte file.
// No fixture holds these bytes.
const QByteArray absent = QByteArrayLiteral("<no file>");

QByteArray yearFileIn(const QString &folder)
{
    const QString path = folder + QStringLiteral("/db2024.txt");
    return QFile::exists(path) ? readBytes(path) : absent;
}

QString describe(const QByteArray &bytes, const QByteArray &old, const QByteArray &fresh)
{
    if (bytes == absent)
        return QStringLiteral("no year file");
    return QStringLiteral("%1 bytes (old: %2, new: %3 bytes)")
            .arg(bytes.size())
            .arg(old == absent ? QStringLiteral("none") : QString::number(old.size()))
            .arg(fresh.size());
}

QString scratchNameOf(const QString &operation)
{
    return operation == QLatin1String("datefix") ? QStringLiteral("dateFixTmp.db")
                                                 : QStringLiteral("tmp1.db");
}

int crashesBySeam = 0;
int killsByStrace = 0;

} // namespace

// Qt Test calls the private slots in the order of their declaration, feeds each test from the slot
// of the same name ending in _data, and runs cleanupTestCase last. The helpers are not slots, so
// they are not taken for tests.
class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();

    void crashAtEveryStep_data();
    void crashAtEveryStep();

    void goodSaveFlushesBeforeReplacing_data();
    void goodSaveFlushesBeforeReplacing();
    void failedStepStopsTheSave_data();
    void failedStepStopsTheSave();
    void killedAtSystemCall_data();
    void killedAtSystemCall();

private:
    QString straceOrSkipReason();
    bool newVersionOf(const QString &operation, Fixture fixture, QByteArray *fresh);
    void checkAfterDeath(const QString &folder, const QString &operation,
                         const QList<QByteArray> &wholeVersions, const QString &when);
};

void TestCrash::cleanupTestCase()
{
    qInfo("crash points tried: %d (%d through the crash seam, %d killed by strace)",
          crashesBySeam + killsByStrace, crashesBySeam, killsByStrace);
}

// The new version comes from an undisturbed run of the same save.
bool TestCrash::newVersionOf(const QString &operation, Fixture fixture, QByteArray *fresh)
{
    QTemporaryDir reference;
    if (!writeFixture(reference.path(), fixture))
        return false;
    const Outcome outcome = runSaver(operation, reference.path(), 0);
    if (!outcome.exitedNormally || outcome.exitCode != 0) {
        qWarning("the undisturbed save failed: %s", qPrintable(outcome.errorOutput));
        return false;
    }
    *fresh = yearFileIn(reference.path());
    return true;
}

// Whatever a death left must be a whole version that loads, and running the
// same save again afterwards must finish it and clear away the scratch file.
// wholeVersions runs from the old version to the new one.
void TestCrash::checkAfterDeath(const QString &folder, const QString &operation,
                                const QList<QByteArray> &wholeVersions, const QString &when)
{
    // A failed QVERIFY2 returns from this helper only, so callers have to ask
    // QTest::currentTestFailed() before they go on.
    const QByteArray left = yearFileIn(folder);
    const QByteArray &fresh = wholeVersions.last();
    QVERIFY2(wholeVersions.contains(left),
             qPrintable(when + QStringLiteral(": the year file is ")
                        + describe(left, wholeVersions.first(), fresh)));
    if (left != absent) {
        QString text;
        QString error;
        QVERIFY2(readDiaryFile(nullptr, folder + QStringLiteral("/db2024.txt"), &text, &error),
                 qPrintable(when + QStringLiteral(": ") + error));
    }
    const Outcome again = runSaver(operation, folder, 0);
    QVERIFY2(again.exitedNormally && again.exitCode == 0,
             qPrintable(when + QStringLiteral(", saving again: ") + again.errorOutput));
    // Saving the same change again has to end in the same bytes whether the death left the old
    // version or already the new one, so the change must not be applied twice.
    QVERIFY2(yearFileIn(folder) == fresh, qPrintable(when + QStringLiteral(", saving again")));
    // The trailing star covers the unique ending of a scratch name, so files left by the killed
    // run count as well as those of the second one.
    QVERIFY2(QDir(folder).entryList({scratchNameOf(operation) + QLatin1Char('*')}).isEmpty(),
             qPrintable(when + QStringLiteral(": a scratch file is left after saving again")));
}

void TestCrash::crashAtEveryStep_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<Fixture>("fixture");
    const QList<QPair<const char *, Fixture>> fixtures = {
            {"no year file", Fixture::NoFile},
            {"zero-byte year file", Fixture::Empty},
            {"a few KB", Fixture::FewKilobytes},
            {"about 2 MB", Fixture::TwoMegabytes}};
    for (const char *operation : {"day", "datefix", "whole"}) {
        for (const auto &[name, fixture] : fixtures)
            QTest::addRow("%s, %s", operation, name) << QString::fromLatin1(operation) << fixture;
    }
}

// Repeats the save in a new folder with the crash one step later each time, until a run gets
// through with exit code 0. The number of steps need not be known: if a save took five, runs 1 to
// 5 would exit with 77 and run 6 would end the test.
void TestCrash::crashAtEveryStep()
{
    QFETCH(QString, operation);
    QFETCH(Fixture, fixture);
    QList<QByteArray> wholeVersions = {fixture == Fixture::NoFile ? absent : fixtureBytes(fixture)};
    // A missing year file is first created with every day's marker.
    if (fixture == Fixture::NoFile)
        wholeVersions << utf16WithBom(yearFileFixture(2024));
    QByteArray fresh;
    QVERIFY(newVersionOf(operation, fixture, &fresh));
    // If the save changed nothing, the old and the new version would be the same bytes, and the
    // checks after a crash could not tell them apart.
    QVERIFY(fresh != wholeVersions.first());
    wholeVersions << fresh;

    for (int step = 1; step < 1000; ++step) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(writeFixture(dir.path(), fixture));
        const Outcome outcome = runSaver(operation, dir.path(), step);
        const QString when = QStringLiteral("crash before step %1").arg(step);
        // The seam ends the process by an ordinary exit, so an abnormal end here is a real crash
        // and not the one asked for.
        QVERIFY2(outcome.exitedNormally, qPrintable(when + QStringLiteral(": the saver crashed")));
        if (outcome.exitCode == 0) {
            QCOMPARE(yearFileIn(dir.path()), fresh);
            QCOMPARE(QDir(dir.path()).entryList({scratchNameOf(operation) + QLatin1Char('*')}),
                     QStringList());
            // Getting to step 3 means that steps 1 and 2 both ended with code 77, so a seam that
            // never fires cannot pass.
            QVERIFY2(step > 2, "the save took fewer steps than expected");
            return;
        }
        QVERIFY2(outcome.exitCode == 77, qPrintable(when + QStringLiteral(": ") + outcome.errorOutput));
        ++crashesBySeam;
        checkAfterDeath(dir.path(), operation, wholeVersions, when);
        if (QTest::currentTestFailed())
            return;
    }
    QFAIL("the save never finished");
}

// An empty string means that strace can be used. Finding the program is not enough, because a
// container or a kernel setting can refuse ptrace, so a trivial command is traced as a trial.
QString TestCrash::straceOrSkipReason()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        return QStringLiteral("strace is not installed (scripts/test.sh installs it)");
    const Outcome probe = runProgram(QStringLiteral("strace"),
                                     {QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                      QStringLiteral("true")});
    if (!probe.exitedNormally || probe.exitCode != 0)
        return QStringLiteral("strace cannot trace processes here: ") + probe.errorOutput.trimmed();
    return {};
}

namespace {

// -f follows child processes and threads, and -y prints the path behind each file descriptor.
// stepsInTrace depends on those paths to tell a write to the scratch file from a write to anything
// else, such as stderr.
const QStringList traced = {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-y"),
                            QStringLiteral("-s"), QStringLiteral("512"), QStringLiteral("-e"),
                            QStringLiteral("trace=openat,write,fsync,fdatasync,rename,renameat,"
                                           "renameat2,unlink,unlinkat")};

// One letter per step that touches the save's files, in the order the
// system saw them: W write to the scratch file, F flush of the scratch file,
// R rename over the year file, D flush of the folder; a lower-case letter is
// the same step failing.
QString stepsInTrace(const QString &log, const QString &folder, const QString &scratchName)
{
    // Scratch files are the scratch name followed by a unique ending.
    const QString scratchStart = folder + QLatin1Char('/') + scratchName + QLatin1Char('.');
    const auto isScratch = [&](const QString &path) { return path.startsWith(scratchStart); };
    const QString yearFile = folder + QStringLiteral("/db2024.txt");
    // Takes an optional process number, the name of the call, its arguments and the number it
    // returned. The greedy middle runs to the last closing bracket followed by an equals sign and
    // a number, so brackets inside the arguments do no harm. Lines of another shape do not match
    // and are passed over.
    static const QRegularExpression call(
            QStringLiteral(R"(^(?:\d+\s+)?(\w+)\((.*)\)\s*=\s*(-?\d+))"));
    static const QRegularExpression fdPath(QStringLiteral(R"(^\d+<([^>]*)>)"));
    static const QRegularExpression quoted(QStringLiteral(R"re("([^"]*)")re"));
    QString steps;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        const QString arguments = m.captured(2);
        const bool ok = m.captured(3).toInt() >= 0;
        const QString fdTarget = fdPath.match(arguments).captured(1);
        QChar step;
        if (name == QLatin1String("write") && isScratch(fdTarget)) {
            step = u'W';
        } else if ((name == QLatin1String("fsync") || name == QLatin1String("fdatasync"))
                   && (isScratch(fdTarget) || fdTarget == folder)) {
            step = isScratch(fdTarget) ? u'F' : u'D';
        } else if (name.startsWith(QLatin1String("rename"))) {
            // Only quoted arguments are collected, so the directory descriptors that renameat and
            // renameat2 take beside the paths drop out and all three calls look alike.
            QStringList paths;
            for (auto it = quoted.globalMatch(arguments); it.hasNext();)
                paths << it.next().captured(1);
            if (paths.size() == 2 && isScratch(paths[0]) && paths[1] == yearFile)
                step = u'R';
        }
        // Calls that fit none of the branches, among them openat and unlink, leave step null and
        // add nothing. A flush that returned -1 adds f, a successful one F.
        if (!step.isNull())
            steps += ok ? step : step.toLower();
    }
    return steps;
}

} // namespace

void TestCrash::goodSaveFlushesBeforeReplacing_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("one-day save") << "day";
    QTest::newRow("date fix") << "datefix";
    QTest::newRow("raw view save") << "whole";
}

// The steps have to come in one order: "WWFRD" passes and "WRFD" fails. Replacing before the flush
// could leave the year file's name on data that never reached the disk after a power loss, and
// without the folder flush the rename itself could be lost.
void TestCrash::goodSaveFlushesBeforeReplacing()
{
    QFETCH(QString, operation);
    const QString skip = straceOrSkipReason();
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QTemporaryDir dir;
    // strace prints resolved paths for descriptors, but rename arguments as the saver passed them.
    // The canonical folder makes both start with the same text even if the temporary directory is
    // reached through a symbolic link.
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFixture(folder, Fixture::FewKilobytes));
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    const Outcome outcome = runProgram(
            QStringLiteral("strace"),
            traced + QStringList{QStringLiteral("-o"), log, saverPath(), operation, folder,
                                 QStringLiteral("0")});
    QVERIFY2(outcome.exitedNormally && outcome.exitCode == 0, qPrintable(outcome.errorOutput));
    const QString steps = stepsInTrace(QString::fromLocal8Bit(readBytes(log)), folder,
                                       scratchNameOf(operation));
    QVERIFY2(QRegularExpression(QStringLiteral("^W+FRD$")).match(steps).hasMatch(),
             qPrintable(QStringLiteral("steps seen: \"%1\" (W write, F flush of the new file, "
                                       "R replace, D flush of the folder)")
                                .arg(steps)));
}

// The injection column is the text that follows strace's "inject=", and the last column is the
// pattern the traced steps must match. Each pattern ends with the failed step, so a replacement
// attempted after a failed write or flush makes the row fail.
void TestCrash::failedStepStopsTheSave_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("injection");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("stepsBeforeStop");
    for (const char *operation : {"day", "datefix", "whole"}) {
        QTest::addRow("%s, flush fails", operation)
                << QString::fromLatin1(operation) << "fsync,fdatasync:error=EIO" << EIO << "^W+f$";
        // when=1 limits the error to the first write. Without it the saver's message to stderr
        // would fail as well, and the test could not check the reason it gives.
        QTest::addRow("%s, disk full while writing", operation)
                << QString::fromLatin1(operation) << "write:error=ENOSPC:when=1" << ENOSPC << "^w$";
        QTest::addRow("%s, replace fails", operation)
                << QString::fromLatin1(operation) << "rename,renameat,renameat2:error=EIO" << EIO
                << "^W+Fr$";
    }
}

// The old file stays when any step before the replacement fails, and the
// failure is reported with the year file's name and the system's reason.
void TestCrash::failedStepStopsTheSave()
{
    QFETCH(QString, operation);
    QFETCH(QString, injection);
    QFETCH(int, error);
    QFETCH(QString, stepsBeforeStop);
    const QString skip = straceOrSkipReason();
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QVERIFY(writeFixture(folder, Fixture::FewKilobytes));
    const QByteArray old = yearFileIn(folder);
    const QString log = dir.filePath(QStringLiteral("strace.log"));
    const Outcome outcome = runProgram(
            QStringLiteral("strace"),
            traced + QStringList{QStringLiteral("-e"), QStringLiteral("inject=") + injection,
                                 QStringLiteral("-o"), log, saverPath(), operation, folder,
                                 QStringLiteral("0")});
    QVERIFY2(outcome.exitedNormally, qPrintable(outcome.errorOutput));
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errorOutput.contains(folder + QStringLiteral("/db2024.txt")),
             qPrintable(outcome.errorOutput));
    QVERIFY2(outcome.errorOutput.contains(QString::fromLocal8Bit(std::strerror(error))),
             qPrintable(outcome.errorOutput));
    const QString steps = stepsInTrace(QString::fromLocal8Bit(readBytes(log)), folder,
                                       scratchNameOf(operation));
    QVERIFY2(QRegularExpression(stepsBeforeStop).match(steps).hasMatch(),
             qPrintable(QStringLiteral("steps seen: \"%1\"").arg(steps)));
    QVERIFY(yearFileIn(folder) == old);
    // No second save is run here, so the failing save has to remove its own scratch file.
    QVERIFY(QDir(folder).entryList({scratchNameOf(operation) + QLatin1Char('*')}).isEmpty());
}

void TestCrash::killedAtSystemCall_data()
{
    QTest::addColumn<QString>("systemCalls");
    QTest::addColumn<Fixture>("fixture");
    QTest::newRow("write, a few KB") << "write" << Fixture::FewKilobytes;
    QTest::newRow("write, about 2 MB") << "write" << Fixture::TwoMegabytes;
    QTest::newRow("flush") << "fsync,fdatasync" << Fixture::FewKilobytes;
    QTest::newRow("rename") << "rename,renameat,renameat2" << Fixture::FewKilobytes;
}

// SIGKILL from outside, on entry to the Nth call of a system call.
void TestCrash::killedAtSystemCall()
{
    QFETCH(QString, systemCalls);
    QFETCH(Fixture, fixture);
    const QString skip = straceOrSkipReason();
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    const QByteArray old = fixtureBytes(fixture);
    QByteArray fresh;
    QVERIFY(newVersionOf(QStringLiteral("day"), fixture, &fresh));
    // Works like the loop in crashAtEveryStep: once the save makes fewer calls than the number
    // asked for, no signal is sent and the undisturbed run ends the test.
    for (int call = 1; call < 100; ++call) {
        QTemporaryDir dir;
        QVERIFY(writeFixture(dir.path(), fixture));
        const Outcome outcome = runProgram(
                QStringLiteral("strace"),
                {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                 QStringLiteral("/dev/null"), QStringLiteral("-e"),
                 QStringLiteral("trace=") + systemCalls, QStringLiteral("-e"),
                 QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(systemCalls).arg(call),
                 saverPath(), QStringLiteral("day"), dir.path(), QStringLiteral("0")});
        // strace ends itself with the signal that killed the program it traced, so a killed saver
        // shows up as an abnormal exit of strace.
        if (outcome.exitedNormally) {
            QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.errorOutput));
            QCOMPARE(yearFileIn(dir.path()), fresh);
            QVERIFY2(call > 1, "the save was never killed");
            return;
        }
        ++killsByStrace;
        // Two versions are enough, because no row starts from a missing year file, the one case
        // with a version in between.
        checkAfterDeath(dir.path(), QStringLiteral("day"), {old, fresh},
                        QStringLiteral("killed at call %1").arg(call));
        if (QTest::currentTestFailed())
            return;
    }
    QFAIL("the save was still being killed after 99 calls");
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
