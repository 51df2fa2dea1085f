#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "markers.h"
#include "on_this_day_panel.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTest>

class TestLookBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { isolateSettings(); }
    void onThisDayFollowsTheShownDay();
    void choosingARowShowsThatDayAfterSaving_data();
    void choosingARowShowsThatDayAfterSaving();
    void panelIsRememberedAndReadsOnlyWhenShown();
};

namespace {

QString yearWith(const QList<QPair<QDate, QString>> &days)
{
    QStringList all;
    for (const auto &day : days)
        all << dateMarker(day.first) << day.second;
    return lines(all);
}

OnThisDayPanel *panelOf(const MainWindow &window)
{
    return window.findChild<OnThisDayPanel *>(QStringLiteral("onThisDayPanel"));
}

QListWidget *listOf(const MainWindow &window)
{
    return window.findChild<QListWidget *>(QStringLiteral("onThisDayList"));
}

QStringList rowsOf(const MainWindow &window)
{
    QStringList rows;
    const QListWidget *list = listOf(window);
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

bool listed(const MainWindow &window)
{
    return QTest::qWaitFor([&] { return !panelOf(window)->isReading(); });
}

void writeEarlierYears(const DiaryFixture &diary)
{
    QVERIFY(writeDiaryText(diary.path("db2022.txt"),
                           yearWith({{QDate(2022, 1, 15), "Snow on the kiwi"},
                                     {QDate(2022, 1, 16), "A walk"}})));
    QVERIFY(writeDiaryText(diary.path("db2023.txt"),
                           yearWith({{QDate(2023, 1, 15), "Lake frozen"},
                                     {QDate(2023, 1, 16), ""}})));
}

} // namespace

void TestLookBack::onThisDayFollowsTheShownDay()
{
    DiaryFixture diary;
    writeEarlierYears(diary);
    MainWindow window(diary.start, diary.clock);
    QAction *toggle = findAction(window, QStringLiteral("On &This Day"));
    QVERIFY(toggle);
    QVERIFY(!toggle->isChecked());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    toggle->trigger();
    QVERIFY(panelOf(window)->isVisible());
    QVERIFY(listed(window));
    QCOMPARE(rowsOf(window), QStringList({"2023, Sunday: Lake frozen", "2022, Saturday: Snow on the kiwi"}));

    chooseDate(window, QDate(2024, 1, 16));
    QVERIFY(listed(window));
    QCOMPARE(rowsOf(window), QStringList({"2022, Sunday: A walk"}));
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("onThisDayNote"))->isHidden());

    chooseDate(window, QDate(2024, 1, 17));
    QVERIFY(listed(window));
    QCOMPARE(rowsOf(window), QStringList());
    QCOMPARE(window.findChild<QLabel *>(QStringLiteral("onThisDayNote"))->text(),
             QStringLiteral("No earlier year has words on 17 January."));
}

void TestLookBack::choosingARowShowsThatDayAfterSaving_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void TestLookBack::choosingARowShowsThatDayAfterSaving()
{
    QFETCH(bool, byKey);
    DiaryFixture diary;
    writeEarlierYears(diary);
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).setValue("onThisDayVisible", true);
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(panelOf(window)->isVisible());
    QVERIFY(listed(window));
    typeInto(window, QStringLiteral("today's words"));
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));

    QListWidget *list = listOf(window);
    QCOMPARE(list->count(), 2);
    if (byKey) {
        list->setFocus();
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        const QRect row = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    }
    QCOMPARE(window.state().prevDate, QDate(2022, 1, 15));
    QCOMPARE(window.findChild<QDateEdit *>(QStringLiteral("dateSel"))->date(), QDate(2022, 1, 15));
    QVERIFY(window.textBox()->toPlainText().startsWith(QStringLiteral("Snow on the kiwi")));
    QCOMPARE(unsavedMarkerOf(window), QString());
    QVERIFY(readDiaryText(diary.path("db2024.txt")).contains(QStringLiteral("today's words")));
}

void TestLookBack::panelIsRememberedAndReadsOnlyWhenShown()
{
    DiaryFixture diary;
    writeEarlierYears(diary);
    {
        MainWindow window(diary.start, diary.clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Hidden, it reads nothing.
        QVERIFY(!panelOf(window)->isReading());
        QCOMPARE(listOf(window)->count(), 0);
        findAction(window, QStringLiteral("On &This Day"))->trigger();
        QVERIFY(listed(window));
        QCOMPARE(listOf(window)->count(), 2);
        window.close();
    }
    QCOMPARE(QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).value("onThisDayVisible").toString(), QStringLiteral("true"));
    MainWindow again(diary.start, diary.clock);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY(panelOf(again)->isVisible());
    QVERIFY(findAction(again, QStringLiteral("On &This Day"))->isChecked());
    QVERIFY(listed(again));
    QCOMPARE(listOf(again)->count(), 2);
}

QTEST_MAIN(TestLookBack)
#include "tst_look_back.moc"
