// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_folder.h"
#include "diary_import.h"
#include "file_io.h"
#include "import_sources.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>

Q_DECLARE_METATYPE(DayOutcome)

// An import of many years holds at most three years of the source's text at
// a time: the preview and the write read the located entries of a year
// shortly before they come to it and let them go before the year after.

namespace {

// Four years: with all of them held, three others are alive when the last
// is read. A source whose files stand apart has a year's notes read in two
// halves at once once there are enough of them.
const QList<int> watchedYears = {2019, 2020, 2021, 2022};
constexpr int fewDaysAYear = 3;
constexpr int daysAYearReadInHalves = 70;

// Hands out entries and keeps a copy of each text: a copy that is no longer
// shared is one the import has let go, so what is still alive is counted
// without timing or measuring memory.
struct TextWatch
{
    std::mutex reading; // the halves of a year are read at once
    std::vector<std::pair<int, QString>> handedOut;
    int reads = 0;
    int mostOfOtherYearsAlive = 0;

    int aliveExcept(int year) const
    {
        int alive = 0;
        for (const auto &[of, text] : handedOut)
            alive += of != year && !text.isDetached() ? 1 : 0;
        return alive;
    }
};

ImportSource watchedSource(const std::shared_ptr<TextWatch> &watch, int daysAYear, bool apart)
{
    ImportSource source;
    source.format = ImportFormat::DailyNotes;
    source.readsApart = apart;
    for (const int year : watchedYears) {
        for (int day = 0; day < daysAYear; ++day) {
            const QDate date = QDate(year, 3, 1).addDays(day);
            source.located.push_back({year, QStringLiteral("/notes/%1.md").arg(date.toString(Qt::ISODate)),
                                      QString(), date});
        }
    }
    source.readLocated = [watch](const ImportLocator &note, std::vector<ImportEntry> *entries,
                                 QList<ImportProblem> *) {
        const std::lock_guard<std::mutex> lock(watch->reading);
        ++watch->reads;
        watch->mostOfOtherYearsAlive =
                std::max(watch->mostOfOtherYearsAlive, watch->aliveExcept(note.year));
        ImportEntry entry;
        entry.date = note.date;
        // Made at run time, so that the copy kept here shares its data.
        entry.text = QStringLiteral("The words of %1").arg(note.date.toString(Qt::ISODate));
        watch->handedOut.emplace_back(note.year, entry.text);
        entries->push_back(std::move(entry));
    };
    return source;
}

} // namespace

class TestImportYears : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void holdsAtMostThreeYearsOfText_data();
    void holdsAtMostThreeYearsOfText();
    void dayOfAnotherYearInAYearFileIsReported();
    void yearFileMadeDuringTheImportIsMergedInto_data();
    void yearFileMadeDuringTheImportIsMergedInto();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void TestImportYears::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    fileio::resetFaults();
}

void TestImportYears::holdsAtMostThreeYearsOfText_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<bool>("yearFilesExist");
    QTest::addColumn<DayOutcome>("outcome");
    QTest::addColumn<bool>("apart");
    // Year files that exist are planned twice in the write: once to know
    // what to back up, once to write.
    for (const bool apart : {false, true}) {
        const char *how = apart ? ", read in halves" : "";
        QTest::addRow("preview%s", how) << false << false << DayOutcome::New << apart;
        QTest::addRow("write into an empty diary%s", how) << true << false << DayOutcome::New << apart;
        QTest::addRow("write into year files%s", how) << true << true << DayOutcome::New << apart;
        QTest::addRow("write again, adding nothing%s", how)
                << true << true << DayOutcome::Identical << apart;
    }
}

void TestImportYears::holdsAtMostThreeYearsOfText()
{
    QFETCH(bool, write);
    QFETCH(bool, yearFilesExist);
    QFETCH(DayOutcome, outcome);
    QFETCH(bool, apart);
    const int daysAYear = apart ? daysAYearReadInHalves : fewDaysAYear;
    const DiaryFolder folder(dir->path(), nullptr);
    for (const int year : watchedYears) {
        if (yearFilesExist)
            QVERIFY(writeDiaryText(folder.yearFilePath(year), yearFileFixture(year)));
    }
    QString error;
    if (outcome == DayOutcome::Identical)
        QVERIFY2(writeImport(folder, watchedSource(std::make_shared<TextWatch>(), daysAYear, apart),
                             testNow(), &error),
                 qPrintable(error));

    const auto watch = std::make_shared<TextWatch>();
    const ImportSource source = watchedSource(watch, daysAYear, apart);
    ImportPlan plan;
    if (write)
        QVERIFY2(writeImport(folder, source, testNow().addSecs(60), &error, &plan),
                 qPrintable(error));
    else
        plan = planImport(folder, source);

    QCOMPARE(plan.count(outcome), int(watchedYears.size()) * daysAYear);
    QVERIFY(watch->reads >= int(watchedYears.size()) * daysAYear);
    // The next year is read while the one before is built and the one
    // before that written: those two may still be alive, no other.
    QVERIFY2(watch->mostOfOtherYearsAlive <= 2 * daysAYear,
             qPrintable(QString::number(watch->mostOfOtherYearsAlive)));
    QCOMPARE(watch->aliveExcept(0), 0);
}

// A year file shows only the days of its year; a day of another year in it
// is told, not slipped into that other year, and the rest comes in.
void TestImportYears::dayOfAnotherYearInAYearFileIsReported()
{
    const QString other = dir->filePath(QStringLiteral("other"));
    const QString diary = dir->filePath(QStringLiteral("diary"));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QDir().mkpath(diary));
    QVERIFY(writeDiaryText(other + QStringLiteral("/db2024.txt"),
                           lines({M15, "Kept", "|||| Sunday 2023-01-01", "Astray"})));
    const ImportSource source = openImportSource(other, ImportFormat::Quillory);
    const ImportPlan plan = planImport(DiaryFolder(diary, nullptr), source);
    QCOMPARE(plan.years.size(), size_t(1));
    QCOMPARE(plan.years.front().year, 2024);
    QCOMPARE(plan.count(DayOutcome::New), 1);
    QCOMPARE(plan.problems.size(), 1);
    const QString file = QDir::toNativeSeparators(other + QStringLiteral("/db2024.txt"));
    QCOMPARE(plan.problems.constFirst().file, file);
    QVERIFY2(plan.problems.constFirst().text.contains(QStringLiteral("2023-01-01")),
             qPrintable(plan.problems.constFirst().text));
}

void TestImportYears::yearFileMadeDuringTheImportIsMergedInto_data()
{
    QTest::addColumn<bool>("handedBack");
    QTest::newRow("notes kept until written") << false;
    // A source whose notes stand apart is handed them back once their year
    // is built, and read again for such a year.
    QTest::newRow("notes handed back once built") << true;
}

// A year file still to be made is built ahead, while the year before is
// written. If another program makes that year file in the meantime, its
// words are kept and the import merged into them.
void TestImportYears::yearFileMadeDuringTheImportIsMergedInto()
{
    QFETCH(bool, handedBack);
    const DiaryFolder folder(dir->path(), nullptr);
    const QString madeElsewhere = folder.yearFilePath(2021);
    const QString marker = QStringLiteral("|||| Monday 2021-03-01\r\n");
    ImportSource source;
    source.format = ImportFormat::DailyNotes;
    for (const QDate date : {QDate(2020, 3, 1), QDate(2021, 3, 1)})
        source.located.push_back({date.year(), QStringLiteral("/notes/%1.md").arg(date.toString(Qt::ISODate)),
                                  QString(), date});
    // Handed back on the reading's thread and on the caller's.
    std::atomic<int> handedBackEntries = 0;
    if (handedBack) {
        source.readsApart = true;
        source.handBack = [&](std::vector<ImportEntry> &&entries) {
            handedBackEntries += int(entries.size());
        };
    }
    source.readLocated = [&](const ImportLocator &note, std::vector<ImportEntry> *entries,
                             QList<ImportProblem> *) {
        if (note.year == 2021 && !QFile::exists(madeElsewhere)) {
            QString text = yearFileFixture(2021);
            text.replace(marker, marker + QStringLiteral("Written elsewhere\r\n"));
            writeDiaryText(madeElsewhere, text);
        }
        ImportEntry entry;
        entry.date = note.date;
        entry.text = QStringLiteral("Imported");
        entries->push_back(std::move(entry));
    };
    QString error;
    ImportPlan plan;
    QVERIFY2(writeImport(folder, source, testNow(), &error, &plan), qPrintable(error));
    const QString text = readDiaryText(madeElsewhere);
    QVERIFY2(text.contains(marker + QStringLiteral("Written elsewhere\r\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Imported")), qPrintable(text));
    QCOMPARE(plan.count(DayOutcome::New), 1);
    QCOMPARE(plan.count(DayOutcome::Merged), 1);
    if (handedBack)
        QVERIFY(handedBackEntries >= 1);
}

QTEST_GUILESS_MAIN(TestImportYears)
#include "tst_import_years.moc"
