// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The whole program, ended the hard way: words are typed, the program is
// killed or sent a signal once its recovery copy is on disk, and the next
// start offers them back. recovery_driver is the window in a process of its
// own.

namespace {

QString driverPath()
{
    return QStringLiteral(RECOVERY_DRIVER_PATH);
}

// One home for the program: a DB folder, and data and settings folders in
// place of the user's.
class ProgramHome
{
public:
    ProgramHome()
    {
        QDir(dir.path()).mkpath(QStringLiteral("diary"));
    }
    bool isValid() const { return dir.isValid(); }
    QString diary() const { return dir.filePath(QStringLiteral("diary")); }
    QString data() const { return dir.filePath(QStringLiteral("data")); }

    void prepare(QProcess &process) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(diary());
        process.setProgram(driverPath());
    }

    // Recovery copies under the data folder: "recovery" for the kept ones,
    // "damaged" for those set aside.
    QStringList copiesIn(const QString &folderName) const
    {
        QStringList found;
        QDirIterator it(data(), {QStringLiteral("*.rec")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (file.dir().dirName() == folderName)
                found << file.fileName();
        }
        return found;
    }

    QStringList filesHolding(const QString &text) const { return ::filesHolding(data(), text); }

    // Every year file's bytes, to show that nothing was written behind the user's back.
    QByteArray yearFiles() const
    {
        QByteArray all;
        for (const QString &name : QDir(diary()).entryList({QStringLiteral("db*.txt")}, QDir::Files)) {
            QFile file(QDir(diary()).filePath(name));
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

private:
    QTemporaryDir dir;
};

QMap<QString, QString> reports(const QByteArray &output)
{
    QMap<QString, QString> found;
    for (const QByteArray &line : output.split('\n')) {
        const qsizetype colon = line.indexOf(": ");
        if (colon > 0)
            found.insert(QString::fromUtf8(line.left(colon)),
                         QString::fromUtf8(line.mid(colon + 2)).replace(QStringLiteral("\\n"),
                                                                         QStringLiteral("\n")));
    }
    return found;
}

// Starts the program, types, and waits until the recovery copy is on disk.
bool typeAndWaitForCopy(const ProgramHome &home, QProcess &program, const QString &words)
{
    home.prepare(program);
    program.setArguments({QStringLiteral("type"), words});
    program.start();
    if (!program.waitForStarted(10000))
        return false;
    QByteArray output;
    while (!output.contains("kept: yes")) {
        if (!program.waitForReadyRead(20000))
            return false;
        output += program.readAllStandardOutput();
    }
    return true;
}

QMap<QString, QString> startAgain(const ProgramHome &home, const QString &answer, QString *problem)
{
    QProcess program;
    home.prepare(program);
    program.setArguments({QStringLiteral("start"), answer});
    program.start();
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        *problem = QStringLiteral("the second start did not end");
        return {};
    }
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        *problem = QStringLiteral("the second start failed: ")
                + QString::fromLocal8Bit(program.readAllStandardError());
    return reports(program.readAllStandardOutput());
}

} // namespace

class TestRecoveryProcess : public QObject
{
    Q_OBJECT

private slots:
    void endedWhileTyping_data();
    void endedWhileTyping();
    void discardLeavesNoWords();
};

void TestRecoveryProcess::endedWhileTyping_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGKILL (a crash, a power cut)") << int(SIGKILL);
    QTest::newRow("SIGTERM (a shutdown, kill)") << int(SIGTERM);
    QTest::newRow("SIGHUP (a logout)") << int(SIGHUP);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void TestRecoveryProcess::endedWhileTyping()
{
    QFETCH(int, signalNumber);
    ProgramHome home;
    QVERIFY(home.isValid());
    const QString words = QStringLiteral("Words typed just before the end");
    QProcess program;
    QVERIFY2(typeAndWaitForCopy(home, program, words),
             qPrintable(program.readAllStandardError()));
    QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
    QVERIFY(program.waitForFinished(20000));
    const QMap<QString, QString> ending = reports(program.readAllStandardOutput());
    if (signalNumber == SIGKILL) {
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    } else {
        // Ended at once, without a question, by its own choice.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(ending.value(QStringLiteral("ended")), QStringLiteral("0"));
        QVERIFY2(!ending.contains(QStringLiteral("question")),
                 qPrintable(ending.value(QStringLiteral("question"))));
    }
    QVERIFY(!QString::fromUtf16(reinterpret_cast<const char16_t *>(home.yearFiles().constData()),
                                home.yearFiles().size() / 2)
                     .contains(words));
    QCOMPARE(home.copiesIn(QStringLiteral("recovery")).size(), 1);

    QString problem;
    const QMap<QString, QString> restart = startAgain(home, QStringLiteral("restore"), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString question = restart.value(QStringLiteral("question"));
    QVERIFY2(question.contains(words) && question.contains(QStringLiteral("Restore")),
             qPrintable(question));
    QVERIFY2(restart.value(QStringLiteral("shown")).startsWith(words),
             qPrintable(restart.value(QStringLiteral("shown"))));
    QCOMPARE(restart.value(QStringLiteral("unsaved")), QStringLiteral("*"));
}

// Discard means the words are gone from the disk: no file under the data
// folder holds them, in the copies' UTF-16 or in UTF-8.
void TestRecoveryProcess::discardLeavesNoWords()
{
    ProgramHome home;
    QVERIFY(home.isValid());
    QProcess program;
    QVERIFY2(typeAndWaitForCopy(home, program, QStringLiteral("not wanted")),
             qPrintable(program.readAllStandardError()));
    program.kill();
    QVERIFY(program.waitForFinished(20000));

    QString problem;
    const QMap<QString, QString> restart = startAgain(home, QStringLiteral("discard"), &problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(restart.value(QStringLiteral("question")).contains(QStringLiteral("not wanted")));
    QVERIFY(!restart.value(QStringLiteral("shown")).contains(QStringLiteral("not wanted")));
    QCOMPARE(restart.value(QStringLiteral("unsaved")), QString());
    QCOMPARE(home.copiesIn(QStringLiteral("recovery")), QStringList());
    QCOMPARE(home.filesHolding(QStringLiteral("not wanted")), QStringList());
}

QTEST_GUILESS_MAIN(TestRecoveryProcess)
#include "tst_recovery_process.moc"
