// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "markers.h"
#include "month_bars.h"
#include "readable_colours.h"
#include "statistics_view.h"
#include "test_files.h"
#include "window_test_support.h"
#include "year_heatmap.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

// Drives the main window and its statistics view against small diaries on disk and compares what
// the view shows with figures worked out by hand. The tests write their year files before the
// MainWindow is built, open the view through the menu, and then find labels, heatmap and month
// bars by object name. Counting can go on while the view is already on screen, so a test waits for
// it to finish, after a change of year or a save too, before it compares figures.
class TestStatisticsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    void showsTheFiguresOfTheShownYear();
    void previousAndNextYear();
    void choosingADayShowsItAfterSaving_data();
    void choosingADayShowsItAfterSaving();
    void daysAreShadedByWordsAndUndoneDaysOutlined();
};

namespace {

// Words by hand: 2023: 4 Jul 2 (undone), 31 Dec 3. 2024: 1 Jan 3, 14 Jan 2
// (undone); today, 15 Jan, empty.
void writeDiary(const DiaryFixture &diary)
{
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           lines({dateMarker(QDate(2023, 7, 4)) + notDoneMarker, "independence day",
                                  dateMarker(QDate(2023, 12, 31)), "one, two, three"})));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({dateMarker(QDate(2024, 1, 1)), "Happy new year!",
                                  dateMarker(QDate(2024, 1, 14)) + notDoneMarker, "Sunday walk",
                                  dateMarker(QDate(2024, 1, 15)), ""})));
}

// Opens the view as a user would, by its menu entry, and hands it back once it is on screen and
// has stopped counting, so callers can read figures at once. Null stands for a missing entry, a
// missing view or a timeout.
StatisticsView *openStatistics(MainWindow &window)
{
    QAction *entry = findAction(window, QStringLiteral("Stat&istics…"));
    if (!entry)
        return nullptr;
    entry->trigger();
    auto *view = window.findChild<StatisticsView *>(QStringLiteral("statisticsView"));
    if (!view || !QTest::qWaitForWindowExposed(view)
        || !QTest::qWaitFor([view] { return !view->isCounting(); }))
        return nullptr;
    return view;
}

// Runs the event loop until the view stops counting; false means that the wait timed out.
bool counted(StatisticsView *view)
{
    return QTest::qWaitFor([view] { return !view->isCounting(); });
}

QString figure(const StatisticsView *view, const char *name)
{
    const auto *label = view->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

QStringList figuresOf(const StatisticsView *view)
{
    QStringList shown;
    for (const char *name : {"statisticsYear", "wordsInYear", "daysInYear", "averageInYear",
                             "wordsInAllYears", "daysInAllYears", "averageInAllYears",
                             "currentStreak", "longestStreak"})
        shown << figure(view, name);
    return shown;
}

YearHeatmap *heatmapOf(const StatisticsView *view)
{
    return view->findChild<YearHeatmap *>(QStringLiteral("yearHeatmap"));
}

} // namespace

void TestStatisticsWindow::showsTheFiguresOfTheShownYear()
{
    DiaryFixture diary;
    writeDiary(diary);
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StatisticsView *view = openStatistics(window);
    QVERIFY(view);
    QVERIFY(!view->isModal());
    // 2024 has 3 + 2 words on 2 days, average 2.5; with 2023's 2 + 3 words that makes 10 on 4
    // days. Today is still empty and does not break the current streak, which is 14 January alone.
    // The longest streak runs over the turn of the year, 31 December to 1 January.
    QCOMPARE(figuresOf(view), QStringList({"2024", "5", "2", "2.5", "10", "4", "2.5", "1 day",
                                           "2 days"}));
    QVERIFY(view->findChild<QLabel *>(QStringLiteral("statisticsNote"))->isHidden());
    YearHeatmap *heatmap = heatmapOf(view);
    QCOMPARE(heatmap->year(), 2024);
    const auto *bars = view->findChild<MonthBars *>(QStringLiteral("monthBars"));
    QVERIFY(!bars->barRect(1).isEmpty());
    QVERIFY(bars->barRect(2).isEmpty());
    QCOMPARE(bars->describe(1), QStringLiteral("%1: 5 words").arg(QLocale().standaloneMonthName(1)));

    // A tool tip names the day and its words.
    const QDate day(2024, 1, 14);
    const QPoint centre = heatmap->cellRect(day).center();
    QHelpEvent help(QEvent::ToolTip, centre, heatmap->mapToGlobal(centre));
    QApplication::sendEvent(heatmap, &help);
    const QString expected = QStringLiteral("%1\n2 words\nUndone")
                                     .arg(QLocale().toString(day, QLocale::LongFormat));
    QCOMPARE(heatmap->describe(day), expected);
    QVERIFY(QTest::qWaitFor([&] { return QToolTip::isVisible(); }));
    QCOMPARE(QToolTip::text(), expected);
    QToolTip::hideText();

    // An unreadable year file is named; the others still count.
    QVERIFY(QFile::link(diary.path("gone"), diary.path("db2022.txt")));
    // Opening the view again makes it count afresh. The same object comes back, now with
    // db2022.txt among the year files: a link to a file that does not exist, so it cannot be
    // opened.
    view->close();
    QVERIFY(openStatistics(window) == view);
    QVERIFY(view->findChild<QLabel *>(QStringLiteral("statisticsNote"))->isVisible());
    QVERIFY(figure(view, "statisticsNote").contains(QStringLiteral("db2022.txt")));
    QCOMPARE(figure(view, "wordsInAllYears"), QStringLiteral("10"));
}

void TestStatisticsWindow::previousAndNextYear()
{
    DiaryFixture diary;
    writeDiary(diary);
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StatisticsView *view = openStatistics(window);
    QVERIFY(view);
    auto *previous = view->findChild<QPushButton *>(QStringLiteral("previousYear"));
    auto *next = view->findChild<QPushButton *>(QStringLiteral("nextYear"));

    QTest::mouseClick(previous, Qt::LeftButton);
    QVERIFY(counted(view));
    QCOMPARE(view->shownYear(), 2023);
    QCOMPARE(heatmapOf(view)->year(), 2023);
    QCOMPARE(figuresOf(view), QStringList({"2023", "5", "2", "2.5", "10", "4", "2.5", "1 day",
                                           "2 days"}));
    // A day of the year shown is shown in the window.
    YearHeatmap *heatmap = heatmapOf(view);
    QTest::mouseClick(heatmap, Qt::LeftButton, {}, heatmap->cellRect(QDate(2023, 7, 4)).center());
    // Despite its name, prevDate holds the day now shown: right after the click it is the clicked
    // day.
    QCOMPARE(window.state().prevDate, QDate(2023, 7, 4));
    QVERIFY(window.textBox()->toPlainText().startsWith(QStringLiteral("independence day")));

    // Two clicks without waiting in between lead from 2023 to 2025, past the clock's year. The
    // diary has nothing for 2025, so words and days are 0 and the average reads 0.0, while totals
    // and streaks stay as they were.
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    QVERIFY(counted(view));
    QCOMPARE(view->shownYear(), 2025);
    QCOMPARE(heatmap->year(), 2025);
    QCOMPARE(figuresOf(view), QStringList({"2025", "0", "0", "0.0", "10", "4", "2.5", "1 day",
                                           "2 days"}));
}

void TestStatisticsWindow::choosingADayShowsItAfterSaving_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("arrow keys and Enter") << true;
}

void TestStatisticsWindow::choosingADayShowsItAfterSaving()
{
    QFETCH(bool, byKey);
    DiaryFixture diary;
    writeDiary(diary);
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    StatisticsView *view = openStatistics(window);
    QVERIFY(view);
    window.activateWindow();
    window.textBox()->setFocus();
    // Left unsaved on purpose, so that choosing a day has something to save. These 4 words turn up
    // in the figures at the end.
    typeInto(window, QStringLiteral("four more words here"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));

    YearHeatmap *heatmap = heatmapOf(view);
    if (byKey) {
        heatmap->setFocus();
        // The keys start on the shown day.
        QCOMPARE(heatmap->currentDate(), QDate(2024, 1, 15));
        QTest::keyClick(heatmap, Qt::Key_Down);  // a day on
        QTest::keyClick(heatmap, Qt::Key_Right); // a week on
        QCOMPARE(heatmap->currentDate(), QDate(2024, 1, 23));
        // From 23 January, Up gives the 22nd, and three weeks back are the 15th, the 8th and the
        // 1st. The fourth would be 25 December 2023, outside the shown year, and has to leave the
        // date on the 1st.
        QTest::keyClick(heatmap, Qt::Key_Up);
        for (int weeks = 0; weeks < 4; ++weeks)
            QTest::keyClick(heatmap, Qt::Key_Left); // no further than the year
        QCOMPARE(heatmap->currentDate(), QDate(2024, 1, 1));
        // The arrow keys move the heatmap's own date; the window stays on today until Return
        // chooses the day.
        QCOMPARE(window.state().prevDate, QDate(2024, 1, 15));
        QTest::keyClick(heatmap, Qt::Key_Return);
    } else {
        // Beside the squares nothing is chosen.
        const QRect first = heatmap->cellRect(QDate(2024, 1, 1));
        QTest::mouseClick(heatmap, Qt::LeftButton, {}, first.topLeft() - QPoint(3, 0));
        QCOMPARE(window.state().prevDate, QDate(2024, 1, 15));
        QTest::mouseClick(heatmap, Qt::LeftButton, {}, first.topLeft() + QPoint(1, 1));
    }
    QCOMPARE(window.state().prevDate, QDate(2024, 1, 1));
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 1));
    QVERIFY(window.textBox()->toPlainText().startsWith(QStringLiteral("Happy new year!")));
    QCOMPARE(unsavedMarkerOf(window), QString());
    QVERIFY(readDiaryText(diary.path("db2024.txt")).contains(QStringLiteral("four more words here")));
    // The save is counted: today is written now, and the streak ends today.
    QVERIFY(QTest::qWaitFor([view] { return figure(view, "wordsInYear") == QStringLiteral("9"); }));
    // Waiting for the 9 comes first: right after the save the new count may not have begun, and
    // this check alone could pass too early.
    QVERIFY(counted(view));
    // 5 + 4 words on 3 days average 3.0; overall 14 words on 5 days make 2.8. Today now joins 14
    // January, so the current streak is 2 days.
    QCOMPARE(figuresOf(view), QStringList({"2024", "9", "3", "3.0", "14", "5", "2.8", "2 days",
                                           "2 days"}));
}

void TestStatisticsWindow::daysAreShadedByWordsAndUndoneDaysOutlined()
{
    DiaryFixture diary;
    // Days of 1, 2 and 6 words give three steps of shading, 4 March is undone without words, and 5
    // March is not in the file and serves as the plain cell to compare with.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({dateMarker(QDate(2024, 3, 1)), "one",
                                  dateMarker(QDate(2024, 3, 2)), "one two",
                                  dateMarker(QDate(2024, 3, 3)), "one two three four five six",
                                  dateMarker(QDate(2024, 3, 4)) + notDoneMarker, ""})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Two passes, first with the palette as it comes and then with a dark one, since shades and
    // outline have to follow the palette's colours.
    for (const bool dark : {false, true}) {
        StatisticsView *view = openStatistics(window);
        QVERIFY(view);
        YearHeatmap *heatmap = heatmapOf(view);
        QPalette colours = heatmap->palette();
        if (dark) {
            colours.setColor(QPalette::Base, QColor(30, 30, 30));
            colours.setColor(QPalette::WindowText, QColor(230, 230, 230));
            colours.setColor(QPalette::Highlight, QColor(60, 140, 230));
        }
        heatmap->setPalette(colours);
        // Grabbed after the palette is set, so the image has the new colours. On a high-density
        // screen it has more pixels than the widget has units: at a ratio of 2 the widget point
        // (10, 7) is pixel (20, 14), which colourAt works out.
        const QImage painted = heatmap->grab().toImage();
        const qreal scale = painted.devicePixelRatio();
        const auto colourAt = [&](QPoint point) {
            return painted.pixelColor((QPointF(point) * scale).toPoint());
        };
        const auto centreOf = [&](int day) {
            return colourAt(heatmap->cellRect(QDate(2024, 3, day)).center());
        };
        const QColor base = colours.color(QPalette::Base);
        const QColor highlight = colours.color(QPalette::Highlight);
        const auto distance = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
                    + std::abs(a.blue() - b.blue());
        };
        // More words, nearer the highlight; the most of all, the highlight.
        QCOMPARE(centreOf(3).rgb(), highlight.rgb());
        QVERIFY(distance(centreOf(2), highlight) < distance(centreOf(1), highlight));
        QVERIFY(distance(centreOf(1), highlight) < distance(centreOf(5), highlight));
        QVERIFY(distance(centreOf(5), base) < distance(centreOf(1), base));
        // An undone day without words is outlined, its middle left as it is.
        const QRect undone = heatmap->cellRect(QDate(2024, 3, 4));
        // One pixel in from the corner lies on the outline. Its expected colour is the accent as
        // readableOn gives it for this base, so the check holds for both palettes.
        QCOMPARE(colourAt(undone.topLeft() + QPoint(1, 1)).rgb(), readableOn(flaggedDayAccent, base).rgb());
        QCOMPARE(centreOf(4).rgb(), centreOf(5).rgb());
        view->close();
    }
}

QTEST_MAIN(TestStatisticsWindow)
#include "tst_statistics_window.moc"
