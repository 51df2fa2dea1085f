#include "diary_state.h"
#include "main_window.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// How the window fits its texts at the first start: the date field, the
// tool bar's counter and the first-start note. Registered a second time with
// QT_SCALE_FACTOR=2.
class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void dateFieldShowsWholeDate_data();
    void dateFieldShowsWholeDate();
    void counterStaysOutOfTheOverflow();
    void firstStartNoteShowsOnce();

private:
    QFont defaultFont;
};

void TestWindowFit::initTestCase()
{
    isolateSettings();
    defaultFont = QApplication::font();
}

void TestWindowFit::cleanup()
{
    QApplication::setFont(defaultFont);
    QLocale::setDefault(QLocale::c());
}

void TestWindowFit::dateFieldShowsWholeDate_data()
{
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<QString>("locale");

    QTest::newRow("10 pt") << 10 << "C";
    QTest::newRow("20 pt") << 20 << "C";
    QTest::newRow("10 pt, English (US)") << 10 << "en_US";
    QTest::newRow("20 pt, German") << 20 << "de_DE";
}

void TestWindowFit::dateFieldShowsWholeDate()
{
    QFETCH(int, pointSize);
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    QFont font = defaultFont;
    font.setPointSize(pointSize);
    QApplication::setFont(font);

    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDateEdit *field = window.dateSelector();
    QVERIFY(field->width() >= 100);
    auto *edit = field->findChild<QLineEdit *>();
    QVERIFY(edit);
    // A month or weekday name that is wider than the others, in late
    // December and September dates of any weekday.
    for (QDate day = QDate(2024, 12, 22); day <= QDate(2024, 12, 28); day = day.addDays(1)) {
        for (QDate shown : {day, day.addMonths(-3)}) {
            field->setDate(shown);
            const int needed = edit->fontMetrics().horizontalAdvance(edit->text())
                    + edit->textMargins().left() + edit->textMargins().right();
            // QLineEdit keeps two pixels of its own on each side.
            QVERIFY2(needed + 4 <= edit->width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                        .arg(edit->text())
                                        .arg(needed + 4)
                                        .arg(edit->width())));
        }
    }
}

void TestWindowFit::counterStaysOutOfTheOverflow()
{
    DiaryFixture diary;
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The default size, or more where the fonts need it.
    QVERIFY(window.width() >= 400);
    auto *toolbar = window.findChild<QToolBar *>(QStringLiteral("toolbar"));
    auto *counter = window.findChild<QLabel *>(QStringLiteral("todoCounter"));
    auto *overflow = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(counter->isVisible());

    typeInto(window, QStringLiteral("x"));
    QCOMPARE(unsavedMarkerOf(window), unsavedMarker);
    QApplication::processEvents();
    QVERIFY2(counter->isVisible(), "the counter moved into the overflow menu");
    QVERIFY(!overflow || !overflow->isVisible());
    QVERIFY(toolbar->rect().contains(counter->geometry()));
}

void TestWindowFit::firstStartNoteShowsOnce()
{
    DiaryFixture diary;
    {
        MainWindow window(diary.start, diary.clock);
        auto *note = window.findChild<QWidget *>(QStringLiteral("firstStartNote"));
        QVERIFY(note);
        const QString text = note->findChild<QLabel *>(QStringLiteral("firstStartText"))->text();
        QVERIFY2(text.contains(QDir::toNativeSeparators(QDir::currentPath())), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\"DB Folder selection\"")), qPrintable(text));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(note->isVisible());
        note->findChild<QPushButton *>(QStringLiteral("firstStartClose"))->click();
        QVERIFY(!note->isVisible());
        window.close();
    }
    QVERIFY(!QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).allKeys().isEmpty());
    MainWindow again(startingDiaryState(diary.clock.today()), diary.clock);
    QVERIFY(!again.findChild<QWidget *>(QStringLiteral("firstStartNote")));
}

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
