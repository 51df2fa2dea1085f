// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_files.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Two programs write one diary at the same time, each its own day and one
// day they share, many times over. No word may be lost or doubled: a save
// that finds the day changed merges the other's lines with its own, so each
// word is in the year file exactly once and no conflict copy is left.

class TestTwoWriters : public QObject
{
    Q_OBJECT

private slots:
    void everyWordIsKept();
};

namespace {

// A year file of a few megabytes: every day of 2024 with text, so each save
// writes the whole file again and the two writers overlap often.
QString bigYear()
{
    QStringList all;
    const QString filler = QStringLiteral("Ein Tag wie jeder andere, mit Notizen und Plänen. ").repeated(30);
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1)) {
        all << QStringLiteral("|||| %1 %2")
                        .arg(QLocale(QLocale::English).dayName(day.dayOfWeek()),
                             day.toString(Qt::ISODate));
        for (int i = 0; i < 3; ++i)
            all << filler;
    }
    return lines(all);
}

} // namespace

void TestTwoWriters::everyWordIsKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString yearFile = dir.filePath("db2024.txt");
    QVERIFY(writeDiaryText(yearFile, bigYear()));
    QVERIFY(QFileInfo(yearFile).size() > 2000000);

    const int rounds = 15;
    QProcess first;
    QProcess second;
    first.start(RIVAL_WRITER_PATH, {"A", dir.path(), "2024-01-10", QString::number(rounds)});
    second.start(RIVAL_WRITER_PATH, {"B", dir.path(), "2024-01-20", QString::number(rounds)});
    QVERIFY(first.waitForFinished(120000));
    QVERIFY(second.waitForFinished(120000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);

    QStringList reported;
    for (QProcess *writer : {&first, &second}) {
        for (const QByteArray &line : writer->readAllStandardOutput().split('\n')) {
            if (line.startsWith("conflict "))
                reported << QFileInfo(QString::fromLocal8Bit(line.mid(9))).fileName();
        }
    }
    const QStringList copies = QDir(dir.path()).entryList({"db2024.txt.conflict-*"});
    reported.sort();
    QCOMPARE(reported, copies);

    QCOMPARE(copies, QStringList());

    const QString yearText = readDiaryText(yearFile);
    QStringList notOnce;
    for (const char *name : {"A", "B"}) {
        for (const char *kind : {"own", "shared"}) {
            for (int n = 0; n < rounds; ++n) {
                const QString word = QStringLiteral("%1-%2-%3").arg(name, kind).arg(n);
                const qsizetype found = yearText.count(
                        QRegularExpression(QRegularExpression::escape(word) + "\\b"));
                if (found != 1)
                    notOnce << QStringLiteral("%1 (%2 times)").arg(word).arg(found);
            }
        }
    }
    QVERIFY2(notOnce.isEmpty(), qPrintable(notOnce.join(", ")));
    QVERIFY(QDir(dir.path()).entryList({"tmp*"}).isEmpty());
    qInfo("%d words kept by two writers, %d conflict copies", 4 * rounds, int(copies.size()));
}

QTEST_GUILESS_MAIN(TestTwoWriters)
#include "tst_two_writers.moc"
