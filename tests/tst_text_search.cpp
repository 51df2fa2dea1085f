// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_text.h"
#include "diary_state.h"
#include "diary_text.h"
#include "markers.h"
#include "test_files.h"
#include "undone_scan.h"

#include <QTest>

// The year file is searched for markers and copied without cutting it into
// lines first; every shortcut must give what the line-by-line rules give.

namespace {

// The rules as written: a marker line is any line holding "|||| ".
std::vector<QStringView> markerLinesOneByOne(QStringView file)
{
    // The views point into the characters of file, so the string passed in has to outlive the
    // result; asList copies them out for the comparison.
    std::vector<QStringView> found;
    for (QStringView line : splitLines(file)) {
        if (isMarkerLine(line))
            found.push_back(line);
    }
    return found;
}

// Every line ends in CR LF, line by line.
QString withCrLfOneByOne(QStringView text)
{
    QString out;
    for (QStringView line : splitLines(text)) {
        out += withoutTrailingLineEnds(line);
        out += QStringLiteral("\r\n");
    }
    return out;
}

QStringList asList(const std::vector<QStringView> &views)
{
    QStringList list;
    for (QStringView view : views)
        list << view.toString();
    return list;
}
} // namespace

// QtTest calls a slot once for each row of the slot with the same name and _data, so a new case
// needs only a new row. The two data-driven tests set the fast functions against the helpers above
// or QString::indexOf; the last one checks the scan for undone days.
class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsMarkersAsLinesDo_data();
    void findsMarkersAsLinesDo();
    void savedFileEndsEveryLineInCrLf_data();
    void savedFileEndsEveryLineInCrLf();
    void scanFollowsTextAndDates();
};

void TestTextSearch::findsMarkersAsLinesDo_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << M14 + "\r\na\r\n" + M15 + "\r\nb\r\n" + M16 + "\r\n";
    QTest::newRow("bars in the text") << M14 + "\r\na | b || c ||| d |||\r\n" + M15 + "\r\n";
    // The four bars followed by a space begin at index 1 here, not 0, and the line must still be
    // found and returned whole, first bar included.
    QTest::newRow("five bars") << "||||| Monday 2024-01-15\r\n" + M16;
    // The first line holds two openings but is one marker line, so it must be listed once.
    QTest::newRow("two markers on a line") << M14 + " " + M15 + "\r\n" + M15 + "++++\n" + M16;
    QTest::newRow("marker inside a line") << "text " + M15 + " more\rnext\n" + M16;
    QTest::newRow("lone line ends") << M14 + "\n\r" + M15 + "\r\r\n|||| \r";
    QTest::newRow("no line end at the end") << M14 + "\r\nx\r\n" + M15;
    QTest::newRow("no markers") << QStringLiteral("just | text\r\n");
    QTest::newRow("empty") << QString();
}

void TestTextSearch::findsMarkersAsLinesDo()
{
    QFETCH(QString, file);
    QCOMPARE(asList(markerLines(file)), asList(markerLinesOneByOne(file)));
    for (const QString &marker : {M14, M15, M16, dateMarkerOpening})
        QCOMPARE(findMarker(file, marker), file.indexOf(marker));
    // from runs up to file.size() itself, one past the last character, where indexOf finds nothing
    // and gives -1. The empty row still makes one pass, with from at 0.
    for (qsizetype from = 0; from <= file.size(); ++from)
        QCOMPARE(findMarkerOpening(file, from), file.indexOf(dateMarkerOpening, from));
}

void TestTextSearch::savedFileEndsEveryLineInCrLf_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString crlf = QStringLiteral("a\r\nb\r\n");
    QTest::newRow("CR LF throughout") << crlf << crlf;
    QTest::newRow("lone LF") << QStringLiteral("a\nb\r\n") << QStringLiteral("c\nd\n");
    QTest::newRow("lone CR") << QStringLiteral("a\rb\r\n") << QStringLiteral("c\r\rd\r");
    QTest::newRow("CR CR LF") << QStringLiteral("a\r\r\n") << QStringLiteral("\r\r\nz");
    QTest::newRow("LF first") << QStringLiteral("\na\r\n") << QStringLiteral("\n\r");
    QTest::newRow("no line end at the end") << crlf << QStringLiteral("end");
    QTest::newRow("nothing around") << QString() << QString();
}

void TestTextSearch::savedFileEndsEveryLineInCrLf()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QDate jan15(2024, 1, 15);
    const QString file = before + M15 + "\r\nold\r\n" + M16 + "\r\n" + after;
    const QString saved = replaceDayText(file, jan15, notDoneMarker, QStringLiteral("new"));
    // before is normalised on its own because each of its rows is empty or ends in CR LF, so M15
    // starts a line. after may begin with a line end, as in "\n\r", and is therefore normalised
    // together with the M16 line it follows.
    const QString expected = withCrLfOneByOne(before) + M15 + "++++\r\nnew\r\n\r\n"
            + withCrLfOneByOne(M16 + "\r\n" + after);
    QCOMPARE(saved, expected);
}

// Texts of the same length that differ only in which day is flagged, and
// other days and todays, each give their own result.
void TestTextSearch::scanFollowsTextAndDates()
{
    const QDate today(2024, 1, 20);
    const QString flagged14 = M14 + "++++\r\n" + M15 + "\r\n" + M16 + "\r\n";
    const QString flagged16 = M14 + "\r\n" + M15 + "\r\n" + M16 + "++++\r\n";
    // Equal lengths give the test its point: a result reused because only the size matched would
    // show up below as the wrong day.
    QCOMPARE(flagged14.size(), flagged16.size());

    QCOMPARE(scanUndoneDays(flagged14, QDate(2024, 1, 15), today).status.prevDay,
             dayNumber(QDate(2024, 1, 14)));
    QCOMPARE(scanUndoneDays(flagged14, QDate(2024, 1, 15), today).status.prevDay,
             dayNumber(QDate(2024, 1, 14)));
    const UndoneScan other = scanUndoneDays(flagged16, QDate(2024, 1, 15), today);
    QCOMPARE(other.status.prevDay, 0);
    QCOMPARE(other.status.nextDay, dayNumber(QDate(2024, 1, 16)));
    QVERIFY(scanUndoneDays(flagged16, QDate(2024, 1, 16), today).status.selectedDayUndoneInDB);
    // With today on the 10th the flag of the 16th lies ahead and the count is 0; with today on the
    // 20th the same text and shown day give 1.
    QCOMPARE(scanUndoneDays(flagged16, QDate(2024, 1, 16), QDate(2024, 1, 10)).status.prevCount, 0);
    QCOMPARE(scanUndoneDays(flagged16, QDate(2024, 1, 16), today).status.prevCount, 1);
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_text_search.moc"
