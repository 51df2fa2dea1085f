// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

// How the window fits its texts at the first start: the date field, the
// tool bar's counter and the first-start note. Registered a second time with
// QT_SCALE_FACTOR=2 on a screen of the same size in device-independent
// pixels, and the fit of a stored geometry a third time at
// QT_SCALE_FACTOR=3, on a screen smaller than the window would like.
class TestWindowFit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void dateFieldShowsWholeDate_data();
    void dateFieldShowsWholeDate();
    void dateFieldShowsWeekdayAndYear_data();
    void dateFieldShowsWeekdayAndYear();
    void counterStaysOutOfTheOverflow();
    void firstStartNoteShowsOnce();
    void storedGeometryFitsTheScreen_data();
    void storedGeometryFitsTheScreen();
    void storedGeometryIsKept_data();
    void storedGeometryIsKept();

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

void TestWindowFit::dateFieldShowsWeekdayAndYear_data()
{
    QTest::addColumn<QString>("locale");
    for (const char *locale : {"en_US", "en_GB", "de_DE", "da_DK", "ja_JP"})
        QTest::newRow(locale) << QString::fromLatin1(locale);
}

// The field says which weekday and which year it shows, whatever the
// locale, and every day of a year fits it, its text clear of the border.
void TestWindowFit::dateFieldShowsWeekdayAndYear()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDateEdit *field = window.dateSelector();
    auto *edit = field->findChild<QLineEdit *>();
    QVERIFY(edit);

    const QDate monday(2026, 12, 14);
    field->setDate(monday);
    const QString shown = edit->text();
    QVERIFY2(shown.contains(QStringLiteral("2026")), qPrintable(shown));
    QVERIFY2(shown.contains(QLocale(locale).dayName(Qt::Monday, QLocale::ShortFormat)),
             qPrintable(shown));

    QString widest;
    for (QDate day(2026, 1, 1); day.year() == 2026; day = day.addDays(1)) {
        field->setDate(day);
        if (edit->fontMetrics().horizontalAdvance(edit->text())
            > edit->fontMetrics().horizontalAdvance(widest))
            widest = edit->text();
    }
    // QLineEdit keeps two pixels of its own on each side.
    const int needed = edit->fontMetrics().horizontalAdvance(widest) + edit->textMargins().left()
            + edit->textMargins().right() + 4;
    QVERIFY2(needed <= edit->width(), qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                                         .arg(widest)
                                                         .arg(needed)
                                                         .arg(edit->width())));

    // The diary's text keeps clear of its box's left border, and the date
    // stands as far from its field's.
    QEnhancedTextEdit *text = window.textBox();
    QTextCursor start(text->document());
    const int textIndent =
            text->viewport()->mapTo(text, QPoint(text->cursorRect(start).left(), 0)).x();
    QVERIFY2(textIndent >= 6, qPrintable(QStringLiteral("text at %1 px").arg(textIndent)));
    const int dateIndent = edit->mapTo(field, QPoint(0, 0)).x() + edit->textMargins().left() + 2;
    QVERIFY2(dateIndent >= textIndent,
             qPrintable(QStringLiteral("date at %1 px, text at %2 px").arg(dateIndent).arg(textIndent)));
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

void TestWindowFit::storedGeometryFitsTheScreen_data()
{
    // Sizes and places relative to the available screen, in device-independent
    // pixels: the same rows hold at every scale factor.
    QTest::addColumn<QSize>("extraSize");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("larger than the screen, near its corner") << QSize(300, 200) << QPoint(60, 70);
    QTest::newRow("larger than the screen, at its corner") << QSize(1, 1) << QPoint(0, 0);
    QTest::newRow("wider than the screen") << QSize(500, -100) << QPoint(10, 10);
    QTest::newRow("taller than the screen, far right")
            << QSize(-300, 100) << QPoint(250, 0);
}

// A geometry stored on a bigger screen, or at another scale factor, is
// fitted to the available screen: the whole window is on it.
void TestWindowFit::storedGeometryFitsTheScreen()
{
    QFETCH(QSize, extraSize);
    QFETCH(QPoint, offset);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    DiaryFixture diary;
    QSettings stored(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    stored.setValue(QStringLiteral("size"), room.size() + extraSize);
    stored.setValue(QStringLiteral("pos"), room.topLeft() + offset);
    stored.sync();

    // The todo overview's buttons make the widest tool bar.
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect frame = window.frameGeometry();
    QVERIFY2(room.contains(frame),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on screen %5,%6 %7x%8")
                                .arg(frame.x()).arg(frame.y()).arg(frame.width())
                                .arg(frame.height()).arg(room.x()).arg(room.y())
                                .arg(room.width()).arg(room.height())));
    // Fitted, not shrunk below the default size where there is room for it.
    const QSize storedSize = room.size() + extraSize;
    QVERIFY(frame.width() >= std::min({400, room.width(), storedSize.width()}));
    QVERIFY(frame.height() >= std::min({200, room.height(), storedSize.height()}));
}

void TestWindowFit::storedGeometryIsKept_data()
{
    QTest::addColumn<bool>("todoOverview");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("offset"); // from the available screen's corner
    QTest::addColumn<QPoint>("shownAt"); // where the frame's corner goes
    QTest::newRow("narrower than the tool bar")
            << false << QSize(300, 250) << QPoint(40, 30) << QPoint(40, 30);
    QTest::newRow("narrower than the todo buttons")
            << true << QSize(300, 250) << QPoint(40, 30) << QPoint(40, 30);
    QTest::newRow("at the screen's corner")
            << true << QSize(700, 400) << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("away from the corner")
            << false << QSize(500, 300) << QPoint(100, 120) << QPoint(100, 120);
    QTest::newRow("a pixel off the screen's edge")
            << true << QSize(700, 400) << QPoint(-1, 0) << QPoint(0, 0);
}

// A stored geometry that fits the screen comes back as it was stored, the
// frame where it stood and the window as wide as it was: the tool bar
// gives up room (its overflow menu takes the rest) rather than the window
// growing. A session at another scale factor or font can have stored it.
void TestWindowFit::storedGeometryIsKept()
{
    QFETCH(bool, todoOverview);
    QFETCH(QSize, size);
    QFETCH(QPoint, offset);
    QFETCH(QPoint, shownAt);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    DiaryFixture diary;
    const QPoint position = room.topLeft() + offset;
    const QPoint framePosition = room.topLeft() + shownAt;
    {
        QSettings stored(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
        stored.setValue(QStringLiteral("size"), size);
        stored.setValue(QStringLiteral("pos"), position);
        stored.setValue(QStringLiteral("undoneTrackerFlag"), todoOverview);
    }
    {
        MainWindow window(startingDiaryState(diary.clock.today()), diary.clock);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), size);
        QCOMPARE(window.frameGeometry().topLeft(), framePosition);
        QCOMPARE(window.pos(), framePosition);
        // What the tool bar has no room for is in its overflow menu.
        auto *toolbar = window.findChild<QToolBar *>(QStringLiteral("toolbar"));
        QVERIFY(toolbar->mapTo(&window, QPoint(toolbar->width(), 0)).x() <= window.width());
        if (todoOverview && size.width() < 400) {
            auto *overflow = toolbar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
            QVERIFY(overflow && overflow->isVisible());
        }
        QVERIFY(window.close());
    }
    QSettings stored(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    QCOMPARE(stored.value(QStringLiteral("size")).toSize(), size);
    QCOMPARE(stored.value(QStringLiteral("pos")).toPoint(), framePosition);
}

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
