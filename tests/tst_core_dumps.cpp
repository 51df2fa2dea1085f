// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// The running program, with core dumps allowed by the shell that started it
// ("ulimit -c unlimited"): a crash must not write the diary's text into a
// core file, unless the user asks for core dumps to debug one.

namespace {

// "Max core file size" of a running process: its soft limit as written
// there ("0", "unlimited", a number), empty when it cannot be read.
QString coreLimitOf(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression row(QStringLiteral("^Max core file size\\s+(\\S+)"),
                                        QRegularExpression::MultilineOption);
    return row.match(QString::fromLatin1(limits.readAll())).captured(1);
}

bool builtWithAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

} // namespace

class TestCoreDumps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void coreDumps_data();
    void coreDumps();
};

void TestCoreDumps::initTestCase()
{
    struct rlimit limit;
    QVERIFY(::getrlimit(RLIMIT_CORE, &limit) == 0);
    limit.rlim_cur = limit.rlim_max;
    QVERIFY(::setrlimit(RLIMIT_CORE, &limit) == 0);
    if (limit.rlim_cur == 0)
        QSKIP("core dumps are switched off for this test already");
}

void TestCoreDumps::coreDumps_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("not asked for") << QString() << false;
    QTest::newRow("asked for") << QStringLiteral("1") << true;
    QTest::newRow("asked for with another value") << QStringLiteral("yes") << false;
}

void TestCoreDumps::coreDumps()
{
    QFETCH(QString, asked);
    QFETCH(bool, allowed);
    if (allowed && builtWithAddressSanitizer())
        QSKIP("the address sanitizer switches core dumps off by itself");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("diary")));
    const QString diary = home.filePath(QStringLiteral("diary"));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.remove(QStringLiteral("QUILLORY_CORE_DUMPS"));
    if (!asked.isEmpty())
        environment.insert(QStringLiteral("QUILLORY_CORE_DUMPS"), asked);
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(diary);
    program.setProgram(QStringLiteral(QUILLORY_PATH));
    program.start();
    QVERIFY(program.waitForStarted());

    // Once today's year file is there, the program is well past its start.
    QElapsedTimer waited;
    waited.start();
    while (QDir(diary).entryList({QStringLiteral("db*.txt")}, QDir::Files).isEmpty()
           && waited.elapsed() < 60000)
        QTest::qWait(50);
    const QString limit = coreLimitOf(program.processId());
    // Where core dumps are allowed, the program is not made to write one.
    ::kill(pid_t(program.processId()), allowed ? SIGKILL : SIGABRT);
    QVERIFY(program.waitForFinished(30000));
    QVERIFY2(!QDir(diary).entryList({QStringLiteral("db*.txt")}, QDir::Files).isEmpty(),
             "the program did not start");
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);

    QVERIFY2(!limit.isEmpty(), "no limits to read");
    QCOMPARE(limit != QLatin1String("0"), allowed);
    // Where the system writes core files into the working folder, none is
    // there unless asked for.
    QFile pattern(QStringLiteral("/proc/sys/kernel/core_pattern"));
    if (!allowed && pattern.open(QIODevice::ReadOnly) && pattern.readAll().startsWith("core"))
        QCOMPARE(QDir(diary).entryList({QStringLiteral("core*")}, QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestCoreDumps)
#include "tst_core_dumps.moc"
