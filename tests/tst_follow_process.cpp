// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_files.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// The window in a process of its own (follow_driver) while the test, as a
// sync tool does, writes a new version of today's year file under another
// name and renames it over the old one. An unchanged view shows the new
// text; a view holding typed words keeps them, says so, and the file stays
// as the other program wrote it.

namespace {

QString todaysMarker()
{
    return QStringLiteral("|||| ")
            + QLocale::c().toString(QDate::currentDate(), QStringLiteral("dddd yyyy-MM-dd"));
}

// Reads the program's output until it holds the line expected.
bool waitForLine(QProcess &program, const QByteArray &expected, int timeoutMs, QByteArray *output)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!output->startsWith(expected + '\n') && !output->contains('\n' + expected + '\n')) {
        if (deadline.hasExpired() || !program.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        *output += program.readAllStandardOutput();
    }
    return true;
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
            == 0;
}

} // namespace

class TestFollowProcess : public QObject
{
    Q_OBJECT

private slots:
    void renamedFileIsFollowed_data();
    void renamedFileIsFollowed();
};

void TestFollowProcess::renamedFileIsFollowed_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nothing typed") << QString() << QByteArray("shown: from the other computer\\n");
    QTest::newRow("words typed")
            << QStringLiteral("mine ")
            << QByteArray("note: \"db%1.txt\" was changed on disk by another program while you "
                          "were typing here. Your words stay as they are; when you save, they "
                          "are merged with the file's new version day by day.");
}

void TestFollowProcess::renamedFileIsFollowed()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, expected);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString diary = home.filePath(QStringLiteral("diary"));
    QVERIFY(QDir().mkpath(diary));
    const int year = QDate::currentDate().year();
    expected.replace("%1", QByteArray::number(year));
    const QString yearFile = QDir(diary).filePath(QStringLiteral("db%1.txt").arg(year));
    QVERIFY(writeDiaryText(yearFile, lines({todaysMarker(), "loaded"})));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(diary);
    program.start(QStringLiteral(FOLLOW_DRIVER_PATH),
                  typed.isEmpty() ? QStringList() : QStringList{typed});
    QVERIFY(program.waitForStarted(10000));
    QByteArray output;
    const QByteArray ready = typed.isEmpty() ? "shown: loaded\\n" : "typed: yes";
    QVERIFY2(waitForLine(program, ready, 60000, &output),
             output + program.readAllStandardError());

    const QString other = lines({todaysMarker(), "from the other computer"});
    const QString fresh = QDir(diary).filePath(QStringLiteral(".db.sync-tmp"));
    QVERIFY(writeDiaryText(fresh, other));
    const QByteArray written = readBytes(fresh);
    QVERIFY(renameOver(fresh, yearFile));
    const bool followed = waitForLine(program, expected, 60000, &output);
    program.kill();
    program.waitForFinished();
    QVERIFY2(followed, output.constData());
    QVERIFY2(!output.contains("question"), output.constData());
    QCOMPARE(readBytes(yearFile), written);
}

QTEST_GUILESS_MAIN(TestFollowProcess)
#include "tst_follow_process.moc"
