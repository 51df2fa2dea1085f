// SPDX-License-Identifier: GPL-3.0-or-later
#include "day_template.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "markers.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

// Checks the day template feature at two levels: as a user meets it in a MainWindow, and as plain
// data in DayTemplates. The window tests share one order of steps: create a DiaryFixture, put
// templates in the settings and, where needed, a year file on disk, and only then build the
// window. They judge the result by the shown text, the unsaved marker and what the file holds. The
// last two tests need no window and pin down line collection, weekday lookup, the text form and
// merging.
class TestDayTemplate : public QObject
{
    Q_OBJECT

private slots:
    // QSettings opened by name outlive a test, so the isolation has to come before the first use
    // of settingsStore().
    void initTestCase() { isolateSettings(); }
    void emptyDayShowsTheTemplateUnsaved_data();
    void emptyDayShowsTheTemplateUnsaved();
    void changedTemplateIsSavedAsWords();
    void onlyEmptyDaysInTheDayView();
    void dialogStoresPerWeekdayTemplates();
    void templateLines();
    void templatesKeptAsText_data();
    void templatesKeptAsText();
};

namespace {

// Each call opens a new object on the same store. QSettings objects with the same names in one
// process see each other's changes at once, so callers needn't share one.
QSettings settingsStore()
{
    return QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
}

// A failing QVERIFY returns only from this helper: the test is marked as failed, but its caller
// runs on.
void storeTemplates(const DayTemplates &templates)
{
    QSettings settings = settingsStore();
    QVERIFY(templates.write(&settings));
}

DayTemplates everyDay(const QString &text)
{
    DayTemplates templates;
    templates.everyDay = text;
    return templates;
}

QString shownText(MainWindow &window)
{
    return window.textBox()->diaryText();
}

} // namespace

void TestDayTemplate::emptyDayShowsTheTemplateUnsaved_data()
{
    QTest::addColumn<bool>("todoOverview");
    QTest::newRow("todo overview off") << false;
    QTest::newRow("todo overview on") << true;
}

void TestDayTemplate::emptyDayShowsTheTemplateUnsaved()
{
    QFETCH(bool, todoOverview);
    DiaryFixture diary;
    settingsStore().setValue("undoneTrackerFlag", todoOverview);
    storeTemplates(everyDay("Grateful for:\nToday I:"));
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), yearFileFixture(2024)));
    // Taken after the fixture is written and compared as raw bytes, so even a changed line ending
    // would show.
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    {
        // The inner scope destroys the window before the file is read again, so a write on closing
        // would be caught too.
        MainWindow window(diary.start, diary.clock);
        QCOMPARE(shownText(window), QStringLiteral("Grateful for:\nToday I:"));
        QCOMPARE(unsavedMarkerOf(window), QString());
        // Leaving a day is when changed text gets saved, so an untouched template must survive
        // this step without reaching the file.
        chooseDate(window, QDate(2024, 1, 16));
        QCOMPARE(shownText(window), QStringLiteral("Grateful for:\nToday I:"));
        QCOMPARE(unsavedMarkerOf(window), QString());
        window.close();
    }
    // Never saved, so never flagged undone either.
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
}

void TestDayTemplate::changedTemplateIsSavedAsWords()
{
    DiaryFixture diary;
    storeTemplates(everyDay("Today I:"));
    MainWindow window(diary.start, diary.clock);
    QTextCursor cursor = window.textBox()->textCursor();
    cursor.movePosition(QTextCursor::End);
    // textCursor() returns a copy, so the moved cursor must be set back or the typing wouldn't
    // land after the template.
    window.textBox()->setTextCursor(cursor);
    QTest::keyClicks(window.textBox(), " walked");
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    chooseDate(window, QDate(2024, 1, 16));
    const QString file = readDiaryText(diary.path("db2024.txt"));
    QVERIFY2(file.contains(dateMarker(QDate(2024, 1, 15)) + "\r\nToday I: walked\r\n"), qPrintable(file));
}

void TestDayTemplate::onlyEmptyDaysInTheDayView()
{
    DiaryFixture diary;
    storeTemplates(everyDay("Today I:"));
    // 16 January has a marker but only a space below it, which still counts as empty and gets the
    // template.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({dateMarker(QDate(2024, 1, 15)), "my own words",
                                  dateMarker(QDate(2024, 1, 16)), " "})));
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(shownText(window), QStringLiteral("my own words\n"));
    // Raw view and the jumble show the file as it is.
    findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    QVERIFY(!shownText(window).contains(QStringLiteral("Today I:")));
    // The action toggles, so a second trigger returns to the day view.
    findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    chooseDate(window, QDate(2024, 1, 16));
    QCOMPARE(shownText(window), QStringLiteral("Today I:"));
}

void TestDayTemplate::dialogStoresPerWeekdayTemplates()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(shownText(window).trimmed(), QString());
    ModalAnswerer answerer;
    // The modal dialog holds up trigger() until it closes, so the handler must be in place first.
    // A failing QVERIFY in here leaves only the lambda.
    answerer.handler = [](QWidget *widget) {
        auto *dialog = qobject_cast<DayTemplateDialog *>(widget);
        QVERIFY(dialog);
        dialog->findChild<QCheckBox *>(QStringLiteral("templatePerWeekday"))->setChecked(true);
        auto *weekday = dialog->findChild<QComboBox *>(QStringLiteral("templateWeekday"));
        auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("templateText"));
        weekday->setCurrentIndex(0);
        text->setPlainText(QStringLiteral("Monday plan:"));
        // One text box serves all weekdays, so switching must keep Monday's text before Tuesday's
        // is entered.
        weekday->setCurrentIndex(1);
        text->setPlainText(QStringLiteral("Tuesday plan:"));
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    };
    findAction(window, QStringLiteral("Da&y Template…"))->trigger();
    // 15 January 2024 is a Monday: the new template shows at once.
    QCOMPARE(shownText(window), QStringLiteral("Monday plan:"));
    chooseDate(window, QDate(2024, 1, 16));
    QCOMPARE(shownText(window), QStringLiteral("Tuesday plan:"));
    chooseDate(window, QDate(2024, 1, 17));
    QCOMPARE(shownText(window).trimmed(), QString());

    const DayTemplates stored = DayTemplates::read(settingsStore());
    QVERIFY(stored.perWeekday);
    QCOMPARE(stored.weekdays[0], QStringLiteral("Monday plan:"));
    QCOMPARE(stored.weekdays[1], QStringLiteral("Tuesday plan:"));
    // The year file may be absent; if it exists, no template text may have reached it.
    QVERIFY(!QFile::exists(diary.path("db2024.txt"))
            || !readDiaryText(diary.path("db2024.txt")).contains(QStringLiteral("plan:")));
}

void TestDayTemplate::templateLines()
{
    DayTemplates templates;
    templates.everyDay = QStringLiteral("  Mood:  \n\nMood:\nSlept:");
    // Lines are trimmed, and blank and repeated ones dropped: four lines become two, in their
    // first order.
    QCOMPARE(templates.lines(), QStringList({"Mood:", "Slept:"}));
    templates.perWeekday = true;
    templates.weekdays[2] = QStringLiteral("Wednesday");
    QCOMPARE(templates.lines(), QStringList({"Wednesday"}));
    // weekdays counts from Monday as 0, so Wednesday 17 January reads index 2.
    QCOMPARE(templates.textFor(QDate(2024, 1, 17)), QStringLiteral("Wednesday"));
    // A weekday without a template gives empty text; it doesn't fall back to everyDay, which is
    // still set here.
    QCOMPARE(templates.textFor(QDate(2024, 1, 18)), QString());
}

void TestDayTemplate::templatesKeptAsText_data()
{
    QTest::addColumn<bool>("perWeekday");
    QTest::addColumn<QString>("everyDay");
    QTest::addColumn<QString>("tuesday");
    QTest::addColumn<QString>("text"); // as an encrypted diary keeps them
    // The keys count weekdays from 1, so weekdays[1] is written as dayTemplate2.
    const QString others = QStringLiteral("dayTemplate1=\r\n");
    const QString rest = QStringLiteral("dayTemplate3=\r\ndayTemplate4=\r\ndayTemplate5=\r\n"
                                        "dayTemplate6=\r\ndayTemplate7=\r\n");
    QTest::newRow("none") << false << QString() << QString()
                          << "dayTemplatePerWeekday=false\r\ndayTemplate=\r\n" + others
                    + "dayTemplate2=\r\n" + rest;
    // Line feeds and carriage returns become backslash escapes and a backslash is doubled, so a
    // typed backslash followed by n stays distinct from a line break. Equals signs stay as they
    // are: in dayTemplate2=a=b only the first one ends the key.
    QTest::newRow("lines, backslashes and equals signs")
            << true << QStringLiteral("Mood:\nSlept: \\n = 8\r\nAte:")
            << QStringLiteral("a=b\\")
            << "dayTemplatePerWeekday=true\r\ndayTemplate=Mood:\\nSlept: \\\\n = 8\\r\\nAte:\r\n"
                    + others + "dayTemplate2=a=b\\\\\r\n" + rest;
}

void TestDayTemplate::templatesKeptAsText()
{
    QFETCH(bool, perWeekday);
    QFETCH(QString, everyDay);
    QFETCH(QString, tuesday);
    QFETCH(QString, text);
    DayTemplates templates;
    templates.perWeekday = perWeekday;
    templates.everyDay = everyDay;
    templates.weekdays[1] = tuesday;
    // Writing and reading are each checked against the literal text, as a round trip alone would
    // miss a mistake made the same way in both.
    QCOMPARE(templates.toText(), text);
    const DayTemplates back = DayTemplates::fromText(text);
    QCOMPARE(back.perWeekday, perWeekday);
    QCOMPARE(back.everyDay, everyDay);
    QCOMPARE(back.weekdays[1], tuesday);
    QCOMPARE(back.weekdays[0], QString());

    // Decrypt Diary: the user's template stays, the diary's fills the rest.
    DayTemplates user;
    user.everyDay = QStringLiteral("Mine");
    user.fillFrom(templates);
    QCOMPARE(user.everyDay, QStringLiteral("Mine"));
    QCOMPARE(user.weekdays[1], tuesday);
    // The user's perWeekday stays false even in the row where the diary's is true.
    QVERIFY(!user.perWeekday);
}

QTEST_MAIN(TestDayTemplate)
#include "tst_day_template.moc"
