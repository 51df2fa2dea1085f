// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// A line with no place to break it (letters without a space, a pasted
// blob) used to freeze the window for minutes while Qt's word wrapping
// looked for a word's end: the text box wraps such text anywhere, keeps word
// wrapping for all other text, and never changes a character of it.

namespace {

// count words of wordLength letters, one space between them.
QString words(int count, qsizetype wordLength)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << lettersWithoutBreak(wordLength);
    return list.join(QLatin1Char(' '));
}

QTextOption::WrapMode wrapInUse(const MainWindow &window)
{
    // What the text box was told and what its document lays out with.
    const QTextOption::WrapMode told = window.textBox()->wordWrapMode();
    const QTextOption::WrapMode laidOut = window.textBox()->document()->defaultTextOption().wrapMode();
    return told == laidOut ? laidOut : QTextOption::ManualWrap;
}

bool showActive(MainWindow &window)
{
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

void choose(const MainWindow &window, const QString &entry)
{
    QAction *action = findAction(window, entry);
    QVERIFY2(action, qPrintable(entry));
    action->trigger();
}

// Compares without printing megabytes when the texts differ.
bool sameText(const QString &actual, const QString &expected, QByteArray *difference)
{
    if (actual == expected)
        return true;
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    *difference = QStringLiteral("%1 characters, expected %2; first difference at %3: \"%4\" "
                                 "instead of \"%5\"")
                          .arg(actual.size())
                          .arg(expected.size())
                          .arg(at)
                          .arg(actual.mid(at, 20), expected.mid(at, 20))
                          .toUtf8();
    return false;
}

} // namespace

class TestLongLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void wrapFollowsTheText_data();
    void wrapFollowsTheText();
    void pastedLineIsWrappedAnywhere();
};

void TestLongLines::initTestCase()
{
    isolateSettings();
}

void TestLongLines::cleanup()
{
    clearSettings();
}

void TestLongLines::wrapFollowsTheText_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QTextOption::WrapMode>("wrap");
    const auto wordWrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    const auto anywhere = QTextOption::WrapAnywhere;
    const struct
    {
        const char *name;
        QString line;
        QTextOption::WrapMode wrap;
    } texts[] = {
        {"ordinary words", QStringLiteral("Rain all day, and a letter from home."), wordWrap},
        {"200,000 characters of words", words(20000, 9), wordWrap},
        {"a web address of 2,000 characters",
         QStringLiteral("see https://example.org/") + lettersWithoutBreak(2000), wordWrap},
        {"a word of 100,000 letters", lettersWithoutBreak(100000), anywhere},
        {"100,000 letters with no-break spaces",
         lettersWithoutBreak(100000).replace(QLatin1Char('k'), QChar(QChar::Nbsp)), anywhere},
        {"a hundred words of 2,000 letters", words(100, 2000), anywhere},
    };
    for (const char *view : {"day", "raw", "jumble"}) {
        for (const auto &text : texts)
            QTest::addRow("%s view, %s", view, text.name) << view << text.line << text.wrap;
    }
}

// Shown in the day view, raw view or the jumble, the text is laid out with
// the wrap mode it calls for, and one typed letter later it is saved with
// every other character as it was.
void TestLongLines::wrapFollowsTheText()
{
    QFETCH(QString, view);
    QFETCH(QString, line);
    QFETCH(QTextOption::WrapMode, wrap);
    DiaryFixture diary;
    const bool jumble = view == QLatin1String("jumble");
    const QString file = jumble ? QStringLiteral("jumble.txt") : QStringLiteral("db2024.txt");
    const QString text = jumble ? lines({line}) : lines({M14, "before", M15, line, M16, "after"});
    diary.start.jumbleViewEnabled = jumble;
    QVERIFY(writeDiaryText(diary.path(file), text));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    if (view == QLatin1String("raw"))
        choose(window, QStringLiteral("&RawView on/off"));
    if (jumble)
        choose(window, QStringLiteral("Switch &jumble"));
    QVERIFY(window.textBox()->diaryText().contains(line));
    QCOMPARE(wrapInUse(window), wrap);

    // Laid out in lines of the box's width, not one endless line.
    QTextBlock block = window.textBox()->document()->begin();
    while (block.isValid() && block.text() != line)
        block = block.next();
    QVERIFY(block.isValid());
    const qreal height = window.textBox()->document()->documentLayout()->blockBoundingRect(block).height();
    QVERIFY(block.layout()->lineCount() > 1 || line.size() < 100);
    QVERIFY(height >= block.layout()->lineCount() * window.textBox()->fontMetrics().height());

    window.textBox()->moveCursor(QTextCursor::Start);
    typeInto(window, QStringLiteral("x"));
    choose(window, QStringLiteral("&Save"));
    const QString expected = jumble ? lines({"x" + line, ""})
            : view == QLatin1String("raw")
            ? lines({"x" + M14, "before", M15, line, M16, "after", ""})
            : lines({M14, "before", M15, "x" + line, "", M16, "after"});
    QByteArray difference;
    QVERIFY2(sameText(readDiaryText(diary.path(file)), expected, &difference), difference);
    QCOMPARE(unsavedMarkerOf(window), QString());
}

// Pasted into an ordinary day, a long line is wrapped anywhere before it is
// laid out; undone, the day is word-wrapped again.
void TestLongLines::pastedLineIsWrappedAnywhere()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "Short words.", M16})));
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QCOMPARE(wrapInUse(window), QTextOption::WrapAtWordBoundaryOrAnywhere);

    const QString pasted = lettersWithoutBreak(100000);
    QGuiApplication::clipboard()->setText(pasted);
    window.textBox()->moveCursor(QTextCursor::End);
    window.textBox()->paste();
    QCOMPARE(wrapInUse(window), QTextOption::WrapAnywhere);

    window.textBox()->undo();
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("Short words.\n"));
    QCOMPARE(wrapInUse(window), QTextOption::WrapAtWordBoundaryOrAnywhere);

    window.textBox()->redo();
    QCOMPARE(wrapInUse(window), QTextOption::WrapAnywhere);
    choose(window, QStringLiteral("&Save"));
    QByteArray difference;
    QVERIFY2(sameText(readDiaryText(diary.path("db2024.txt")),
                      lines({M15, "Short words.", pasted, "", M16}), &difference),
             difference);
}

QTEST_MAIN(TestLongLines)
#include "tst_long_lines.moc"
