// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_files.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// The window's merge of a conflict copy of megabytes used to read, plan and
// write on the window's own thread, deaf to the signal of a logout for as
// long. Now a signal while the copy is read, or while the merge is written,
// ends the program at once, and the year file is either as it was or merged
// whole. merge_driver is the window in a process of its own.

namespace {

const QString copyName = QStringLiteral("db2024 (conflicted copy 2024-11-01).txt");

// Reads the program's output until a line starts with expected.
bool waitForReport(QProcess &program, const QByteArray &expected, int timeoutMs,
                   QByteArray *output)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output->startsWith(expected) && !output->contains("\n" + expected)) {
        if (deadline.hasExpired() || !program.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        *output += program.readAllStandardOutput();
    }
    return true;
}

} // namespace

class TestMergeProcess : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheMerge_data();
    void signalEndsTheMerge();
};

void TestMergeProcess::signalEndsTheMerge_data()
{
    QTest::addColumn<QByteArray>("when");
    QTest::newRow("while the copy is read") << QByteArray("merging: yes");
    QTest::newRow("while the merge is written") << QByteArray("importing: yes");
}

void TestMergeProcess::signalEndsTheMerge()
{
    QFETCH(QByteArray, when);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString diary = home.filePath(QStringLiteral("diary"));
    QVERIFY(QDir().mkpath(diary));
    const QString yearFile = QDir(diary).filePath(QStringLiteral("db2024.txt"));
    QVERIFY(writeDiaryText(yearFile, lines({M15, "Own words"})));
    const QByteArray before = readBytes(yearFile);
    // Marker lines that open no day, each kept in the day above them.
    const int noDay = 200000;
    QString copy = M15 + QStringLiteral("\r\nWritten elsewhere\r\n");
    for (int i = 0; i < noDay; ++i)
        copy += QStringLiteral("|||| x\r\n");
    QVERIFY(writeDiaryText(QDir(diary).filePath(copyName), copy));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(diary);
    program.start(QStringLiteral(MERGE_DRIVER_PATH), {});
    QVERIFY(program.waitForStarted(10000));
    QByteArray output;
    const bool underWay = waitForReport(program, when, 60000, &output);
    if (!underWay) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(underWay, output + program.readAllStandardError());

    QVERIFY(::kill(pid_t(program.processId()), SIGTERM) == 0);
    QVERIFY(program.waitForFinished(60000));
    output += program.readAllStandardOutput();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(output.contains("ended: 0"), output.constData());
    // No question held the ending up, nor took the copy away.
    QVERIFY2(!output.contains("question"), output.constData());
    QVERIFY(QFile::exists(QDir(diary).filePath(copyName)));
    const QByteArray after = readBytes(yearFile);
    if (after != before) {
        const QString merged = readDiaryText(yearFile);
        QVERIFY(merged.contains(QStringLiteral("-- merged from ") + copyName));
        QCOMPARE(merged.count(QStringLiteral("\u00A6\u00A6\u00A6\u00A6 x\r\n")), noDay);
    }
    QVERIFY(scratchFilesIn(diary).isEmpty());
}

QTEST_GUILESS_MAIN(TestMergeProcess)
#include "tst_merge_process.moc"
