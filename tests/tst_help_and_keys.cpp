// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "folder_opener.h"
#include "help_dialogs.h"
#include "main_window.h"
#include "markers.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QTableWidget>
#include <QTest>

#include <cerrno>

namespace {

// Titles come back in bar order with the mnemonic's ampersand kept, so expectations below are
// spelled "&Help" and not "Help".
QStringList menuTitles(const MainWindow &window)
{
    QStringList titles;
    for (QAction *action : window.menuBar()->actions())
        titles << action->text();
    return titles;
}

// Matches the title exactly. A title that no menu bears gives an empty list rather than a failure,
// and a separator comes back as an empty string, because its action has no text.
QStringList entriesOf(const MainWindow &window, const QString &title)
{
    QStringList entries;
    for (QAction *action : window.menuBar()->actions()) {
        if (action->text() == title && action->menu()) {
            for (QAction *entry : action->menu()->actions())
                entries << entry->text();
        }
    }
    return entries;
}

// Shortcuts answer only in the active window.
bool showActive(MainWindow &window)
{
    window.show();
    window.activateWindow();
    // Activation is up to the window system and may arrive late, so this waits for it and gives
    // false on a timeout. Callers wrap the call in QVERIFY to stop there instead of sending keys
    // to an inactive window.
    return QTest::qWaitForWindowActive(&window);
}

// One day as it stands in a year file: the marker line, then the text, both ended by CR LF. With
// an empty text the marker is followed by an empty line, which is the form dayKeysSaveAndMove()
// looks for when it fills in a day.
QString dayText(QDate day, const QString &text)
{
    return dateMarker(day) + QStringLiteral("\r\n") + text + QStringLiteral("\r\n");
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the rows for the
// slot of the same name without that ending, which then runs once for each row. Tests that need a
// window build their own diary and window, so no test relies on what another one typed or saved.
class TestHelpAndKeys : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();

    void helpMenuComesAfterTheOthers();
    void aboutNamesVersionsAndFolder();
    void aboutOpenFolderIsReported();
    void openFolderSaysWhenNothingOpensIt_data();
    void openFolderSaysWhenNothingOpensIt();
    void keysTableListsEveryShortcut();
    void goMenuShowsTheDayKeys();
    void f6GoesRoundTheAreas();
    void panelSwitchedOnTakesTheFocus_data();
    void panelSwitchedOnTakesTheFocus();
    void manualNamesEveryKeyAndMenuEntry();

    void dayKeysSaveAndMove_data();
    void dayKeysSaveAndMove();
    void dayKeysInRawView();
    void dayKeysAreInertInTheJumble();
    void dayKeyKeepsTheDayWhenTheSaveFails();
    void zoomInKeys_data();
    void zoomInKeys();
};

// Qt Test calls this once, before the first test, so the settings are isolated before any window
// is built.
void TestHelpAndKeys::initTestCase()
{
    isolateSettings();
}

void TestHelpAndKeys::helpMenuComesAfterTheOthers()
{
    // The diary is declared before the window, so at the end of the test the window is destroyed
    // first, while the diary it was built from still exists. The other tests keep the same order.
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    const QStringList titles = menuTitles(window);
    // Only the first two titles and the last are fixed, so a menu may be added between them
    // without breaking this test.
    QCOMPARE(titles.mid(0, 2), (QStringList{"&Actions", "&Extras"}));
    QCOMPARE(titles.last(), QStringLiteral("&Help"));
    QCOMPARE(entriesOf(window, "&Help"),
             (QStringList{"&About Quillory", "&Keyboard Shortcuts"}));
    // The two menus that were there keep their entries, first and in order;
    // new entries come after them.
    QCOMPARE(entriesOf(window, "&Actions"),
             (QStringList{"&Save", "Goto &today", "Select &date", "&RawView on/off",
                          "Switch &jumble", "&Increase Font", "&Decrease Font", "&Exit"}));
    // Only the first four entries are compared, so Extras may grow at its end. The Actions menu
    // above is compared whole, and a new entry there needs a change here.
    QCOMPARE(entriesOf(window, "&Extras").mid(0, 4),
             (QStringList{"Session&Backup", "&Todo Overview", "&Jumble",
                          "DB &Folder selection"}));
}

void TestHelpAndKeys::aboutNamesVersionsAndFolder()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QString shown;
    bool ran = false;
    ModalAnswerer answerer;
    // The handler has to be in place before trigger(), since ran is checked as soon as trigger()
    // returns. It only records what it saw: a failing QVERIFY inside a lambda would leave the
    // lambda and not the test.
    answerer.handler = [&](QWidget *modal) {
        // The cast gives null for a modal widget of another class, which is then left alone with
        // ran still false.
        auto *about = qobject_cast<AboutDialog *>(modal);
        if (!about)
            return;
        ran = true;
        // The text is copied out before reject(), so the checks below don't depend on the dialog
        // outliving its close.
        shown = about->findChild<QLabel *>(QStringLiteral("aboutText"))->text();
        about->reject();
    };
    findAction(window, QStringLiteral("&About Quillory"))->trigger();
    QVERIFY(ran);
    QVERIFY2(shown.contains(QStringLiteral("Quillory " QUILLORY_VERSION)), qPrintable(shown));
    // qVersion() is the version of the Qt library loaded at run time, which can differ from the
    // one compiled against.
    QVERIFY2(shown.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())),
             qPrintable(shown));
    // No folder has been chosen yet, so the dialog names the current directory, written with the
    // platform's own separators.
    QVERIFY2(shown.contains(QDir::toNativeSeparators(QDir::currentPath())), qPrintable(shown));
    // What the files are, and how to search them outside the program.
    QVERIFY2(shown.contains(QStringLiteral("UTF-16 text files")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("iconv -f UTF-16 -t UTF-8 db2024.txt | grep word")),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(shown));

    // A chosen DB folder is where the files are kept from then on.
    QTemporaryDir chosen;
    QVERIFY(writeDiaryText(chosen.filePath("db2024.txt"), lines({M15, "theirs"})));
    // Answers the request for a folder with the path at once, so the test has no folder dialog to
    // deal with.
    window.askForFolder = [&](QWidget *) { return chosen.path(); };
    findAction(window, QStringLiteral("DB &Folder selection"))->trigger();
    QCOMPARE(window.state().dbFolder, chosen.path());
    // Cleared so that the second dialog has to set it again. The handler is still installed and
    // overwrites the text from the first run.
    ran = false;
    findAction(window, QStringLiteral("&About Quillory"))->trigger();
    QVERIFY(ran);
    QVERIFY2(shown.contains(QDir::toNativeSeparators(chosen.path())), qPrintable(shown));
}

void TestHelpAndKeys::aboutOpenFolderIsReported()
{
    DiaryFixture diary;
    AboutDialog about(QDir::currentPath(), nullptr);
    bool ran = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        // Compares the pointer, so only this very dialog gets the click.
        if (modal != &about)
            return;
        ran = true;
        about.findChild<QPushButton *>(QStringLiteral("openFolder"))->click();
    };
    // exec() blocks until the handler's click has closed the dialog. The request to open the
    // folder reaches the caller as the result code.
    QCOMPARE(about.exec(), int(AboutDialog::OpenFolder));
    QVERIFY(ran);
}

// The table is written by hand; every key the window answers to must be in it.
void TestHelpAndKeys::openFolderSaysWhenNothingOpensIt_data()
{
    QTest::addColumn<int>("opener"); // xdg-open's exit status, or -1 for none
    QTest::addColumn<bool>("warned");
    // The number is the exit status the fake reports. Only 0 counts as opened, so the rows with -1
    // and 3 both expect the warning.
    QTest::newRow("no xdg-open") << -1 << true;
    QTest::newRow("xdg-open finds no file manager") << 3 << true;
    QTest::newRow("xdg-open shows it") << 0 << false;
}

void TestHelpAndKeys::openFolderSaysWhenNothingOpensIt()
{
#if !defined(Q_OS_UNIX) || defined(Q_OS_MACOS)
    // Qt defines Q_OS_UNIX on macOS too, so the condition above has to exclude macOS by name.
    QSKIP("the folder is opened through xdg-open on Linux only");
#endif
    QFETCH(int, opener);
    QFETCH(bool, warned);
    // -1 is no exit status, so the fake gets 0 in that row. PATH is then replaced by an empty
    // folder, where no xdg-open can be found at all.
    FakeFileManager fileManager(qMax(opener, 0));
    QTemporaryDir empty;
    if (opener < 0)
        qputenv("PATH", empty.path().toLocal8Bit());
    ModalAnswerer answerer;
    openFolderInFileManager(QStringLiteral("/tmp"), nullptr);
    // The opener runs as a process of its own, so its record is polled for. This holds for status
    // 3 as well: the path is handed over before the opener reports that it failed.
    if (opener >= 0)
        QTRY_COMPARE(fileManager.opened(), QStringList{"/tmp"});
    if (warned) {
        QTRY_COMPARE(answerer.texts, QStringList{"No file manager could open \"/tmp\"."});
    } else {
        // That no message appears can't be polled for. The event loop runs for 300 ms, so a late
        // warning would still reach the answerer before the list is checked.
        QTest::qWait(300);
        QCOMPARE(answerer.texts, QStringList());
    }
}

void TestHelpAndKeys::keysTableListsEveryShortcut()
{
    DiaryFixture diary;
    // keyTable() takes no settings, so it is compared with a window that has the jumble view
    // enabled.
    diary.start.jumbleViewEnabled = true;
    MainWindow window(diary.start, diary.clock);
    QList<QKeySequence> listed;
    for (const KeyHelp &row : keyTable())
        listed << row.keys;

    QList<QKeySequence> answered;
    // shortcuts() gives all keys of an action; shortcut() would give the first one only and miss
    // keys such as Ctrl+PgUp.
    for (const QAction *action : window.findChildren<QAction *>())
        answered << action->shortcuts();
    for (const QShortcut *shortcut : window.findChildren<QShortcut *>())
        answered << shortcut->key();
    // Guards against an empty search: with no keys found, the first loop below would pass without
    // checking anything.
    QVERIFY(answered.size() >= 16);
    // The lists are compared in both directions. The first loop finds a key missing from the
    // table, the second a row left behind after its key was dropped. Order and duplicates play no
    // part.
    for (const QKeySequence &key : std::as_const(answered))
        QVERIFY2(listed.contains(key), qPrintable(key.toString() + " is not in the keys table"));
    for (const QKeySequence &key : std::as_const(listed))
        QVERIFY2(answered.contains(key), qPrintable(key.toString() + " is listed but not used"));

    bool ran = false;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        auto *table = modal->findChild<QTableWidget *>(QStringLiteral("keysTable"));
        if (!table)
            return;
        ran = true;
        QCOMPARE(table->rowCount(), int(keyTable().size()));
        // Row 1 has two keys in one cell, joined by a comma and a space. With the names Qt uses on
        // Linux that reads "Alt+Left, Ctrl+PgUp".
        QCOMPARE(table->item(1, 0)->text(),
                 QKeySequence(Qt::ALT | Qt::Key_Left).toString(QKeySequence::NativeText) + ", "
                         + QKeySequence(Qt::CTRL | Qt::Key_PageUp)
                                   .toString(QKeySequence::NativeText));
        qobject_cast<QDialog *>(modal)->reject();
    };
    findAction(window, QStringLiteral("&Keyboard Shortcuts"))->trigger();
    QVERIFY(ran);
}

// The Go menu holds the actions the keys already trigger, not copies: two
// actions with one key make the key ambiguous, and it does nothing.
void TestHelpAndKeys::goMenuShowsTheDayKeys()
{
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    QMenu *go = nullptr;
    for (QAction *entry : window.menuBar()->actions()) {
        // The menu is found by its title with the mnemonic. If none matches, go stays null and the
        // QVERIFY below ends the test before the pointer is used.
        if (entry->text() == QLatin1String("&Go"))
            go = entry->menu();
    }
    QVERIFY(go);
    QCOMPARE(entriesOf(window, "&Go"),
             (QStringList{"&Previous Day", "&Next Day", "Goto &today", "Select &date"}));
    const QList<QAction *> entries = go->actions();
    // The order of the keys counts: a menu shows an action's first shortcut, here Alt+Left.
    QCOMPARE(entries.at(0)->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Left),
                                  QKeySequence(Qt::CTRL | Qt::Key_PageUp)}));
    QCOMPARE(entries.at(1)->shortcuts(),
             (QList<QKeySequence>{QKeySequence(Qt::ALT | Qt::Key_Right),
                                  QKeySequence(Qt::CTRL | Qt::Key_PageDown)}));
    QCOMPARE(entries.at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(entries.at(3)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    // Compares pointers, so a second action with the same text and key would not pass.
    QCOMPARE(entries.at(2), findAction(window, QStringLiteral("Goto &today")));
    QCOMPARE(entries.at(3), findAction(window, QStringLiteral("Select &date")));

    // Maps each key to everything that answers to it. findChildren() returns an object once
    // however many menus show it, so a shared action counts as one owner, while two actions with
    // the same key give a list of two and fail with both names.
    QHash<QKeySequence, QStringList> owners;
    for (const QAction *action : window.findChildren<QAction *>()) {
        for (const QKeySequence &key : action->shortcuts())
            owners[key] << action->text();
    }
    for (const QShortcut *shortcut : window.findChildren<QShortcut *>())
        owners[shortcut->key()] << QStringLiteral("shortcut");
    for (auto owner = owners.cbegin(); owner != owners.cend(); ++owner)
        QVERIFY2(owner.value().size() == 1,
                 qPrintable(owner.key().toString() + " is taken by " + owner.value().join(", ")));

    // Each key still acts, through the entries.
    QTest::keySequence(window.textBox(), QKeySequence(Qt::ALT | Qt::Key_Right));
    // The steps below start on 15 January 2024: Alt+Right goes to the 16th, Ctrl+PgUp back to the
    // 15th, the menu entry to the 14th, and Ctrl+T to the 15th again, which is today by the
    // diary's clock.
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 16));
    QTest::keySequence(window.textBox(), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    entries.at(0)->trigger();
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 14));
    QTest::keySequence(window.textBox(), QKeySequence(Qt::CTRL | Qt::Key_T));
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
}

// Tab types a tab in the text box; F6 is the way out, to the date field and
// each open panel, and Shift+F6 the way back.
void TestHelpAndKeys::f6GoesRoundTheAreas()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    findAction(window, QStringLiteral("On This &Day"))->trigger();
    findAction(window, QStringLiteral("Search &Diary…"))->trigger();
    auto *onThisDay = window.findChild<QDockWidget *>(QStringLiteral("onThisDayPanel"));
    auto *search = window.findChild<QDockWidget *>(QStringLiteral("searchPanel"));
    QVERIFY(onThisDay && onThisDay->isVisible());
    QVERIFY(search && search->isVisible());
    // Opening a panel moves the focus into it, so the round has to be started from the text box on
    // purpose.
    window.textBox()->setFocus();
    QTRY_VERIFY(window.textBox()->hasFocus());

    // Names the area that holds the focus. The date field is checked for itself and for its
    // children, since its inner line edit may hold the focus. Anything unexpected comes back as
    // its class name, or "none", so a failure shows where the focus went.
    const auto where = [&]() -> QString {
        const QWidget *focus = QApplication::focusWidget();
        if (focus == window.textBox())
            return QStringLiteral("text");
        if (focus == window.dateSelector() || window.dateSelector()->isAncestorOf(focus))
            return QStringLiteral("date");
        if (search->isAncestorOf(focus))
            return QStringLiteral("search");
        if (onThisDay->isAncestorOf(focus))
            return QStringLiteral("onThisDay");
        return focus ? focus->metaObject()->className() : QStringLiteral("none");
    };
    QStringList went;
    for (int i = 0; i < 4; ++i) {
        // The key goes to whatever has the focus at that moment, so each press carries on from
        // where the one before ended. Four presses pass the three other areas and come back to the
        // text.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        went << where();
    }
    // The round does not follow the order of opening: On This Day was opened first but comes after
    // Search.
    QCOMPARE(went, (QStringList{"date", "search", "onThisDay", "text"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    QCOMPARE(where(), QStringLiteral("onThisDay"));

    // A closed panel is left out.
    findAction(window, QStringLiteral("On This &Day"))->trigger();
    QVERIFY(!onThisDay->isVisible());
    window.textBox()->setFocus();
    QTest::keyClick(window.textBox(), Qt::Key_F6, Qt::ShiftModifier);
    // The same key from the same place reached On This Day while that panel was open; now it
    // passes on to the next one back.
    QCOMPARE(where(), QStringLiteral("search"));
    // The text box's own Tab still types a tab.
    window.textBox()->setFocus();
    QTest::keyClick(window.textBox(), Qt::Key_Tab);
    QVERIFY(window.textBox()->toPlainText().contains(QLatin1Char('\t')));
}

void TestHelpAndKeys::panelSwitchedOnTakesTheFocus_data()
{
    // The entry is the menu text that switches the panel, and the panel is the object name the
    // dock is found by.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("panel");
    QTest::newRow("on this day") << "On This &Day" << "onThisDayPanel";
    QTest::newRow("tags") << "T&ags" << "tagsPanel";
}

void TestHelpAndKeys::panelSwitchedOnTakesTheFocus()
{
    QFETCH(QString, entry);
    QFETCH(QString, panel);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // The focus starts in the text box, so finding it in the panel later proves that it moved.
    window.textBox()->setFocus();
    QTRY_VERIFY(window.textBox()->hasFocus());
    findAction(window, entry)->trigger();
    auto *dock = window.findChild<QDockWidget *>(panel);
    QVERIFY(dock && dock->isVisible());
    QTRY_VERIFY(dock->isAncestorOf(QApplication::focusWidget()));
    // Switched off, the panel gives the focus back to the window.
    findAction(window, entry)->trigger();
    QVERIFY(!dock->isVisible());
    // Checks only that the focus has left the hidden panel, not which widget got it.
    QVERIFY(!dock->isAncestorOf(QApplication::focusWidget()));
}

// The manual page is written by hand: every key of the keys table is in its
// KEYS section, and every menu and menu entry is named in it, as the menus
// read on screen (without the mnemonic's &; "..." for "…").
void TestHelpAndKeys::manualNamesEveryKeyAndMenuEntry()
{
    QFile source(QStringLiteral(MAN_PAGE_SOURCE));
    QVERIFY2(source.open(QIODevice::ReadOnly), MAN_PAGE_SOURCE);
    const QString page = QString::fromUtf8(source.readAll());
    // The line breaks on both sides tie the match to a heading line, so the word KEYS in running
    // text is not taken for the section.
    const qsizetype keysStart = page.indexOf(QLatin1String("\n# KEYS\n"));
    QVERIFY(keysStart >= 0);
    // The section ends at the next heading of the same level. The search starts one character on,
    // because the KEYS heading itself begins with the text searched for.
    const QString keys = page.mid(keysStart, page.indexOf(QLatin1String("\n# "), keysStart + 1)
                                                     - keysStart);
    int keysChecked = 0;
    for (const KeyHelp &row : keyTable()) {
        for (const QKeySequence &key : row.keys) {
            // The portable form is the same on every platform. The manual spells out the page
            // keys, so "Ctrl+PgUp" is looked up as "Ctrl+Page Up".
            QString name = key.toString(QKeySequence::PortableText);
            name.replace(QLatin1String("PgUp"), QLatin1String("Page Up"))
                    .replace(QLatin1String("PgDown"), QLatin1String("Page Down"));
            // The key must stand alone. The part before it keeps "F6" from being found inside
            // "Shift+F6", and the part after it keeps "Ctrl+P" from being found in "Ctrl+Page Up".
            // Escaping is needed because the plus signs would otherwise be read as repetition.
            const QRegularExpression named(QStringLiteral("(?<![\\w+])%1(?!\\w)")
                                                   .arg(QRegularExpression::escape(name)));
            QVERIFY2(named.match(keys).hasMatch(),
                     qPrintable(name + " is in the keys table but not in the manual's KEYS"));
            ++keysChecked;
        }
    }
    // A lower bound, so the test can't pass because the table came back nearly empty.
    QVERIFY(keysChecked >= 20);

    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    MainWindow window(diary.start, diary.clock);
    // Folds line breaks and runs of spaces into single spaces, so a name wrapped over two lines of
    // the page is still found.
    const QString text = page.simplified();
    const auto shown = [](QString entry) {
        entry.remove(QLatin1Char('&')).replace(QStringLiteral("…"), QStringLiteral("..."));
        // A menu's copy of a tool bar button shows the button's keys after a tab.
        entry = entry.section(QLatin1Char('\t'), 0, 0);
        // "Spelling (no dictionary installed)" says what the machine lacks.
        return entry.section(QStringLiteral(" ("), 0, 0);
    };
    int entriesChecked = 0;
    for (const QString &title : menuTitles(window)) {
        // A menu title must stand between asterisks, as emphasis in the page; an entry below may
        // appear in any form.
        QVERIFY2(text.contains(QStringLiteral("*%1*").arg(shown(title))),
                 qPrintable(shown(title) + " is a menu the manual page does not name"));
        for (const QString &entry : entriesOf(window, title)) {
            if (entry.isEmpty())
                continue; // a separator
            QVERIFY2(text.contains(shown(entry)),
                     qPrintable(shown(entry) + " in " + shown(title)
                                + " is not named in the manual page"));
            ++entriesChecked;
        }
    }
    QVERIFY(entriesChecked >= 30);
}

void TestHelpAndKeys::dayKeysSaveAndMove_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QDate>("arrival");

    QTest::newRow("Alt+Left") << QKeySequence(Qt::ALT | Qt::Key_Left) << QDate(2024, 1, 14);
    QTest::newRow("Alt+Right") << QKeySequence(Qt::ALT | Qt::Key_Right) << QDate(2024, 1, 16);
    QTest::newRow("Ctrl+PgUp") << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << QDate(2024, 1, 14);
    QTest::newRow("Ctrl+PgDown") << QKeySequence(Qt::CTRL | Qt::Key_PageDown)
                                 << QDate(2024, 1, 16);
}

void TestHelpAndKeys::dayKeysSaveAndMove()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QDate, arrival);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    // The arrival day is filled in on disk after the window was built, so seeing "waiting" later
    // proves that the move read the file again. If the empty day were not in the file, nothing
    // would be replaced and the comparison of the text below would fail.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"),
                           readDiaryText(diary.path("db2024.txt"))
                                   .replace(dayText(arrival, QString()),
                                            dayText(arrival, QStringLiteral("waiting")))));
    typeInto(window, QStringLiteral("written today"));

    QTest::keySequence(window.textBox(), keys);
    QCOMPARE(window.dateSelector()->date(), arrival);
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("waiting\n"));
    QCOMPARE(unsavedMarkerOf(window), QString());
    // Looks for the marker and the text together, so the words must be saved under the 15th and
    // not under the day arrived at.
    QVERIFY2(readDiaryText(diary.path("db2024.txt"))
                     .contains(dayText(QDate(2024, 1, 15), QStringLiteral("written today"))),
             "the day left was not saved");

    // The keys work from the date field too, and across the year's end.
    window.dateSelector()->setFocus();
    // Picks the edge of the year that the key crosses: a backward key starts on 1 January 2024 and
    // ends in 2023, a forward key starts on 31 December and ends in 2025.
    chooseDate(window, arrival < QDate(2024, 1, 15) ? QDate(2024, 1, 1) : QDate(2024, 12, 31));
    QTest::keySequence(window.dateSelector(), keys);
    QCOMPARE(window.dateSelector()->date().year(), arrival < QDate(2024, 1, 15) ? 2023 : 2025);
    QVERIFY(QFile::exists(diary.path(arrival < QDate(2024, 1, 15) ? "db2023.txt" : "db2025.txt")));
}

void TestHelpAndKeys::dayKeysInRawView()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    findAction(window, QStringLiteral("&RawView on/off"))->trigger();
    QVERIFY(window.state().showRawDBFlag);
    QTest::keySequence(window.textBox(), QKeySequence(Qt::ALT | Qt::Key_Right));
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 16));
    // The move must leave the raw view on and not fall back to the view of one day.
    QVERIFY(window.state().showRawDBFlag);
    // As after a pick in the date selector: the new day's marker is marked.
    QCOMPARE(highlightedLine(window), dateMarker(QDate(2024, 1, 16)));
}

void TestHelpAndKeys::dayKeysAreInertInTheJumble()
{
    DiaryFixture diary;
    diary.start.jumbleViewEnabled = true;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    findAction(window, QStringLiteral("Switch &jumble"))->trigger();
    QVERIFY(window.state().showJumbleFlag);
    // The typed text leaves something unsaved, so a key that saved without moving would be noticed
    // too.
    typeInto(window, QStringLiteral("loose note"));
    for (QKeyCombination keys : {Qt::ALT | Qt::Key_Left, Qt::ALT | Qt::Key_Right,
                                 Qt::CTRL | Qt::Key_PageUp, Qt::CTRL | Qt::Key_PageDown})
        QTest::keySequence(window.textBox(), QKeySequence(keys));
    QVERIFY(window.state().showJumbleFlag);
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    // An ignored key does neither half of its work: the date stays, the text is still marked
    // unsaved, and jumble.txt holds nothing.
    QCOMPARE(unsavedMarkerOf(window), unsavedMarker);
    QCOMPARE(readBytes(diary.path("jumble.txt")), QByteArray());
}

void TestHelpAndKeys::dayKeyKeepsTheDayWhenTheSaveFails()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    typeInto(window, QStringLiteral("unsaved"));
    const QByteArray before = readBytes(diary.path("db2024.txt"));
    ModalAnswerer answerer;
    fileio::resetFaults();
    // ENOSPC is the system's error for a full disk. The plan is made after the window has opened
    // and the text is typed, and cleared right after the key, so that it covers just the save.
    fileio::injectFault(1, ENOSPC, fileio::FaultMode::Persistent);
    QTest::keySequence(window.textBox(), QKeySequence(Qt::ALT | Qt::Key_Right));
    fileio::resetFaults();
    // Exactly one message: the failure is reported, and not repeated for the move that was given
    // up.
    QCOMPARE(answerer.texts.size(), 1);
    QCOMPARE(window.dateSelector()->date(), QDate(2024, 1, 15));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("unsaved\n"));
    QCOMPARE(unsavedMarkerOf(window), unsavedMarker);
    // Compares the raw bytes, so a failed save may not leave even a partly written year file.
    QCOMPARE(readBytes(diary.path("db2024.txt")), before);
}

void TestHelpAndKeys::zoomInKeys_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("Ctrl++") << QKeySequence(Qt::CTRL | Qt::Key_Plus);
    // On many layouts plus is typed with Shift on the equals key, so Ctrl+= is the same key
    // without Shift.
    QTest::newRow("Ctrl+=") << QKeySequence(Qt::CTRL | Qt::Key_Equal);
}

void TestHelpAndKeys::zoomInKeys()
{
    QFETCH(QKeySequence, keys);
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(showActive(window));
    const int before = window.state().fontPointSize;
    QTest::keySequence(window.textBox(), keys);
    // Both are checked, since the size kept in the state and the font the text box really uses
    // could drift apart.
    QCOMPARE(window.state().fontPointSize, before + 1);
    QCOMPARE(window.textBox()->font().pointSize(), before + 1);
}

// Builds a full QApplication, which the widgets need. The .moc file is included below because the
// class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestHelpAndKeys)
#include "tst_help_and_keys.moc"
