// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar_dialog.h"
#include "diary_folder.h"
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "focus_ring_style.h"
#include "main_window.h"
#include "readable_colours.h"
#include "search_results.h"
#include "year_heatmap.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <QTextCharFormat>

// Every colour the window sets itself reads on a light and on a dark
// palette: text and its background differ by WCAG's contrast ratio for
// normal text (4.5:1).

namespace {

QPalette lightPalette()
{
    // The one-colour constructor derives the other roles from this button colour. The calls below
    // then pin the roles the tests measure, and setColor() without a group sets them for active,
    // inactive and disabled widgets alike.
    QPalette palette(QColor(239, 239, 239));
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QPalette darkPalette()
{
    // Window (53) is lighter than Base (35) here, so a colour that reads on one still has to be
    // measured on the other.
    QPalette palette(QColor(53, 53, 53));
    palette.setColor(QPalette::Window, QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(35, 35, 35));
    palette.setColor(QPalette::AlternateBase, QColor(53, 53, 53));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(53, 53, 53));
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// The text colour a format gives, the widget's own where it sets none.
QColor textOf(const QTextCharFormat &format, const QWidget *widget)
{
    // A format without a foreground returns a default brush, whose colour is black. Taking it
    // would measure black text on a dark palette, where the widget paints with its own Text
    // colour.
    return format.foreground().style() == Qt::NoBrush ? widget->palette().color(QPalette::Text)
                                                      : format.foreground().color();
}

QString describe(const QString &what, const QColor &text, const QColor &background)
{
    // Three strings go in at once, which leaves %4 as the lowest marker for the ratio, as in
    // "level 1: #000000 on #ffffff has contrast 21.00".
    return QStringLiteral("%1: %2 on %3 has contrast %4")
            .arg(what, text.name(), background.name())
            .arg(contrastRatio(text, background), 0, 'f', 2);
}

bool reads(const QColor &text, const QColor &background)
{
    return contrastRatio(text, background) >= readableContrast;
}

// A label's text colour as its style sheet sets it.
QColor labelText(QLabel *label)
{
    // A style sheet's colours reach the label's palette when it is polished, which otherwise waits
    // until it is first shown. Without this call a hidden label could still report the inherited
    // colour.
    label->ensurePolished();
    return label->palette().color(label->foregroundRole());
}

} // namespace

// Qt Test runs initTestCase() once, then each test for every row of its _data() slot, with
// cleanup() after each row. The application's palette is the state the rows share, so a test that
// replaces it relies on cleanup() to put it back.
class TestColours : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void contrastFollowsTheFormula_data();
    void contrastFollowsTheFormula();
    void highlightsRead_data();
    void highlightsRead();
    void heatmapShadesGrowFromTheBase_data();
    void heatmapShadesGrowFromTheBase();
    void focusMarksStandOut_data();
    void focusMarksStandOut();

private:
    // The application's palette as it was before the first test, taken once in initTestCase().
    QPalette original;
};

void TestColours::initTestCase()
{
    isolateSettings();
    original = QApplication::palette();
}

void TestColours::cleanup()
{
    // Runs after a failed row too, so the palette that highlightsRead() sets never reaches the
    // next row.
    QApplication::setPalette(original);
}

void TestColours::heatmapShadesGrowFromTheBase_data()
{
    QTest::addColumn<QPalette>("palette");
    QPalette darkHighlight = darkPalette();
    // This highlight has a contrast of only about 1.4:1 with the dark Base, and so has the pale
    // one below with white. Using the highlight unchanged as the busiest shade would miss the 3:1
    // asked for below.
    darkHighlight.setColor(QPalette::Highlight, QColor(0, 60, 120));
    QPalette paleHighlight = lightPalette();
    paleHighlight.setColor(QPalette::Highlight, QColor(200, 220, 255));
    QTest::newRow("light") << lightPalette();
    QTest::newRow("dark") << darkPalette();
    QTest::newRow("dark, with a dark highlight") << darkHighlight;
    QTest::newRow("light, with a pale highlight") << paleHighlight;
}

// A day with a few words never looks emptier than a day with none.
void TestColours::heatmapShadesGrowFromTheBase()
{
    QFETCH(QPalette, palette);
    const QColor base = palette.color(QPalette::Base);
    const std::array<QColor, 5> shades = heatmapShades(palette);
    // 1.0 is the ratio of a colour with itself, so level 0 must already differ from Base, and each
    // later level must differ strictly more than the one before. Measuring contrast instead of
    // brightness lets one loop serve shades that darken on white and shades that lighten on black.
    double before = 1.0;
    for (size_t level = 0; level < shades.size(); ++level) {
        const double contrast = contrastRatio(shades[level], base);
        QVERIFY2(contrast > before, qPrintable(describe(QStringLiteral("level %1").arg(level),
                                                        shades[level], base)));
        before = contrast;
    }
    QVERIFY2(contrastRatio(shades.back(), base) >= 3.0,
             qPrintable(describe(QStringLiteral("busiest"), shades.back(), base)));
}

void TestColours::focusMarksStandOut_data()
{
    // Both tests share one table, so a palette added there is tried on the shades and on the focus
    // marks.
    heatmapShadesGrowFromTheBase_data();
}

// The marks of the keyboard's place stand out as WCAG asks of a control's
// parts (3:1): the ring from the base it frames, a selected row's outline
// from the row, the heatmap's mark from the window and the busiest shade;
// and the heatmap paints its mark, two pixels wide, round the day.
void TestColours::focusMarksStandOut()
{
    QFETCH(QPalette, palette);
    // Hands back verdict and message together, because QVERIFY2 returns from the function it
    // stands in and has to stand in the test itself to end it.
    const auto standsOut = [](const QString &what, const QColor &mark, const QColor &on) {
        return std::pair{contrastRatio(mark, on) >= 3.0, describe(what, mark, on)};
    };
    const QColor ring = FocusRingStyle::ringColour(palette);
    const QColor row = FocusRingStyle::rowOutlineColour(palette, true);
    const QColor day = heatmapFocusColour(palette);
    // Inside this loop the name reads is the pair's verdict and hides the helper function, which
    // would ask for 4.5:1 instead of 3:1.
    for (const auto &[reads, text] :
         {standsOut(QStringLiteral("ring"), ring, palette.color(QPalette::Base)),
          standsOut(QStringLiteral("selected row"), row, palette.color(QPalette::Highlight)),
          standsOut(QStringLiteral("heatmap day"), day, palette.color(QPalette::Window)),
          standsOut(QStringLiteral("heatmap day on the busiest"), day, heatmapShades(palette).back())})
        QVERIFY2(reads, qPrintable(text));

    YearHeatmap heatmap;
    // Set on the widget alone, so this test leaves the application's palette as it was.
    heatmap.setPalette(palette);
    heatmap.resize(heatmap.sizeHint());
    // 2024 is a leap year, so both vectors need 366 entries, one for each day.
    heatmap.setYear(2024, std::vector<int>(366, 0), std::vector<bool>(366, false));
    heatmap.setStartDay(QDate(2024, 5, 8));
    heatmap.show();
    heatmap.activateWindow();
    // A widget has keyboard focus only in an active window, so the window is waited for before the
    // focus is asked for. Without focus there would be no mark to sample.
    QVERIFY(QTest::qWaitForWindowActive(&heatmap));
    heatmap.setFocus();
    QTRY_VERIFY(heatmap.hasFocus());
    const QImage painted = heatmap.grab().toImage();
    const QRect cell = heatmap.cellRect(QDate(2024, 5, 8));
    // QRect::bottom() is the last row inside the cell, so bottom() + 2 is the second pixel outside
    // it, just as left() - 2 is on the left. With left() at 100 the samples lie at x = 99 and 98,
    // which shows a mark two pixels wide. Widget coordinates fit the grabbed image at a device
    // pixel ratio of 1.
    for (const QPoint at : {QPoint(cell.left() - 1, cell.center().y()),
                            QPoint(cell.left() - 2, cell.center().y()),
                            QPoint(cell.center().x(), cell.bottom() + 2)})
        QCOMPARE(painted.pixelColor(at).name(), day.name());
}

void TestColours::contrastFollowsTheFormula_data()
{
    QTest::addColumn<QColor>("first");
    QTest::addColumn<QColor>("second");
    QTest::addColumn<double>("ratio");
    // (1 + 0.05) / (0 + 0.05) = 21, the highest ratio there is; two equal colours give 1, the
    // lowest.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("same colour") << QColor(120, 30, 200) << QColor(120, 30, 200) << 1.0;
    // WCAG's own examples: #777 on white is just below AA, #767676 just above.
    QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("white on pale yellow") << QColor(Qt::white) << QColor(255, 235, 120) << 1.21;
}

void TestColours::contrastFollowsTheFormula()
{
    QFETCH(QColor, first);
    QFETCH(QColor, second);
    QFETCH(double, ratio);
    // Compared in whole hundredths, since the table gives two decimals: #777777 on white is about
    // 4.478 and becomes 448. The second line swaps the colours, because the ratio must not depend
    // on which one is the text.
    QCOMPARE(qRound(contrastRatio(first, second) * 100), qRound(ratio * 100));
    QCOMPARE(qRound(contrastRatio(second, first) * 100), qRound(ratio * 100));
}

void TestColours::highlightsRead_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light palette") << lightPalette();
    QTest::newRow("dark palette") << darkPalette();
}

void TestColours::highlightsRead()
{
    QFETCH(QPalette, palette);
    // Set for the whole application before any widget is made, so that the window and the calendar
    // take their colours from it.
    QApplication::setPalette(palette);
    DiaryFixture diary;
    // "apple" stands twice, so the find bar has one current match and one other to colour.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           lines({M14, "", M15 + "++++", "apple pie, apple tart", M16})));
    diary.start.undoneTrackerFlag = true;
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QEnhancedTextEdit *text = window.textBox();

    // The find bar: every match, and the current one in a colour of its own.
    window.openFindBar();
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("findField"));
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("apple"));
    QList<QTextEdit::ExtraSelection> found = text->extraSelections();
    QCOMPARE(found.size(), 2);
    QSet<QRgb> backgrounds;
    for (const QTextEdit::ExtraSelection &match : std::as_const(found)) {
        const QColor background = match.format.background().color();
        const QColor foreground = textOf(match.format, text);
        QVERIFY2(reads(foreground, background), qPrintable(describe("find", foreground, background)));
        // Plain text on Base would pass the contrast check as well, so a match must also differ
        // from Base.
        QVERIFY2(background != palette.color(QPalette::Base), "a match is not highlighted");
        backgrounds.insert(background.rgb());
    }
    // Equal backgrounds would fall together in the set, so two entries show that the current match
    // has its own colour.
    QCOMPARE(backgrounds.size(), 2);
    // The matches must be gone before raw view is looked at, where exactly one extra selection is
    // expected.
    QTest::keyClick(field, Qt::Key_Escape);

    // Raw view's line of the shown day.
    window.toggleRawView();
    const QList<QTextEdit::ExtraSelection> marked = text->extraSelections();
    QCOMPARE(marked.size(), 1);
    const QColor markerBackground = marked.first().format.background().color();
    const QColor markerText = textOf(marked.first().format, text);
    QVERIFY2(reads(markerText, markerBackground),
             qPrintable(describe("raw view's day", markerText, markerBackground)));
    window.toggleRawView();

    // The calendar's days flagged undone.
    CalendarDialog calendar(QDate(2000, 1, 1), QDate(2100, 1, 1), QDate(2024, 1, 15),
                            DiaryFolder(QString(), nullptr), true);
    auto *days = calendar.findChild<QCalendarWidget *>(QStringLiteral("calendar"));
    const QTextCharFormat flaggedDay = days->dateTextFormat(QDate(2024, 1, 15));
    // Without this property background() would give the default brush's black, and white text on
    // it would pass although no day was marked.
    QVERIFY(flaggedDay.hasProperty(QTextFormat::BackgroundBrush));
    const QColor dayBackground = flaggedDay.background().color();
    const QColor dayText = textOf(flaggedDay, days);
    QVERIFY2(reads(dayText, dayBackground), qPrintable(describe("calendar", dayText, dayBackground)));
    // Its weekend numbers.
    for (Qt::DayOfWeek weekend : {Qt::Saturday, Qt::Sunday}) {
        const QColor weekendText = textOf(days->weekdayTextFormat(weekend), days);
        const QColor calendarBase = days->palette().color(QPalette::Base);
        QVERIFY2(reads(weekendText, calendarBase),
                 qPrintable(describe("calendar's weekend", weekendText, calendarBase)));
    }

    // The search panel's undone flag and unreadable files; a selected row
    // keeps the palette's own selection colours.
    const QColor base = palette.color(QPalette::Base);
    // The second argument tells whether the row is selected.
    const QColor warning = searchWarningColour(palette, false);
    QVERIFY2(reads(warning, base), qPrintable(describe("search", warning, base)));
    QCOMPARE(searchWarningColour(palette, true), palette.color(QPalette::HighlightedText));

    // The labels in the tool bar: the counter and a recovery copy's failure.
    const QColor window_ = palette.color(QPalette::Window);
    for (const char *name : {"todoCounter", "recoveryMark"}) {
        auto *label = window.findChild<QLabel *>(QLatin1String(name));
        QVERIFY2(label, name);
        const QColor colour = labelText(label);
        QVERIFY2(reads(colour, window_), qPrintable(describe(QLatin1String(name), colour, window_)));
    }

    // The note at the first start.
    auto *note = window.findChild<QWidget *>(QStringLiteral("firstStartNote"));
    QVERIFY(note);
    // Polished for the same reason as in labelText(): the note's background may come from a style
    // sheet.
    note->ensurePolished();
    const QColor noteBackground = note->palette().color(note->backgroundRole());
    const QColor noteText = labelText(note->findChild<QLabel *>(QStringLiteral("firstStartText")));
    QVERIFY2(reads(noteText, noteBackground), qPrintable(describe("note", noteText, noteBackground)));
}

// Makes a full QApplication, which the palettes and widgets above need.
QTEST_MAIN(TestColours)
#include "tst_colours.moc"
