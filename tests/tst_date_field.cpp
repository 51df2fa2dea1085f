// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "markers.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QClipboard>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

// Typing and pasting into the date field above the text: a whole date goes
// to that date whatever was selected; digits typed into one part of the
// date change that part.
class TestDateField : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, ahead of every row, so it comes before the first MainWindow is
    // built.
    void initTestCase() { isolateSettings(); }
    void typedDateIsShown_data();
    void typedDateIsShown();
};

namespace {

// Parts of the field's text "2024-01-15 Mon": where each starts and its length.
struct Part
{
    // Both numbers go straight to QLineEdit::setSelection(). In the 14 characters of "2024-01-15
    // Mon" the separators sit at 4, 7 and 10, so the day is start 8, length 2.
    int start;
    int length;
};
const Part wholeText{0, 14};
const Part year{0, 4};
const Part month{5, 2};
const Part day{8, 2};
const Part weekday{11, 3};

} // namespace

// addColumn<Part>() and QFETCH(Part, ...) carry the value in Qt's meta-type system. The macro
// specialises a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Part)

void TestDateField::typedDateIsShown_data()
{
    QTest::addColumn<Part>("selected");
    QTest::addColumn<QString>("typed"); // "\b" stands for Backspace
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QDate>("shown");
    // The date the field shows before any key is sent; rows whose input names no real date expect
    // it back.
    const QDate today(2024, 1, 15);
    const QDate wanted(2026, 12, 10);
    QTest::newRow("all selected, a whole date") << wholeText << "2026-12-10" << "" << wanted;
    QTest::newRow("all selected, with slashes") << wholeText << "2026/2/3" << "" << QDate(2026, 2, 3);
    QTest::newRow("all selected, with dots") << wholeText << "2026.12.10" << "" << wanted;
    QTest::newRow("year selected, a whole date") << year << "2026-12-10" << "" << wanted;
    QTest::newRow("month selected, a whole date") << month << "2026-12-10" << "" << wanted;
    QTest::newRow("day selected, a whole date") << day << "2026-12-10" << "" << wanted;
    QTest::newRow("weekday selected, a whole date") << weekday << "2026-12-10" << "" << wanted;
    // Backspace turns "2026-12-19" into "2026-12-1", and the 0 then makes it the 10th.
    QTest::newRow("a digit taken back") << wholeText << "2026-12-19\b0" << "" << wanted;
    // Digits without a separator change the selected part alone: 15 January 2024 becomes 15
    // January 2026.
    QTest::newRow("year selected, a year") << year << "2026" << "" << QDate(2026, 1, 15);
    QTest::newRow("month selected, a month") << month << "12" << "" << QDate(2024, 12, 15);
    QTest::newRow("day selected, a day") << day << "3" << "" << QDate(2024, 1, 3);
    QTest::newRow("no such day") << wholeText << "2026-02-30" << "" << today;
    QTest::newRow("no such month") << month << "13" << "" << today;
    QTest::newRow("pasted over all") << wholeText << "" << "2026-12-10" << wanted;
    QTest::newRow("pasted over the day") << day << "" << "2026-12-10" << wanted;
    // The blank in front, the weekday and the line end around the date must not spoil the paste.
    QTest::newRow("pasted with a weekday") << year << "" << " 2026-12-10 Thursday\n" << wanted;
}

void TestDateField::typedDateIsShown()
{
    QFETCH(Part, selected);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QDate, shown);
    DiaryFixture diary;
    // The only day with known words, so showing them proves that the window loaded the date and
    // did not just display it.
    QVERIFY(writeDiaryText(diary.path("db2026.txt"), lines({dateMarker(QDate(2026, 12, 10)),
                                                            "the tenth"})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QDateEdit *field = window.dateSelector();
    // The selection is set on the line edit inside the QDateEdit, while the keys go to the date
    // field itself.
    auto *edit = field->findChild<QLineEdit *>();
    QVERIFY(edit);
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    // The offsets in Part hold only for this exact text.
    QCOMPARE(edit->text(), QStringLiteral("2024-01-15 Mon"));
    edit->setSelection(selected.start, selected.length);
    for (QChar c : typed) {
        if (c == u'\b')
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, QString(c));
    }
    // A whole date shows as it is typed.
    if (typed.contains(u'-') && !typed.contains(u'\b'))
        QCOMPARE(edit->text(), typed);
    if (!pasted.isEmpty()) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keySequence(field, QKeySequence::Paste);
    }
    // Return ends the entry; the checks below look at the field, the window's state and the text
    // shown. A typed "2026/2/3" must come back as "2026-02-03" with its weekday.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(field->date(), shown);
    QCOMPARE(window.state().prevDate, shown);
    QCOMPARE(edit->text(), QLocale().toString(shown, QStringLiteral("yyyy-MM-dd ddd")));
    if (shown == QDate(2026, 12, 10))
        QCOMPARE(window.textBox()->toPlainText().trimmed(), QStringLiteral("the tenth"));
}

QTEST_MAIN(TestDateField)
#include "tst_date_field.moc"
