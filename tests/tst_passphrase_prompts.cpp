// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_encryption.h"
#include "passphrase.h"
#include "test_files.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The program asked for a passphrase, ended every way it can be: at its
// terminal (a pseudo-terminal of the test's, its controlling terminal), the
// echo is on again however the question ends; the window's question at
// start gives way to a logout or kill, which end the program at once.

namespace {

const QString lock = QStringLiteral("prompt-lock");

// A pseudo-terminal pair; the test keeps the terminal end open, so its
// settings can be read after the program has gone.
struct PseudoTerminal
{
    int master = -1;
    int terminal = -1;
    ~PseudoTerminal()
    {
        if (terminal >= 0)
            ::close(terminal);
        if (master >= 0)
            ::close(master);
    }
    bool open()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return false;
        terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        return terminal >= 0;
    }
    bool echoes() const
    {
        termios settings{};
        return ::tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // What the program wrote to its terminal, until it holds text.
    QByteArray readUntil(const QByteArray &text) const
    {
        QByteArray seen;
        QElapsedTimer waited;
        waited.start();
        while (!seen.contains(text) && waited.elapsed() < 30000) {
            pollfd ready{master, POLLIN, 0};
            if (::poll(&ready, 1, 200) == 1) {
                char bytes[256];
                const ssize_t got = ::read(master, bytes, sizeof bytes);
                if (got > 0)
                    seen.append(bytes, got);
            }
        }
        return seen;
    }
};

// The signals this process catches, from the kernel's own account.
quint64 caughtSignals(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

bool sleepsInPoll(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "S";
}

} // namespace

class TestPassphrasePrompts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void terminalEchoComesBack_data();
    void terminalEchoComesBack();
    void windowQuestionGivesWayToSignals_data();
    void windowQuestionGivesWayToSignals();

private:
    QString diary() const { return dir->filePath(QStringLiteral("diary")); }
    std::unique_ptr<QTemporaryDir> dir;
};

void TestPassphrasePrompts::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(QDir().mkpath(diary()));
    QVERIFY(writeDiaryText(diary() + QStringLiteral("/db2024.txt"),
                           lines({M15, "words under lock"})));
    const Passphrase key{QStringView(lock)};
    QString error;
    QCOMPARE(convertDiary(diary(), nullptr, &key, &error), ConversionOutcome::Done);
}

void TestPassphrasePrompts::terminalEchoComesBack_data()
{
    QTest::addColumn<QByteArray>("typed"); // at the terminal after the prompt
    QTest::addColumn<int>("signalNumber"); // sent instead, when not 0
    QTest::addColumn<bool>("ends"); // killed by the signal, not ended
    QTest::newRow("Ctrl+C") << QByteArray("\x03") << 0 << true;
    QTest::newRow("Ctrl+\\") << QByteArray("\x1c") << 0 << true;
    QTest::newRow("SIGTERM") << QByteArray() << int(SIGTERM) << true;
    QTest::newRow("SIGHUP") << QByteArray() << int(SIGHUP) << true;
    QTest::newRow("Ctrl+D, the end of input") << QByteArray("\x04") << 0 << false;
    QTest::newRow("a wrong passphrase") << QByteArray("wrong\n") << 0 << false;
}

void TestPassphrasePrompts::terminalEchoComesBack()
{
    QFETCH(QByteArray, typed);
    QFETCH(int, signalNumber);
    QFETCH(bool, ends);
    PseudoTerminal pty;
    QVERIFY(pty.open());
    QVERIFY(pty.echoes());
    const QMap<QString, QByteArray> before = filesUnder(diary());
    QProcess program;
    const int terminal = pty.terminal;
    // Its own session, with the pseudo-terminal as its terminal: /dev/tty
    // is that, and Ctrl+C there goes to it.
    program.setChildProcessModifier([terminal] {
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);
    });
    program.start(QStringLiteral(QUILLORY_PATH), {QStringLiteral("--decrypt-diary"), diary()});
    QVERIFY(program.waitForStarted());
    const QByteArray prompt = pty.readUntil("Passphrase: ");
    QVERIFY2(prompt.contains("Passphrase: "), prompt.constData());
    QVERIFY(!pty.echoes());
    if (signalNumber != 0)
        QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    else
        QCOMPARE(::write(pty.master, typed.constData(), size_t(typed.size())),
                 ssize_t(typed.size()));
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), ends ? QProcess::CrashExit : QProcess::NormalExit);
    if (!ends)
        QCOMPARE(program.exitCode(), 1);
    QVERIFY2(pty.echoes(), program.readAllStandardError().constData());
    QCOMPARE(filesUnder(diary()), before);
}

void TestPassphrasePrompts::windowQuestionGivesWayToSignals_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestPassphrasePrompts::windowQuestionGivesWayToSignals()
{
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QMap<QString, QByteArray> before = filesUnder(diary());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLORY_PATH), {diary()});
    QVERIFY(program.waitForStarted());
    const qint64 pid = program.processId();
    // Once the signal is the program's own to handle, and it waits in an
    // event loop: the passphrase question's, as nothing else is asked.
    const quint64 bit = quint64(1) << (signalNumber - 1);
    QElapsedTimer waited;
    waited.start();
    int idle = 0;
    while (idle < 5 && waited.elapsed() < 30000 && program.state() == QProcess::Running) {
        idle = (caughtSignals(pid) & bit) && sleepsInPoll(pid) ? idle + 1 : 0;
        QThread::msleep(50);
    }
    QCOMPARE(idle, 5);
    QCOMPARE(::kill(pid_t(pid), signalNumber), 0);
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the program went on asking for the passphrase");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(filesUnder(diary()), before);
}

QTEST_GUILESS_MAIN(TestPassphrasePrompts)
#include "tst_passphrase_prompts.moc"
