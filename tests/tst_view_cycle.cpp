// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "edit_state.h"
#include "enhanced_text_edit.h"
#include "test_files.h"
#include "view_cycle.h"
#include "window_test_support.h"
#include "year_text_cache.h"

#include <QDateEdit>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

// The view cycle without a window: a request that changes the view, the day,
// the font and the folder at once, and whose load fails, commits none of
// them, whatever the window would have shown around it.

namespace {

const QByteArray undecodable = "caf\xE9\r\n";

} // namespace

class TestViewCycle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failedLoadCommitsNothing_data();
    void failedLoadCommitsNothing();
};

void TestViewCycle::initTestCase()
{
    isolateSettings();
}

void TestViewCycle::failedLoadCommitsNothing_data()
{
    QTest::addColumn<QString>("file"); // the file the load fails on
    QTest::addColumn<bool>("jumble");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("typed");
    const QDate shown(2024, 1, 15);
    const QDate later(2025, 3, 3);
    QTest::newRow("a day of another year") << "db2025.txt" << false << false << later << ""
                                           << true;
    QTest::newRow("raw view of another year") << "db2025.txt" << false << true << later << ""
                                              << true;
    QTest::newRow("the jumble") << "jumble.txt" << true << false << later << "" << true;
    // Typed words would be saved into the new folder's file first, and fail
    // there: nothing is typed, so it is the load that fails.
    QTest::newRow("another folder") << "notes/db2024.txt" << false << false << shown << "notes"
                                    << false;
}

void TestViewCycle::failedLoadCommitsNothing()
{
    QFETCH(QString, file);
    QFETCH(bool, jumble);
    QFETCH(bool, raw);
    QFETCH(QDate, date);
    QFETCH(QString, folder);
    QFETCH(bool, typed);
    DiaryFixture diary;
    QVERIFY(QDir().mkpath(diary.path("notes")));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    QVERIFY(writeBytes(diary.path(file), undecodable));
    DiaryState state = diary.start;
    EditState edit;
    QEnhancedTextEdit textBox;
    QDateEdit dateSel(state.prevDate);
    ViewCycle cycle(&state, &edit, &textBox, &dateSel, std::make_shared<YearTextCache>(),
                    diary.clock);
    QSignalSpy failed(&cycle, &ViewCycle::failed);
    QSignalSpy saved(&cycle, &ViewCycle::saved);
    QSignalSpy scanNeeded(&cycle, &ViewCycle::scanNeeded);
    QVERIFY(cycle.switchView(cycle.currentRequest()));
    QCOMPARE(textBox.diaryText(), QStringLiteral("old\n"));
    if (typed) {
        QTextCursor cursor(textBox.document());
        cursor.insertText(QStringLiteral("saved "));
        QVERIFY(cycle.shownTextChanged());
    }
    const DiaryState before = state;
    const int fontBefore = textBox.font().pointSize();
    scanNeeded.clear();

    ViewRequest request = cycle.currentRequest();
    request.showJumbleFlag = jumble;
    request.showRawDBFlag = raw;
    request.date = date;
    request.dbFolder = folder.isEmpty() ? state.dbFolder : diary.path(folder);
    request.fontPointSize += 3;
    dateSel.setDate(date);
    QVERIFY(!cycle.switchView(request));

    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().first().toString().contains(file), qPrintable(failed.first().first().toString()));
    QCOMPARE(readBytes(diary.path(file)), undecodable);
    // The shown day was saved before the load, and is still what is shown.
    const QString shownText = typed ? QStringLiteral("saved old") : QStringLiteral("old");
    QCOMPARE(saved.size(), typed ? 1 : 0);
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             typed ? lines({M15, "saved old", "", M16}) : lines({M15, "old", M16}));
    QCOMPARE(textBox.diaryText(), shownText + "\n");
    QVERIFY(!cycle.shownTextChanged());
    QCOMPARE(textBox.font().pointSize(), fontBefore);
    QCOMPARE(dateSel.date(), before.prevDate);
    QCOMPARE(state.prevDate, before.prevDate);
    QCOMPARE(state.dbFolder, before.dbFolder);
    QCOMPARE(state.fontPointSize, before.fontPointSize);
    QCOMPARE(state.showJumbleFlag, before.showJumbleFlag);
    QCOMPARE(state.showRawDBFlag, before.showRawDBFlag);
    // The todo status is read again for the day still shown.
    QCOMPARE(scanNeeded.size(), 1);
    QCOMPARE(scanNeeded.first().first().toDate(), before.prevDate);
    // The next save compares the file with what it holds now, not with the
    // file that failed to load.
    const std::optional<LoadedView> now = cycle.loadView(cycle.currentRequest());
    QVERIFY(now);
    QCOMPARE(edit.textInFile, now->textInFile);
}

QTEST_MAIN(TestViewCycle)
#include "tst_view_cycle.moc"
