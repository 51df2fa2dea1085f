// SPDX-License-Identifier: GPL-3.0-or-later
// An export made in pieces, on several threads, and written as they come:
// the pieces join to the export made in one go, are written in order
// whatever order they are made in, and a cancel or a failure at any piece
// leaves no file behind.
#include "diary_export.h"
#include "export_fixture.h"
#include "export_formats.h"
#include "file_io.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Two years and a jumble with what a piece boundary could split wrongly:
// text before the first day, a month the days return to, a date held twice,
// undone days, a line that opens no day, a lone CR line end.
bool writeVariedDiary(const QString &folder)
{
    return writeDiaryText(folder + QStringLiteral("/db2023.txt"),
                          lines({"Before the first day", "", "|||| Monday 2023-01-02",
                                 "Січень, *перший* день — 日本語 😀", "|||| Tuesday 2023-01-03++++",
                                 "undone & <b>", "|||| Wednesday 2023-02-01", "February",
                                 "|||| not a date", "|||| Tuesday 2023-01-03", "the same date again",
                                 "|||| Thursday 2023-02-02", "back in February\rlone CR",
                                 "|||| Friday 2023-03-03++++", ""}))
            && writeDiaryText(folder + QStringLiteral("/db2024.txt"),
                              lines({"|||| Monday 2024-01-01", "# one", "|||| Tuesday 2024-01-02",
                                     "12. two", "|||| Thursday 2024-02-01", "three"}))
            && writeDiaryText(folder + QStringLiteral("/jumble.txt"),
                              lines({"loose", "<i>note</i>"}));
}

ExportRequest wholeRequest(const QString &folder, ExportFormat format)
{
    ExportRequest request;
    request.folder = DiaryFolder(folder, nullptr);
    request.from = QDate(2023, 1, 1);
    request.to = QDate(2024, 12, 31);
    request.includeJumble = true;
    request.includeEmptyDays = true;
    request.format = format;
    return request;
}

QByteArray pieceNamed(int index)
{
    return QByteArray("piece ") + QByteArray::number(index) + '\n';
}

} // namespace

class TestExportPieces : public QObject
{
    Q_OBJECT

    fileio::FaultPlan faults;

private slots:
    void init();
    void cleanup();

    void piecesJoinToTheWhole_data();
    void piecesJoinToTheWhole();
    void piecesMadeOutOfOrderAreWrittenInOrder();
    void cancelAtAnyPieceLeavesNoFile_data();
    void cancelAtAnyPieceLeavesNoFile();
    void failedWriteOfAPieceLeavesNothing();
    void unreadableYearIsNamedWithItsReason();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void TestExportPieces::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    QVERIFY(writeVariedDiary(dir->path()));
    fileio::resetFaults();
}

void TestExportPieces::cleanup()
{
    fileio::resetFaults();
}

void TestExportPieces::piecesJoinToTheWhole_data()
{
    QTest::addColumn<ExportFormat>("format");
    QTest::addColumn<qsizetype>("pieceCharacters");
    const std::pair<const char *, ExportFormat> formats[] = {
        {"markdown", ExportFormat::Markdown}, {"html", ExportFormat::Html},
        {"text", ExportFormat::Text}};
    for (const auto &[name, format] : formats) {
        QTest::addRow("%s, a day a piece", name) << format << qsizetype(1);
        QTest::addRow("%s, a few days a piece", name) << format << qsizetype(60);
        QTest::addRow("%s, a year a piece", name) << format << TextExportPieces::defaultPieceCharacters;
    }
}

// However the days are cut, the pieces joined are the export a single piece
// per year makes: month headings, anchors and sections continue across them.
void TestExportPieces::piecesJoinToTheWhole()
{
    QFETCH(ExportFormat, format);
    QFETCH(qsizetype, pieceCharacters);
    DiaryExtract extract;
    QString error;
    QCOMPARE(readForExport(wholeRequest(dir->path(), format), &extract, &error),
             ExportOutcome::Done);
    const QByteArray whole =
            TextExportPieces(extract, format, std::numeric_limits<qsizetype>::max()).joined();
    QCOMPARE(whole, textFormatExport(extract, format));
    const TextExportPieces pieces(extract, format, pieceCharacters);
    QByteArray joined;
    for (int i = pieces.count() - 1; i >= 0; --i)
        joined.prepend(pieces.piece(i));
    QCOMPARE(joined, whole);
    if (pieceCharacters == 1)
        QVERIFY(pieces.count() >= 9); // every day apart (and the jumble, the page's head)
}

// The first piece is made last: the file still holds the pieces in order.
void TestExportPieces::piecesMadeOutOfOrderAreWrittenInOrder()
{
    constexpr int count = 6;
    QSemaphore othersMade;
    std::mutex orderMutex;
    QList<int> madeOrder;
    const auto make = [&](int index) {
        if (index == 0)
            othersMade.acquire(count - 1);
        {
            const std::lock_guard<std::mutex> lock(orderMutex);
            madeOrder << index;
        }
        if (index != 0)
            othersMade.release();
        return pieceNamed(index);
    };
    const QString target = dir->filePath(QStringLiteral("out.txt"));
    QList<int> writtenReports;
    QString error;
    QCOMPARE(writeExportInPieces(target, count, make, 2, &error,
                                 [&writtenReports](int written) {
                                     writtenReports << written;
                                     return true;
                                 }),
             ExportOutcome::Done);
    QCOMPARE(madeOrder.last(), 0);
    QByteArray expected;
    for (int i = 0; i < count; ++i)
        expected += pieceNamed(i);
    QCOMPARE(readBytes(target), expected);
    QCOMPARE(writtenReports, QList<int>({1, 2, 3, 4, 5, 6}));
}

void TestExportPieces::cancelAtAnyPieceLeavesNoFile_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("new file") << false;
    QTest::newRow("file there before") << true;
}

// A cancel after any piece, the last included, stops the export: no
// scratch file stays and a file that was there keeps what it held.
void TestExportPieces::cancelAtAnyPieceLeavesNoFile()
{
    QFETCH(bool, targetExists);
    const QString target = dir->filePath(QStringLiteral("out.txt"));
    if (targetExists)
        QVERIFY(writeBytes(target, "the old export\n"));
    const QStringList namesBefore = namesIn(dir->path());
    constexpr int count = 5;
    for (int stopAfter = 1; stopAfter <= count; ++stopAfter) {
        int reports = 0;
        QString error;
        QCOMPARE(writeExportInPieces(target, count, pieceNamed, 3, &error,
                                     [&reports, stopAfter](int written) {
                                         ++reports;
                                         return written < stopAfter;
                                     }),
                 ExportOutcome::Cancelled);
        QCOMPARE(reports, stopAfter);
        QCOMPARE(namesIn(dir->path()), namesBefore);
        if (targetExists)
            QCOMPARE(readBytes(target), QByteArray("the old export\n"));
    }
}

// A write that fails at any piece fails the export with the file's name and
// the reason, and leaves the folder as it was.
void TestExportPieces::failedWriteOfAPieceLeavesNothing()
{
    const QString target = dir->filePath(QStringLiteral("out.md"));
    constexpr int count = 4;
    QString error;
    fileio::resetFaults();
    QCOMPARE(writeExportInPieces(target, count, pieceNamed, 2, &error), ExportOutcome::Done);
    const int allSteps = fileio::stepsTaken();
    QVERIFY(QFile::remove(target));
    const QStringList namesBefore = namesIn(dir->path());
    int failures = 0;
    for (int step = 1; step <= allSteps; ++step) {
        fileio::resetFaults();
        fileio::injectFault(step, ENOSPC);
        error.clear();
        const ExportOutcome outcome = writeExportInPieces(target, count, pieceNamed, 2, &error);
        if (outcome == ExportOutcome::Done) {
            QVERIFY(QFile::remove(target));
            continue;
        }
        QCOMPARE(outcome, ExportOutcome::Failed);
        ++failures;
        QVERIFY2(error.contains(QDir::toNativeSeparators(target)), qPrintable(error));
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
        QCOMPARE(namesIn(dir->path()), namesBefore);
    }
    QVERIFY(failures >= count + 2); // the open, every piece's write, the flush
}

// A year that cannot be read stops the export before anything is written,
// with the year file's name and the reason.
void TestExportPieces::unreadableYearIsNamedWithItsReason()
{
    const QString year = dir->filePath(QStringLiteral("db2024.txt"));
    QVERIFY(QFile::remove(year));
    QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("db2024.txt")));
    const QStringList namesBefore = namesIn(dir->path());
    const QString target = dir->filePath(QStringLiteral("out.md"));
    QString error;
    QCOMPARE(exportTextFormat(wholeRequest(dir->path(), ExportFormat::Markdown), target, &error),
             ExportOutcome::Failed);
    QVERIFY2(error.contains(QDir::toNativeSeparators(year)), qPrintable(error));
    QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
    QCOMPARE(namesIn(dir->path()), namesBefore);
}

QTEST_GUILESS_MAIN(TestExportPieces)
#include "tst_export_pieces.moc"
