// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

QSettings store()
{
    // QSettings can be neither copied nor moved. Returning it works because the unnamed object is
    // built directly in the caller, so this must not become a named local.
    return QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
}

void storeValue(const QString &key, const QVariant &value)
{
    // The object writes its pending change when it is destroyed at the end of this function, so
    // the value is in place before the test makes its window.
    QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    settings.setValue(key, value);
}

} // namespace

// The tests put values into the settings store or the start state, make a MainWindow and look at
// what it made of them, or close it and look at what it stored. Stored values go in before the
// window is made, since it reads them while it is constructed. ModalAnswerer stands in for the
// user wherever a dialog opens.
class TestSettings : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();

    void firstStartUsesDefaults();
    void settingsSurviveRestart();
    void oddStoredValues_data();
    void oddStoredValues();
    void switchesReadTrueOnly_data();
    void switchesReadTrueOnly();
    void closeWithoutChangesAsksNothing();
    void closeAsksAndAnswerDecides_data();
    void closeAsksAndAnswerDecides();
    void failedSaveOnCloseKeepsWindowOpen();
    void closeQuestionSaysWhatEachAnswerDoes();
    void absurdGeometryFitsTheScreen_data();
    void absurdGeometryFitsTheScreen();
    void missingFolderAsksWhatToDo_data();
    void missingFolderAsksWhatToDo();
    void unwritableSettingsAreReported();
};

void TestSettings::initTestCase()
{
    isolateSettings();
    // A failure here keeps Qt Test from running the tests at all, so they cannot work on the
    // user's own settings.
    QVERIFY(QStandardPaths::isTestModeEnabled());
}

void TestSettings::firstStartUsesDefaults()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    const DiaryState &state = window.state();
    QCOMPARE(window.pos(), QPoint(50, 50));
    QCOMPARE(window.size(), QSize(400, 200));
    QVERIFY(!state.backupFlag);
    QVERIFY(!state.jumbleViewEnabled);
    QVERIFY(!state.showJumbleFlag);
    QVERIFY(!state.undoneTrackerFlag);
    // An empty folder stands for the working directory, which is why the year file is expected
    // directly in the fixture's folder below.
    QCOMPARE(state.dbFolder, QString());
    QCOMPARE(state.fontPointSize, 10);
    // The year file is made on start, before a word is typed; its name takes the year from the
    // fixture's clock.
    QVERIFY(QFile::exists(diary.path("db2024.txt")));
}

void TestSettings::settingsSurviveRestart()
{
    DiaryFixture diary;
    const QString folder = diary.path("notes");
    {
        // These values go in through the start state and not through the store, so what is found
        // there later was written by the window on closing.
        diary.start.dbFolder = folder;
        diary.start.fontPointSize = 14;
        diary.start.backupFlag = true;
        diary.start.jumbleViewEnabled = true;
        diary.start.undoneTrackerFlag = true;
        MainWindow window(diary.start, diary.clock);
        window.move(120, 80);
        window.resize(520, 330);
        // Closing stores the settings, and the block ends here so that the first window is gone
        // before the second one is made.
        QVERIFY(window.close());
    }
    QSettings settings = store();
    QCOMPARE(settings.value("pos").toPoint(), QPoint(120, 80));
    QCOMPARE(settings.value("size").toSize(), QSize(520, 330));
    QCOMPARE(settings.value("dbFolder").toString(), folder);
    QCOMPARE(settings.value("fontPointSize").toInt(), 14);
    // Read as text, because "true" in small letters is the spelling that switches a setting on;
    // see switchesReadTrueOnly.
    for (const char *key : {"backup", "jumbleViewEnabled", "undoneTrackerFlag"})
        QCOMPARE(settings.value(key).toString(), QStringLiteral("true"));
    // Enabling the jumble view does not mean that the jumble is shown; the two are stored apart.
    QCOMPARE(settings.value("showJumbleFlag").toString(), QStringLiteral("false"));

    // Takes a fresh state, because diary.start still carries the values set above and would hide a
    // setting that was not read back.
    MainWindow again(startingDiaryState(diary.clock.today()), diary.clock);
    const DiaryState &state = again.state();
    QCOMPARE(again.pos(), QPoint(120, 80));
    QCOMPARE(again.size(), QSize(520, 330));
    QCOMPARE(state.dbFolder, folder);
    QCOMPARE(state.fontPointSize, 14);
    QVERIFY(state.backupFlag);
    QVERIFY(state.jumbleViewEnabled);
    QVERIFY(state.undoneTrackerFlag);
    QVERIFY(!state.showJumbleFlag);
    // The stored folder is not just remembered but used: the year file is there.
    QVERIFY(QFile::exists(folder + "/db2024.txt"));
}

void TestSettings::oddStoredValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    // The defaults that firstStartUsesDefaults checks. A row stores one odd value, so the other
    // columns hold these.
    const QPoint p(50, 50);
    const QSize s(400, 200);
    // Zero, an empty text and "big" all give 0 when read as a number, and 0 means the default of
    // 10.
    QTest::newRow("font size zero") << "fontPointSize" << QVariant(0) << 10 << p << s;
    QTest::newRow("font size empty") << "fontPointSize" << QVariant(QString()) << 10 << p << s;
    QTest::newRow("font size not a number") << "fontPointSize" << QVariant("big") << 10 << p << s;
    // Only 0 is replaced by the default; -3 comes through as stored.
    QTest::newRow("negative font size") << "fontPointSize" << QVariant(-3) << -3 << p << s;
    // A number stored as text still counts, since it converts: "12" gives 12.
    QTest::newRow("font size as text") << "fontPointSize" << QVariant("12") << 12 << p << s;
    // Text does not convert to a point, so the default position is used; the size row below works
    // the same way.
    QTest::newRow("position as text") << "pos" << QVariant("10,10") << 10 << p << s;
    // A well-formed point is not enough: the window also has to land on a screen, or the user
    // could not reach it.
    QTest::newRow("position off every screen") << "pos" << QVariant(QPoint(90000, 90000)) << 10 << p << s;
    QTest::newRow("size as text") << "size" << QVariant("500x300") << 10 << p << s;
    QTest::newRow("empty size") << "size" << QVariant(QSize(0, 0)) << 10 << p << s;
}

void TestSettings::oddStoredValues()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(int, fontSize);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    DiaryFixture diary;
    storeValue(key, value);
    MainWindow window(diary.start, diary.clock);
    // All three are compared in every row, so an odd value under one key is also shown not to
    // disturb the others.
    QCOMPARE(window.state().fontPointSize, fontSize);
    QCOMPARE(window.pos(), position);
    QCOMPARE(window.size(), size);
}

// Only "true" in small letters, or a stored bool that reads as such, turns a switch on. QVariant's
// own conversion to bool would also accept "TRUE", "1" and "yes", so these rows fail if the
// reading is changed to toBool.
void TestSettings::switchesReadTrueOnly_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("on");
    QTest::newRow("stored on") << QVariant(true) << true;
    QTest::newRow("text true") << QVariant("true") << true;
    QTest::newRow("stored off") << QVariant(false) << false;
    QTest::newRow("upper case") << QVariant("TRUE") << false;
    QTest::newRow("one") << QVariant("1") << false;
    QTest::newRow("yes") << QVariant("yes") << false;
}

void TestSettings::switchesReadTrueOnly()
{
    QFETCH(QVariant, value);
    QFETCH(bool, on);
    DiaryFixture diary;
    // The same value goes under three keys, since the three switches have to follow one rule.
    storeValue("backup", value);
    storeValue("undoneTrackerFlag", value);
    storeValue("jumbleViewEnabled", value);
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(window.state().backupFlag, on);
    QCOMPARE(window.state().undoneTrackerFlag, on);
    QCOMPARE(window.state().jumbleViewEnabled, on);
    // The backup switch acts on start already: the folder is there when it is on and is not made
    // when it is off.
    QCOMPARE(QDir(diary.path("Backup")).exists(), on);
}

void TestSettings::closeWithoutChangesAsksNothing()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    window.show();
    // The answerer is there to record a question that should not come; without it, such a question
    // would block the test.
    ModalAnswerer answerer(QMessageBox::No);
    QVERIFY(window.close());
    QVERIFY(answerer.texts.isEmpty());
    // The settings are stored on closing even when there is no text to save.
    QVERIFY(store().contains("pos"));
}

// The day column is the text expected between the two markers after closing. The box shows "old"
// with a line break after it, and saving ends the text with one more, so a saved day gains an
// empty line: "old\r\n\r\n". After No the file keeps "old\r\n".
void TestSettings::closeAsksAndAnswerDecides_data()
{
    QTest::addColumn<bool>("typed");
    // An int, so that the button fits a plain column; the test casts it back. NoButton marks the
    // row that presses Enter.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("day");
    QTest::newRow("typed, yes") << true << int(QMessageBox::Yes) << "new\r\nold\r\n\r\n";
    QTest::newRow("typed, no") << true << int(QMessageBox::No) << "old\r\n";
    // Enter takes the default answer, which must keep the words.
    QTest::newRow("typed, Enter") << true << int(QMessageBox::NoButton) << "new\r\nold\r\n\r\n";
    // Nothing is typed here, yet taking the flag off is a change of its own and brings up the same
    // question.
    QTest::newRow("mark done only, yes") << false << int(QMessageBox::Yes) << "old\r\n\r\n";
    QTest::newRow("mark done only, no") << false << int(QMessageBox::No) << "old\r\n";
}

void TestSettings::closeAsksAndAnswerDecides()
{
    QFETCH(bool, typed);
    QFETCH(int, answer);
    QFETCH(QString, day);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15 + "++++", "old", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    if (typed)
        typeInto(window, QStringLiteral("new\n"));
    else
        window.markDone();
    ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
    if (answer == QMessageBox::NoButton) {
        // The handler takes the place of the fixed answer, so it has to record the title and the
        // text itself for the checks below.
        answerer.handler = [&answerer](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            // Once a title is recorded, further calls do nothing, so the question is listed and
            // answered once.
            if (!box || !answerer.titles.isEmpty())
                return;
            answerer.titles << box->windowTitle();
            answerer.texts << box->text();
            // Return goes to the box and not to a button, so the default button decides.
            QTest::keyClick(box, Qt::Key_Return);
        };
    }
    QVERIFY(window.close());
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Indhold ikke gemt")});
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("Vil du gemme, før du lukker ned?")});
    // A save writes the marker without the flag, in the typed rows as well. No leaves the flag in
    // the file.
    const QString marker = answer == QMessageBox::No ? M15 + "++++" : M15;
    // The next day's marker has to follow unchanged, as only the shown day is rewritten.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), marker + "\r\n" + day + M16 + "\r\n");
    QVERIFY(store().contains("pos"));
}

void TestSettings::failedSaveOnCloseKeepsWindowOpen()
{
    DiaryFixture diary;
    const QString old = lines({M15, "old", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), old));
    MainWindow window(diary.start, diary.clock);
    window.show();
    typeInto(window, QStringLiteral("keep me "));
    ModalAnswerer answerer(QMessageBox::Yes);
    // From the first file step on everything fails, so the save chosen with Yes cannot get
    // through.
    fileio::injectFault(1, EIO, fileio::FaultMode::Persistent);
    QVERIFY(!window.close());
    // Lifted before the file is read, and so that the second close can save.
    fileio::resetFaults();
    QVERIFY(window.isVisible());
    // The first text is the question whether to save, the second the report of the failure, which
    // has to name the file.
    QCOMPARE(answerer.texts.size(), 2);
    QVERIFY2(answerer.texts.at(1).contains("db2024.txt"), qPrintable(answerer.texts.at(1)));
    QCOMPARE(window.textBox()->toPlainText(), QStringLiteral("keep me old\n"));
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), old);

    // The same answerer says Yes again. With the fault gone the words kept in the window reach the
    // file, so nothing had to be typed twice.
    QVERIFY(window.close());
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), lines({M15, "keep me old", "", M16}));
}

// The title and question stay as they are; the line under them says what
// each button does, for a user who does not read Danish.
void TestSettings::closeQuestionSaysWhatEachAnswerDoes()
{
    DiaryFixture diary;
    MainWindow window(diary.start, diary.clock);
    window.show();
    typeInto(window, QStringLiteral("unsaved"));
    // These stand before the answerer because its handler writes to them by reference; they must
    // outlive it.
    QString title;
    QString text;
    QString informative;
    QMessageBox::StandardButtons buttons;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A title already filled in means the question was answered, so a later call leaves the
        // values as they are.
        if (!box || !title.isEmpty())
            return;
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        buttons = box->standardButtons();
        // Clicked last, after the texts and buttons have been read, because the click ends the
        // question.
        box->button(QMessageBox::Cancel)->click();
    };
    // Cancel makes close() return false: the window stays, with its words still marked as unsaved.
    QVERIFY(!window.close());
    QCOMPARE(title, QStringLiteral("Indhold ikke gemt"));
    QCOMPARE(text, QStringLiteral("Vil du gemme, før du lukker ned?"));
    QCOMPARE(informative,
             QStringLiteral("Yes saves your changes, No drops them, Cancel goes back to writing."));
    QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QVERIFY(window.isVisible());
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
}

// A position on the screen is kept even if the size is absurd, so 60,70 stays 60,70. A position
// off the screen falls back to the default of 50,50.
void TestSettings::absurdGeometryFitsTheScreen_data()
{
    QTest::addColumn<QSize>("storedSize");
    QTest::addColumn<QPoint>("storedPos");
    QTest::addColumn<QPoint>("position");
    // At these limits plain sums no longer fit: the largest int as position plus the largest int
    // as width overflows.
    const int most = std::numeric_limits<int>::max();
    const int least = std::numeric_limits<int>::min();
    QTest::newRow("size 100000") << QSize(100000, 100000) << QPoint(60, 70) << QPoint(60, 70);
    QTest::newRow("size INT_MAX") << QSize(most, most) << QPoint(60, 70) << QPoint(60, 70);
    // Each side has to be limited on its own: the width of 300 is harmless, the height is not.
    QTest::newRow("one side too long") << QSize(300, 100000) << QPoint(60, 70) << QPoint(60, 70);
    QTest::newRow("size and position 100000")
            << QSize(100000, 100000) << QPoint(100000, 100000) << QPoint(50, 50);
    QTest::newRow("position INT_MAX") << QSize(most, most) << QPoint(most, most) << QPoint(50, 50);
    QTest::newRow("position INT_MIN") << QSize(400, 200) << QPoint(least, least) << QPoint(50, 50);
}

// Such values once crashed every start, or took minutes and gigabytes.
void TestSettings::absurdGeometryFitsTheScreen()
{
    QFETCH(QSize, storedSize);
    QFETCH(QPoint, storedPos);
    QFETCH(QPoint, position);
    DiaryFixture diary;
    storeValue("size", storedSize);
    storeValue("pos", storedPos);
    MainWindow window(diary.start, diary.clock);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The free area of the whole desktop, which may span several screens.
    const QRect room = QGuiApplication::primaryScreen()->availableVirtualGeometry();
    // The screen differs between machines, so the test asks only that the window fits and prints
    // the numbers if it does not.
    QVERIFY2(window.width() <= room.width() && window.height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(window.width()).arg(window.height())
                                .arg(room.width()).arg(room.height())));
    QCOMPARE(window.pos(), position);
}

void TestSettings::missingFolderAsksWhatToDo_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("folderAfter"); // relative to the fixture
    QTest::addColumn<bool>("missingMade");
    // The answers are the standard buttons behind the box's own labels: Yes creates the folder,
    // Open chooses another and Ignore uses the working directory.
    QTest::newRow("create it") << int(QMessageBox::Yes) << "gone" << true;
    QTest::newRow("choose another") << int(QMessageBox::Open) << "other" << false;
    QTest::newRow("use the working directory") << int(QMessageBox::Ignore) << "" << false;
}

// A chosen folder on a drive that is not mounted is not made again silently:
// the words written next would hide under the mount point.
void TestSettings::missingFolderAsksWhatToDo()
{
    QFETCH(int, answer);
    QFETCH(QString, folderAfter);
    QFETCH(bool, missingMade);
    DiaryFixture diary;
    const QString missing = diary.path("gone");
    // This folder has to exist before the dialog is asked to choose it.
    QVERIFY(QDir().mkpath(diary.path("other")));
    storeValue("dbFolder", missing);
    // The question comes while the window is being constructed, so the answerer has to be ready
    // before that.
    ModalAnswerer answerer;
    QStringList questions;
    QStringList buttons;
    // Handles up to two dialogs in a row: the question, and after "choose another" also the folder
    // dialog it opens.
    answerer.handler = [&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            questions << box->text();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->button(QMessageBox::StandardButton(answer))->click();
        } else if (auto *chooser = qobject_cast<QFileDialog *>(modal)) {
            typeIntoFileDialog(chooser, diary.path("other"));
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(chooser, "accept");
        }
    };
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(questions.size(), 1);
    QVERIFY2(questions.first().contains(QDir::toNativeSeparators(missing)), qPrintable(questions.first()));
    for (const char *text : {"Create It", "Choose Another...", "Use Working Directory"})
        QVERIFY2(buttons.contains(QString::fromLatin1(text)), qPrintable(buttons.join(", ")));
    const QString expected = folderAfter.isEmpty() ? QString() : diary.path(folderAfter);
    // Both sides are cleaned, so that a trailing or doubled slash does not count as a difference.
    QCOMPARE(QDir::cleanPath(window.state().dbFolder), QDir::cleanPath(expected));
    // The missing folder may appear only if the user asked for it.
    QCOMPARE(QFileInfo::exists(missing), missingMade);
    // The year file shows which folder is really in use; for an empty one that is the fixture's
    // own folder.
    QVERIFY(QFile::exists((expected.isEmpty() ? diary.path(QString()) : expected) + "/db2024.txt"));
}

void TestSettings::unwritableSettingsAreReported()
{
    DiaryFixture diary;
    // A folder where the settings file belongs: written by no one, root included.
    const QString settingsFile = store().fileName();
    // An earlier test may have left the file, and a folder cannot be made while a file has that
    // name.
    QVERIFY(!QFileInfo::exists(settingsFile) || QFile::remove(settingsFile));
    QVERIFY(QDir().mkpath(settingsFile));
    {
        MainWindow window(diary.start, diary.clock);
        window.show();
        ModalAnswerer answerer;
        // The window still closes: settings that cannot be stored are reported, but do not hold
        // the user back.
        QVERIFY(window.close());
        QCOMPARE(answerer.texts.size(), 1);
        QVERIFY2(answerer.texts.first().contains(QDir::toNativeSeparators(settingsFile)),
                 qPrintable(answerer.texts.first()));
    }
    // The path has to be free again, or the second window could not store its settings either.
    QVERIFY(QDir(settingsFile).removeRecursively());
    // Written, nothing to say.
    MainWindow window(diary.start, diary.clock);
    window.show();
    ModalAnswerer answerer;
    QVERIFY(window.close());
    QVERIFY(answerer.texts.isEmpty());
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
