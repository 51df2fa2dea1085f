// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "test_files.h"
#include "todo_tracker.h"
#include "view_cycle.h"
#include "window_test_support.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <cstdio>

// A running window follows its files: when another program (a sync tool
// bringing the diary from another computer) replaces the shown file, an
// unchanged view shows the new text; typed words are never replaced, and the
// window writes nothing because a file changed.

namespace {

// As sync tools do: the new version is written under another name and
// renamed over the old one.
bool replaceByRename(const QString &path, const QString &text)
{
    // The new name is the target's own path plus a suffix, so both lie in one folder and the
    // rename never has to cross file systems, which std::rename cannot do.
    const QString fresh = path + QStringLiteral(".sync-tmp");
    // std::rename replaces an existing target in one step on POSIX systems, so the path is never
    // missing between the two versions. QFile::rename would refuse because the target exists.
    return writeDiaryText(fresh, text)
            && std::rename(QFile::encodeName(fresh).constData(),
                           QFile::encodeName(path).constData())
            == 0;
}

// Covers both ways a file changes under a running window: a rename puts another file at the path,
// while writing straight to the path changes the one already there. A window that followed only
// one of them would fail half the rows of changedFileIsShown().
bool replace(const QString &path, const QString &text, bool byRename)
{
    return byRename ? replaceByRename(path, text) : writeDiaryText(path, text);
}

// The label is found by its object name, so renaming it in the window breaks the tests that read
// the counter.
QString todoCounterOf(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("todoCounter"))->text();
}

// Gives null when no widget has this object name; diskNoteTextOf() turns that into a text of its
// own.
QWidget *diskNoteOf(const MainWindow &window)
{
    return window.findChild<QWidget *>(QStringLiteral("diskChangeNote"));
}

// The note's words while it shows, else empty.
QString diskNoteTextOf(const MainWindow &window)
{
    // A missing note gives a placeholder rather than an empty text. Otherwise the checks that no
    // note shows would pass in a window that has no note at all.
    const QWidget *note = diskNoteOf(window);
    const auto *text = window.findChild<QLabel *>(QStringLiteral("diskChangeNoteText"));
    if (!note || !text)
        return QStringLiteral("<no note above the text>");
    // isHidden() tells whether the note itself was hidden, whereas isVisible() would also be false
    // when only a parent is not shown.
    return note->isHidden() ? QString() : text->text();
}

QString numberedLines(int from, int to)
{
    QStringList all;
    for (int n = from; n <= to; ++n)
        all << QStringLiteral("line %1").arg(n);
    return lines(all);
}

} // namespace

// Apart from followedPosition(), the tests share one course: write the diary, open a window on it,
// change the files from outside, then let events run until the window shows the result. The QTRY_
// checks do that waiting, as nothing here tells the window to look again.
class TestFileFollowing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void followedPosition_data();
    void followedPosition();

    void changedFileIsShown_data();
    void changedFileIsShown();
    void placeIsKept();
    void typingStaysAndIsTold();
    void ownSaveIsNoChange();
    void changedKindIsToldAtOnce();
    void arrivingConflictCopyIsNamed();
};

void TestFileFollowing::initTestCase()
{
    isolateSettings();
}

// Qt Test calls this after each data row as well as after each plain test, so one row's window
// leaves no settings to the next.
void TestFileFollowing::cleanup()
{
    clearSettings();
}

// Each row gives a text before and after a change, a cursor position in the first and where it
// must land in the second. Positions count characters from 0 and may equal the text's length.
void TestFileFollowing::followedPosition_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("followed");
    QTest::newRow("same text") << "abc def" << "abc def" << 4 << 4;
    // Three characters, "xx ", come in ahead of the cursor, so 4 becomes 7 and the cursor still
    // stands before "def".
    QTest::newRow("insertion before") << "abc def" << "xx abc def" << 4 << 7;
    QTest::newRow("insertion after") << "abc def" << "abc def xx" << 4 << 4;
    QTest::newRow("removal before") << "xx abc def" << "abc def" << 7 << 4;
    // A cursor at the very end stays after "abc" and does not move along with the text added
    // there.
    QTest::newRow("at the end") << "abc" << "abc def" << 3 << 3;
    QTest::newRow("inside a stretch that grew") << "a12b" << "a1234b" << 2 << 2;
    // Only "a" and "b" are common to both texts. Position 4 lies in the replaced "1234", whose
    // successor "x" ends at 2, so the cursor lands there.
    QTest::newRow("inside a stretch that shrank") << "a1234b" << "axb" << 4 << 2;
    QTest::newRow("everything replaced") << "abcdef" << "xy" << 5 << 2;
    QTest::newRow("to an empty text") << "abc" << "" << 2 << 0;
    // 9 exceeds the old length of 3 and counts as the end, which is 4 in the new text.
    QTest::newRow("past the end") << "abc" << "xabc" << 9 << 4;
}

void TestFileFollowing::followedPosition()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, position);
    QFETCH(int, followed);
    // The leading :: is needed because the test method of the same name hides the function under
    // test. The cast is there because QCOMPARE wants both sides to be of one type.
    QCOMPARE(::followedPosition(before, after, position), qsizetype(followed));
}

void TestFileFollowing::changedFileIsShown_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<bool>("byRename");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("counter");
    const QString year = lines({M14, "a", M15, "loaded", M16});
    // Two things change at once: the shown day's text, and the line of the 14th, whose "++++"
    // raises the counter from 0 to 1.
    const QString elsewhere = lines({M14 + "++++", "a", M15, "written elsewhere", M16});
    for (bool byRename : {true, false}) {
        const char *how = byRename ? "renamed over" : "written in place";
        QTest::addRow("day, %s", how) << "day" << byRename << "db2024.txt" << year << elsewhere
                                      << "written elsewhere\n" << "1";
        // The raw view shows the whole file, markers included, but the text box gives back bare
        // newlines, so the carriage returns are taken out of the expected text.
        QTest::addRow("raw view, %s", how)
                << "raw" << byRename << "db2024.txt" << year << elsewhere
                << QString(elsewhere).remove(u'\r') << "1";
        // The counter stays at 0 here because the year file, which holds no "++++", is left alone.
        QTest::addRow("jumble, %s", how) << "jumble" << byRename << "jumble.txt"
                                         << lines({"loaded"}) << lines({"their note"})
                                         << "their note\n" << "0";
    }
    // The shown text is the same before and after, so the counter going to 1 is the only sign that
    // the new file was read.
    QTest::newRow("day, only another day changed")
            << "day" << true << "db2024.txt" << year
            << lines({M14 + "++++", "a", M15, "loaded", M16}) << "loaded\n" << "1";
    // Showing it never writes it in.
    QTest::newRow("day, the shown day's marker gone")
            << "day" << true << "db2024.txt" << year << lines({M14, "a", M16}) << "\n" << "0";
}

void TestFileFollowing::changedFileIsShown()
{
    QFETCH(QString, view);
    QFETCH(bool, byRename);
    QFETCH(QString, name);
    QFETCH(QString, loaded);
    QFETCH(QString, changed);
    QFETCH(QString, shown);
    QFETCH(QString, counter);
    DiaryFixture diary;
    // The year file is there in every row. Where the row's own file is the year file, the next
    // write puts the same text again; in the jumble rows it adds a second file.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "loaded", M16})));
    QVERIFY(writeDiaryText(diary.path(name), loaded));
    // The flags must be set before the window is built from diary.start. A "day" row leaves both
    // view flags false.
    diary.start.undoneTrackerFlag = true;
    diary.start.jumbleViewEnabled = true;
    diary.start.showJumbleFlag = view == QLatin1String("jumble");
    diary.start.showRawDBFlag = view == QLatin1String("raw");
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Pins the counter at 0 first, so that a later 1 can only come from the changed file.
    QCOMPARE(todoCounterOf(window), todoCounterFixedText + "0");

    QVERIFY(replace(diary.path(name), changed, byRename));
    // Taken right after the change, as the measure for the last check: any write by the window
    // that alters the file would make the bytes differ.
    const QByteArray written = readBytes(diary.path(name));
    QTRY_COMPARE(window.textBox()->toPlainText(), shown);
    QTRY_COMPARE(todoCounterOf(window), todoCounterFixedText + counter);
    QCOMPARE(unsavedMarkerOf(window), QString());
    QVERIFY(!window.isWindowModified());
    QCOMPARE(diskNoteTextOf(window), QString());
    // Shown, and nothing written.
    QTest::qWait(3 * 300);
    QCOMPARE(readBytes(diary.path(name)), written);
    QCOMPARE(unsavedMarkerOf(window), QString());
}

// The cursor stays at its words and the line at the top of the view stays
// there, when lines are added above them.
void TestFileFollowing::placeIsKept()
{
    DiaryFixture diary;
    const QString body = numberedLines(1, 300);
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15}) + body + lines({M16})));
    MainWindow window(diary.start, diary.clock);
    // The window must be too small for 300 lines, or there would be nothing to scroll.
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QEnhancedTextEdit *box = window.textBox();
    QTextCursor cursor(box->document()->findBlockByNumber(199));
    box->setTextCursor(cursor);
    QScrollBar *scroll = box->verticalScrollBar();
    // Set after the cursor, because setTextCursor() may itself scroll to bring the cursor into
    // view.
    scroll->setValue(scroll->maximum() / 2);
    const QString topLine = box->cursorForPosition(QPoint(0, 0)).block().text();
    QVERIFY(topLine.startsWith(QLatin1String("line ")));
    const int scrolled = scroll->value();

    QVERIFY(replaceByRename(diary.path("db2024.txt"),
                            lines({M15, "new first", "new second"}) + body + lines({M16})));
    // Waits for the new text first; the checks below would compare the old state if they ran
    // earlier.
    QTRY_COMPARE(box->document()->firstBlock().text(), QStringLiteral("new first"));
    QCOMPARE(lineAtCursor(window), QStringLiteral("line 200"));
    QCOMPARE(box->cursorForPosition(QPoint(0, 0)).block().text(), topLine);
    // With two lines more above it, the same top line needs a larger scroll value. An unchanged
    // value would mean that the text had slid under the view.
    QVERIFY2(scroll->value() > scrolled, "the view moved down with its lines");
    QCOMPARE(unsavedMarkerOf(window), QString());
}

void TestFileFollowing::typingStaysAndIsTold()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    typeInto(window, QStringLiteral("mine "));
    const QString elsewhere = lines({M14, "a", M15, "written elsewhere", M16});
    QVERIFY(replaceByRename(diary.path("db2024.txt"), elsewhere));
    QTRY_VERIFY(diskNoteTextOf(window).contains(QLatin1String("db2024.txt")));
    QVERIFY2(diskNoteTextOf(window).contains(QLatin1String("Your words stay")),
             qPrintable(diskNoteTextOf(window)));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("mine loaded\n"));
    QCOMPARE(unsavedMarkerOf(window), unsavedMarker);
    // The typed words are so far only in the text box: the file must still hold exactly what the
    // other program wrote.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), elsewhere);

    // The save finds the file changed and merges the day: the text box
    // shows both sides' words, and the note says into which day they went.
    ModalAnswerer answerer;
    // The answerer is made before the save so that it is in place for any dialog the save opens;
    // the last check wants it to have met none.
    findAction(window, QStringLiteral("&Save"))->trigger();
    QCOMPARE(unsavedMarkerOf(window), QString());
    const QString file = readDiaryText(diary.path("db2024.txt"));
    // Only the presence of both texts is checked, so the order in which the merge puts them is
    // left open.
    QVERIFY2(file.contains(QLatin1String("mine loaded")) && file.contains(QLatin1String("written elsewhere")),
             qPrintable(file));
    QTRY_COMPARE(diskNoteTextOf(window),
                 QStringLiteral("Merged with changes made elsewhere into 2024-01-15."));
    QVERIFY2(window.textBox()->toPlainText().contains(QLatin1String("written elsewhere")),
             qPrintable(window.textBox()->toPlainText()));
    QCOMPARE(unsavedMarkerOf(window), QString());
    QVERIFY(answerer.texts.isEmpty());
}

// The window's own saves replace the file too: they are no change to show,
// and typing on after a save is never taken for someone else's.
void TestFileFollowing::ownSaveIsNoChange()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    typeInto(window, QStringLiteral("mine "));
    findAction(window, QStringLiteral("&Save"))->trigger();
    // Typing goes on where the first words ended, giving "mine more loaded", so this also shows
    // that the save left the cursor in place.
    typeInto(window, QStringLiteral("more "));
    // That nothing happens can only be checked by letting events run for a while, here 900 ms;
    // checking at once would prove little.
    QTest::qWait(3 * 300);
    QCOMPARE(diskNoteTextOf(window), QString());
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("mine more loaded\n"));
    // The marker belongs to "more ", typed after the save.
    QCOMPARE(unsavedMarkerOf(window), unsavedMarker);
}

// Another program encrypted the diary: the note says at once that nothing
// more is saved here, and the typed words stay.
void TestFileFollowing::changedKindIsToldAtOnce()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    typeInto(window, QStringLiteral("mine "));
    // The encrypted file is written before the plain one goes, so the diary is never without a
    // year file. Its bytes are no real message: the note has to come without decrypting anything.
    QVERIFY(writeBytes(diary.path("db2024.txt.gpg"), QByteArray("an OpenPGP message")));
    QVERIFY(QFile::remove(diary.path("db2024.txt")));
    QTRY_VERIFY(diskNoteTextOf(window).contains(QLatin1String("encrypted")));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("mine loaded\n"));
    QCOMPARE(unsavedMarkerOf(window), unsavedMarker);
    QTest::qWait(3 * 300);
    // A save of the typed words would have brought the plain file back beside the encrypted one.
    QVERIFY(!QFile::exists(diary.path("db2024.txt")));
}

// A sync tool's copy that arrives while the window is open is named as one
// found at start is.
void TestFileFollowing::arrivingConflictCopyIsNamed()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "loaded", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString copy = QStringLiteral("db2024.sync-conflict-20240115-101010-ABCDEFG.txt");
    // The year file itself stays untouched; only a new name appears in the folder.
    QVERIFY(writeDiaryText(diary.path(copy), lines({M15, "theirs", M16})));
    auto *notice = window.findChild<QWidget *>(QStringLiteral("conflictNotice"));
    // The notice must exist from the start, hidden, because the pointer is fetched once and then
    // watched until it shows.
    QVERIFY(notice);
    QTRY_VERIFY(!notice->isHidden());
    QVERIFY(window.findChild<QLabel *>(QStringLiteral("conflictNoticeText"))->text().contains(copy));
}

// These tests open real widgets and so need the QApplication that QTEST_MAIN makes. The .moc is
// included because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestFileFollowing)
#include "tst_file_following.moc"
