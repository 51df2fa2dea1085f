// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery.h"
#include "test_files.h"

#include <QDirIterator>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// A day holding a line of megabytes without a space used to keep the window
// laying it out for many minutes, deaf to the signal of a logout, so the
// words typed into it were lost. Now the program started on such a day takes
// the typed words and a signal, and ends as it does with any text: the
// unsaved words go into the recovery copy at once, without a question, and
// no year file is written. typing_driver is the window in a process of its
// own; its copy is left to the ending to write.

namespace {

// Today's marker, as the diary writes it, built here apart from the code.
QString todaysMarker()
{
    return QStringLiteral("|||| ")
            + QLocale::c().toString(QDate::currentDate(), QStringLiteral("dddd yyyy-MM-dd"));
}

// The copies kept under the data folder's "recovery" folder.
QStringList recoveryCopies(const QString &dataFolder)
{
    QStringList found;
    QDirIterator it(dataFolder, {QStringLiteral("*.rec")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (file.dir().dirName() == QLatin1String("recovery"))
            found << file.absoluteFilePath();
    }
    return found;
}

// Reads the program's output until a line starts with expected.
bool waitForReport(QProcess &program, const QByteArray &expected, int timeoutMs, QByteArray *output)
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

class TestLongLineProcess : public QObject
{
    Q_OBJECT

private slots:
    void signalKeepsWordsTypedIntoLongLine_data();
    void signalKeepsWordsTypedIntoLongLine();
};

void TestLongLineProcess::signalKeepsWordsTypedIntoLongLine_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM (a shutdown, kill)") << int(SIGTERM);
    QTest::newRow("SIGHUP (a logout)") << int(SIGHUP);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void TestLongLineProcess::signalKeepsWordsTypedIntoLongLine()
{
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString diary = home.filePath(QStringLiteral("diary"));
    const QString data = home.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(diary));
    const QString line = lettersWithoutBreak(2 * 1024 * 1024);
    const QString yearFile =
            QDir(diary).filePath(QStringLiteral("db%1.txt").arg(QDate::currentDate().year()));
    const QByteArray yearBytes = utf16WithBom(lines({todaysMarker(), line}));
    QVERIFY(writeBytes(yearFile, yearBytes));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(diary);
    const QString typed = QStringLiteral("Fig");
    program.start(QStringLiteral(TYPING_DRIVER_PATH), {typed});
    QVERIFY(program.waitForStarted(10000));
    // Seconds with the line wrapped anywhere; it took many minutes with
    // word wrapping.
    QByteArray output;
    const bool typedInTime = waitForReport(program, "typed: yes", 120000, &output);
    if (!typedInTime) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(typedInTime, "the words were not typed within two minutes; "
                          + program.readAllStandardError());

    QVERIFY(::kill(pid_t(program.processId()), signalNumber) == 0);
    QVERIFY(program.waitForFinished(120000));
    output += program.readAllStandardOutput();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(output.contains("ended: 0"), output.constData());
    QVERIFY2(!output.contains("question"), output.constData());
    QCOMPARE(readBytes(yearFile), yearBytes);

    const QStringList copies = recoveryCopies(data);
    QCOMPARE(copies.size(), 1);
    recovery::Kept kept;
    QString error;
    QVERIFY2(recovery::readCopy(copies.first(), &kept, &error), qPrintable(error));
    QCOMPARE(kept.view, ViewKind::Day);
    QCOMPARE(kept.date, QDate::currentDate());
    // A day's copy keeps the day as shown, whole.
    const QString shown = kept.edit.inserted;
    QCOMPARE(shown.size(), typed.size() + line.size() + 1);
    QVERIFY(shown == typed + line + QLatin1Char('\n'));
}

QTEST_GUILESS_MAIN(TestLongLineProcess)
#include "tst_long_line_process.moc"
