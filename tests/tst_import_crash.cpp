// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_store.h"
#include "import_fixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// An import killed at every file-system step it takes (import_crasher's
// crash seam): every year file must then be its old or its new version, byte
// for byte, every backup a whole copy of an old one, and the same import run
// again must finish the work.

namespace {

// Lists from yearFilesIn follow this order, so position i means the same file in each of them.
const QStringList yearFiles = {"db2023.txt", "db2024.txt", "db2025.txt"};

// No db2023.txt is written, so the import has to create one year file as well as change two.
bool writeDiary(const QString &folder)
{
    return writeDiaryText(folder + QStringLiteral("/db2024.txt"),
                          lines({M14, "", M15, "Own words", "", M16, ""}))
            && writeDiaryText(folder + QStringLiteral("/db2025.txt"), yearFileFixture(2025));
}

QList<QByteArray> yearFilesIn(const QString &folder)
{
    QList<QByteArray> files;
    // A missing file gets a text of its own, so it differs from an empty one. For db2023.txt that
    // text is the old version.
    for (const QString &name : yearFiles) {
        const QString path = folder + QLatin1Char('/') + name;
        files << (QFile::exists(path) ? readBytes(path) : QByteArray("<no file>"));
    }
    return files;
}

struct Outcome
{
    // The starting values stand for failure, so a run that never ended cannot be taken for a good
    // one.
    bool exitedNormally = false;
    int exitCode = -1;
    QString errorOutput;
};

// Step 0 lets the import run to its end; a higher number names the step it is to be stopped at.
Outcome runCrasher(const QString &notes, const QString &folder, int step)
{
    QProcess process;
    process.start(QStringLiteral(IMPORT_CRASHER_PATH), {notes, folder, QString::number(step)});
    Outcome outcome;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the killed process to be gone before the QProcess object is destroyed.
        process.waitForFinished();
        return outcome;
    }
    outcome.exitedNormally = process.exitStatus() == QProcess::NormalExit;
    outcome.exitCode = process.exitCode();
    outcome.errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return outcome;
}

} // namespace

// One undisturbed import gives the bytes to expect; each later run is compared with them and with
// the files as they were before.
class TestImportCrash : public QObject
{
    Q_OBJECT

private slots:
    void crashAtEveryStep();
};

void TestImportCrash::crashAtEveryStep()
{
    QTemporaryDir sources;
    const QString notes = sources.filePath(QStringLiteral("notes"));
    QVERIFY(writeSourceFiles(notes, {{"2023-06-01.md", "Old year"},
                                     {"2024-01-15.md", "Imported"},
                                     {"2024-01-16.md", "Fresh"},
                                     {"2025-03-01.md", "Later"}}));
    QTemporaryDir reference;
    QVERIFY(writeDiary(reference.path()));
    const QList<QByteArray> old = yearFilesIn(reference.path());
    const Outcome undisturbed = runCrasher(notes, reference.path(), 0);
    QVERIFY2(undisturbed.exitedNormally && undisturbed.exitCode == 0,
             qPrintable(undisturbed.errorOutput));
    const QList<QByteArray> fresh = yearFilesIn(reference.path());
    // Each year file must change, or "old or new" would say nothing about it later.
    for (int i = 0; i < yearFiles.size(); ++i)
        QVERIFY2(fresh.at(i) != old.at(i), qPrintable(yearFiles.at(i)));

    int crashes = 0;
    // The number climbs until the import ends before reaching it. With 20 steps, runs 1 to 20 are
    // stopped and run 21 exits with 0. The limit only keeps a broken import from looping on.
    for (int step = 1; step < 1000; ++step) {
        QTemporaryDir dir;
        QVERIFY(writeDiary(dir.path()));
        const Outcome outcome = runCrasher(notes, dir.path(), step);
        const QString when = QStringLiteral("crash before step %1").arg(step);
        QVERIFY2(outcome.exitedNormally, qPrintable(when + QStringLiteral(": the importer crashed")));
        if (outcome.exitCode == 0) {
            QCOMPARE(yearFilesIn(dir.path()), fresh);
            QVERIFY2(crashes > 6, "the import took fewer steps than expected");
            return;
        }
        // Exit code 77 marks the planned stop; any other code here is a real failure.
        QVERIFY2(outcome.exitCode == 77, qPrintable(when + QStringLiteral(": ") + outcome.errorOutput));
        ++crashes;
        const QList<QByteArray> left = yearFilesIn(dir.path());
        // Each file is judged alone, so new and old years may stand side by side after a crash.
        for (int i = 0; i < yearFiles.size(); ++i) {
            QVERIFY2(left.at(i) == old.at(i) || left.at(i) == fresh.at(i),
                     qPrintable(when + QStringLiteral(": %1 is neither version").arg(yearFiles.at(i))));
        }
        // A backup is a whole copy of a year file as it was.
        QDirIterator backups(dir.path() + QStringLiteral("/Backup"), {QStringLiteral("*.bak")},
                             QDir::Files);
        while (backups.hasNext()) {
            const QString backup = backups.next();
            QVERIFY2(old.contains(readBytes(backup)), qPrintable(when + QStringLiteral(": ") + backup));
        }
        // Runs on the folder just as the crash left it. Years already done must not get their
        // notes twice, or the bytes would differ from the undisturbed result.
        const Outcome again = runCrasher(notes, dir.path(), 0);
        QVERIFY2(again.exitedNormally && again.exitCode == 0,
                 qPrintable(when + QStringLiteral(", importing again: ") + again.errorOutput));
        QVERIFY2(yearFilesIn(dir.path()) == fresh, qPrintable(when + QStringLiteral(", importing again")));
        // Scratch files left by the stopped run must be gone too.
        QVERIFY2(scratchFilesIn(dir.path()).isEmpty(), qPrintable(when));
    }
    QFAIL("the import never finished");
}

QTEST_GUILESS_MAIN(TestImportCrash)
#include "tst_import_crash.moc"
