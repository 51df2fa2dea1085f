// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "main_window.h"
#include "recovery.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <cerrno>
#include <cstring>

// What the window does so that no typed word is lost: the close question
// keeps the window unless told No, raw view never puts a marker under the
// first keystroke, unsaved text is copied aside once typing pauses, the copy
// a killed instance left is offered at start-up, and session backups stay
// bounded.

namespace {

// Stores a setting for a window made afterwards. The temporary QSettings writes its changes out
// when it is destroyed, at the end of the statement.
void storeValue(const QString &key, const QVariant &value)
{
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).setValue(key, value);
}

// Recovery copies kept (not set aside) for the DB folder of the test, the
// working directory.
QStringList copiesOfThisDiary(const QString &subfolder = QString())
{
    // The subfolder is appended as it stands, so it needs its own leading slash.
    const QString folder = recovery::defaultFolder() + subfolder;
    // Finds what the names of this diary's copies have in common: the path for an instance called
    // "x" loses its folder and extension, then the "x" itself. A name of the form "<common>x.rec"
    // thus gives the pattern "<common>*.rec", which matches the copies of other instances too.
    // This holds only while the instance name comes last before the extension.
    const QString prefix = QFileInfo(recovery::copyPath(folder, QString(), QStringLiteral("x")))
                                   .completeBaseName()
                                   .chopped(1);
    return QDir(folder).entryList({prefix + QStringLiteral("*.rec")}, QDir::Files);
}

// A copy as an instance that was killed leaves it: written, lock let go.
bool leaveCopy(ViewKind view, const QString &textInFile, const QString &shown)
{
    recovery::Record record;
    // The empty folder name stands for the working directory, here and in copyPath() above. The
    // record holds it as an absolute path.
    record.dbFolder = recovery::absoluteDbFolder(QString());
    record.view = view;
    // The jumble belongs to no day, so its record stays without a date.
    if (view != ViewKind::Jumble)
        record.date = QDate(2024, 1, 15);
    record.textInFile = textInFile;
    record.shown = shown;
    record.changed = QDateTime(QDate(2024, 1, 15), QTime(8, 5));
    // The object ends when this function returns, and the file stays behind without a running
    // owner. leftCopyIsOffered() looks for "99-dead" to tell this copy from one the new window
    // writes.
    recovery::InstanceCopy copy(recovery::defaultFolder(), QString(), QStringLiteral("99-dead"));
    QString error;
    if (!copy.write(record, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

// The text box separates lines with \n, while the diary files use \r\n. Expected values for the
// window and for the file therefore differ in their line ends.
QString textOf(const MainWindow &window)
{
    return window.textBox()->toPlainText();
}

// Empty while copies can be written. The label is found by its object name, which has to stay the
// same in the window.
QString recoveryMarkOf(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("recoveryMark"))->text();
}

// Long enough for the copy written 2 seconds after the last keystroke.
constexpr int copyWait = 6000;

} // namespace

// The order within a test matters. Diary files, settings and a left copy come first, because the
// window makes its session backup and offers the copy while it is being constructed. A
// ModalAnswerer has to exist before any step that may ask, or the modal question would wait for a
// user.
class TestRecoveryWindow : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void initTestCase();
    void cleanup();

    void closeQuestion_data();
    void closeQuestion();
    void rawViewFirstKeystrokeKeepsMarker();
    void copyFollowsTyping_data();
    void copyFollowsTyping();
    void failedCopyIsMarkedOnce();
    void leftCopyIsOffered_data();
    void leftCopyIsOffered();
    void copyEqualToFileGoesSilently();
    void offerOpensOverTheWindow();
    void restoredWordsMergeWithOthers();
    void rawCopyOverChangedFile_data();
    void rawCopyOverChangedFile();
    void backupsBeyondLimitArePruned_data();
    void backupsBeyondLimitArePruned();
};

void TestRecoveryWindow::initTestCase()
{
    // Has to stay first: the next step deletes the recovery folder with everything in it, wherever
    // defaultFolder() points by then.
    isolateSettings();
    // What earlier runs left (copies set aside are kept for days) would
    // blur what each test looks for.
    QVERIFY(QDir(recovery::defaultFolder()).removeRecursively());
}

void TestRecoveryWindow::cleanup()
{
    // Also runs after a test that failed halfway, so a lasting fault planned there does not make
    // the file work of the next test fail.
    fileio::resetFaults();
}

void TestRecoveryWindow::closeQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    // What stands between the two day markers in the file afterwards.
    QTest::addColumn<QString>("dayAfter");
    QTest::newRow("Cancel keeps the window") << "cancel" << false << "old\r\n";
    QTest::newRow("Escape keeps the window") << "escape" << false << "old\r\n";
    QTest::newRow("closing the question keeps the window") << "close box" << false << "old\r\n";
    // The words are typed in front of "old". Saving leaves an empty line before the next marker,
    // hence the second \r\n, while the rows that do not save keep the file's single one.
    QTest::newRow("Enter saves (Yes is the default)") << "enter" << true << "new old\r\n\r\n";
    QTest::newRow("No drops the text") << "no" << true << "old\r\n";
}

void TestRecoveryWindow::closeQuestion()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(QString, dayAfter);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    typeInto(window, QStringLiteral("new "));

    bool asked = false;
    {
        // close() does not return until the question is answered, so the handler has to be in
        // place beforehand; it runs inside that call.
        ModalAnswerer answerer;
        answerer.handler = [&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            // The title says "Content not saved" and the text "Do you want to save before you
            // close down?" Both are compared word for word, so a change of wording in the window
            // has to be made here too.
            QCOMPARE(box->windowTitle(), QStringLiteral("Indhold ikke gemt"));
            QCOMPARE(box->text(), QStringLiteral("Vil du gemme, før du lukker ned?"));
            QCOMPARE(box->standardButtons(),
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
            // A failed check above returns from the handler only, not from the test. Setting the
            // flag after the checks means it also tells that they passed.
            asked = true;
            if (answer == QLatin1String("cancel"))
                box->button(QMessageBox::Cancel)->click();
            else if (answer == QLatin1String("escape"))
                QTest::keyClick(box, Qt::Key_Escape);
            else if (answer == QLatin1String("close box"))
                box->close();
            else if (answer == QLatin1String("enter"))
                QTest::keyClick(box, Qt::Key_Return);
            else
                box->button(QMessageBox::No)->click();
        };
        QCOMPARE(window.close(), closes);
    }
    QVERIFY(asked);
    QCOMPARE(window.isVisible(), !closes);
    // The whole file is compared, so the test also notices a marker that was lost or doubled. For
    // "enter" the file is the first marker, "new old", an empty line and the second marker.
    QCOMPARE(readDiaryText(diary.path("db2024.txt")), M15 + "\r\n" + dayAfter + M16 + "\r\n");
    // A window that stays has to keep the typed words and still count them as unsaved.
    if (!closes) {
        QCOMPARE(textOf(window), QStringLiteral("new old\n"));
        QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    }
}

void TestRecoveryWindow::rawViewFirstKeystrokeKeepsMarker()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "old", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    window.toggleRawView();
    QVERIFY(window.state().showRawDBFlag);
    // The marker of the current day is highlighted, but the cursor stands on the line below it.
    // That is what keeps the first key out of the marker.
    QCOMPARE(highlightedLine(window), M15);
    QCOMPARE(lineAtCursor(window), QStringLiteral("old"));

    // Only "old" may change, to "xold". With the cursor on the highlighted marker, the key would
    // replace or break it, and the text would no longer belong to its day.
    QTest::keyClicks(window.textBox(), QStringLiteral("x"));
    QCOMPARE(textOf(window), QStringLiteral("%1\na\n%2\nxold\n%3\n").arg(M14, M15, M16));
    QCOMPARE(highlightedLine(window), M15);
    // Back in the day view the edit is found under its day, which works only if the marker
    // survived, and the highlight is gone.
    window.toggleRawView();
    QCOMPARE(textOf(window), QStringLiteral("xold\n"));
    QCOMPARE(highlightedLine(window), QString());
}

void TestRecoveryWindow::copyFollowsTyping_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("saved") << "save";
    QTest::newRow("No at the close question") << "no";
    QTest::newRow("Yes at the close question") << "yes";
}

// The copy appears once typing pauses and goes when the text is saved or
// dropped on purpose.
void TestRecoveryWindow::copyFollowsTyping()
{
    QFETCH(QString, ending);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    typeInto(window, QStringLiteral("kept aside "));
    // Checked straight after the last key, well before the pause of 2 seconds is over, so a copy
    // found here would have been written by the keystroke itself.
    QCOMPARE(copiesOfThisDiary(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(copiesOfThisDiary().size(), 1, copyWait);
    recovery::Kept kept;
    QString error;
    QVERIFY2(recovery::readCopy(recovery::defaultFolder() + QLatin1Char('/')
                                        + copiesOfThisDiary().first(),
                                &kept, &error),
             qPrintable(error));
    // The copy holds an edit, not a finished text, so it is laid over the text the day had when
    // typing began. That text is the same as in the file, which is why the fit is Unchanged.
    const recovery::Restored restored = recovery::restoreOnto(kept.edit, QStringLiteral("old\n"));
    QCOMPARE(restored.shown, QStringLiteral("kept aside old\n"));
    QCOMPARE(restored.fit, recovery::Restored::Fit::Unchanged);
    QCOMPARE(kept.date, QDate(2024, 1, 15));
    QCOMPARE(int(kept.view), int(ViewKind::Day));

    if (ending == QLatin1String("save")) {
        window.saveFromMenu();
        QVERIFY(window.isVisible());
    } else {
        // No drops the words and Yes saves them. Either way the user has decided, so no copy may
        // be left to offer at the next start.
        ModalAnswerer answerer(ending == QLatin1String("no") ? QMessageBox::No : QMessageBox::Yes);
        QVERIFY(window.close());
    }
    QCOMPARE(copiesOfThisDiary(), QStringList());
}

void TestRecoveryWindow::failedCopyIsMarkedOnce()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    MainWindow window(diary.start, diary.clock);
    window.show();
    ModalAnswerer answerer;
    // Planned only once the window is up, so that start-up is not disturbed and the first write to
    // fail is the one after the typing below. Being persistent, the fault also meets later tries.
    fileio::injectFault(1, ENOSPC, fileio::FaultMode::Persistent);
    typeInto(window, QStringLiteral("typed "));
    QTRY_VERIFY_WITH_TIMEOUT(!recoveryMarkOf(window).isEmpty(), copyWait);
    const QString tip = window.findChild<QLabel *>(QStringLiteral("recoveryMark"))->toolTip();
    QVERIFY2(tip.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(tip));
    // Typing goes on, nothing asks.
    typeInto(window, QStringLiteral("more "));
    QCOMPARE(textOf(window), QStringLiteral("typed more old\n"));
    // The answerer notes the text of each question it meets. An empty list shows that the failure
    // was told by the mark and its tooltip alone.
    QVERIFY(answerer.texts.isEmpty());

    fileio::resetFaults();
    // Clearing the fault is not enough: the next try comes with the next change, so something has
    // to be typed before the mark can go.
    typeInto(window, QStringLiteral("again "));
    QTRY_VERIFY_WITH_TIMEOUT(recoveryMarkOf(window).isEmpty(), copyWait);
    QCOMPARE(copiesOfThisDiary().size(), 1);
    QVERIFY(answerer.texts.isEmpty());
}

void TestRecoveryWindow::leftCopyIsOffered_data()
{
    QTest::addColumn<ViewKind>("view");
    QTest::addColumn<QString>("textInFile");
    QTest::addColumn<QString>("recovered");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("shownAfter");
    // A phrase the question has to contain, so that the user can tell which text is meant.
    QTest::addColumn<QString>("named");
    const QString raw = lines({M14, "a", M15, "old", M16});
    const QString rawEdited = QStringLiteral("%1\na\n%2\nold\nraw words\n%3\n").arg(M14, M15, M16);
    QTest::newRow("one day, restored") << ViewKind::Day << "old\r\n" << "old\nday words\n"
                                       << int(QMessageBox::Yes) << "old\nday words\n" << "2024";
    QTest::newRow("raw view, restored") << ViewKind::Raw << raw << rawEdited
                                        << int(QMessageBox::Yes) << rawEdited << "raw view of 2024";
    QTest::newRow("jumble, restored") << ViewKind::Jumble << "notes\r\n" << "notes\njumble words\n"
                                      << int(QMessageBox::Yes) << "notes\njumble words\n" << "jumble";
    // The discarded row expects the day as it stands in the file, without the copy's second line.
    QTest::newRow("one day, discarded") << ViewKind::Day << "old\r\n" << "old\nday words\n"
                                        << int(QMessageBox::Discard) << "old\n" << "2024";
}

void TestRecoveryWindow::leftCopyIsOffered()
{
    QFETCH(ViewKind, view);
    QFETCH(QString, textInFile);
    QFETCH(QString, recovered);
    QFETCH(int, answer);
    QFETCH(QString, shownAfter);
    QFETCH(QString, named);
    DiaryFixture diary;
    // Day, year file and jumble hold just what the copies name as their text in the file, so in
    // these rows the edit fits without any change made elsewhere.
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M14, "a", M15, "old", M16})));
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"notes"})));
    QVERIFY(leaveCopy(view, textInFile, recovered));

    // Made before the window, whose constructor asks the question. The answer is therefore already
    // acted on when the next line runs.
    ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(answerer.texts.size(), 1);
    const QString question = answerer.texts.first();
    QVERIFY2(question.contains(named) && question.contains(QStringLiteral("words")),
             qPrintable(question));
    QCOMPARE(textOf(window), shownAfter);
    const bool restored = answer == QMessageBox::Yes;
    QCOMPARE(unsavedMarkerOf(window), restored ? QStringLiteral("*") : QString());
    // A restored text opens in the view it was typed in. After Discard the window stays in the day
    // view, whatever the copy was.
    QCOMPARE(window.state().showRawDBFlag, view == ViewKind::Raw && restored);
    QCOMPARE(window.state().showJumbleFlag, view == ViewKind::Jumble && restored);
    if (view == ViewKind::Raw && restored)
        QCOMPARE(highlightedLine(window), M15);
    // The copy left behind is gone; a restored text has one of this instance.
    // Discarded words are nowhere under the recovery folder.
    QCOMPARE(copiesOfThisDiary().size(), restored ? 1 : 0);
    // The count alone could be met by the old copy, so its instance name is looked for as well.
    // The one that remains after a restore has to be the new window's own.
    QVERIFY(!copiesOfThisDiary().join(' ').contains(QStringLiteral("99-dead")));
    if (!restored)
        QCOMPARE(filesHolding(recovery::defaultFolder(), QStringLiteral("day words")), QStringList());

    if (restored) {
        QVERIFY(window.saveText());
        QCOMPARE(copiesOfThisDiary(), QStringList());
        const QString saved = readDiaryText(
                diary.path(view == ViewKind::Jumble ? "jumble.txt" : "db2024.txt"));
        QVERIFY2(saved.contains(QStringLiteral("words")), qPrintable(saved));
    }
    // Still the one question from the start: neither the restore nor the save may have asked
    // another.
    QVERIFY2(answerer.texts.size() == 1, qPrintable(answerer.texts.join("\n---\n")));
}

// The offer comes before the window is on screen; it opens where the window
// is about to be, not in a corner of the screen.
void TestRecoveryWindow::offerOpensOverTheWindow()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    QVERIFY(leaveCopy(ViewKind::Day, QStringLiteral("old\r\n"), QStringLiteral("old day words\n")));
    // These place the window at 300,200 with a size of 700 by 500, so its centre is near 650,450
    // and clearly away from the corner of the screen.
    storeValue(QStringLiteral("pos"), QPoint(300, 200));
    storeValue(QStringLiteral("size"), QSize(700, 500));
    QPoint offered;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        // Read while the box is open, since its place can no longer be asked for once the click
        // has closed it.
        offered = box->geometry().center();
        box->button(QMessageBox::Discard)->click();
    };
    MainWindow window(diary.start, diary.clock);
    // A null point means that the handler met no message box, so there would be nothing to
    // compare.
    QVERIFY(!offered.isNull());
    const QPoint centre = window.geometry().center();
    // The sideways and the upright distance are added: 20 and 15 make 35 and pass, 25 and 20 make
    // 45 and fail.
    QVERIFY2((offered - centre).manhattanLength() < 40,
             qPrintable(QStringLiteral("offered at %1,%2, the window's centre is %3,%4")
                                .arg(offered.x()).arg(offered.y()).arg(centre.x()).arg(centre.y())));
}

void TestRecoveryWindow::copyEqualToFileGoesSilently()
{
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "saved meanwhile", M16})));
    // The copy started from "old", but its words are by now the same as those in the file.
    // Restoring would change nothing, so there is nothing to ask.
    QVERIFY(leaveCopy(ViewKind::Day, QStringLiteral("old\r\n"), QStringLiteral("saved meanwhile\n")));
    ModalAnswerer answerer;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(answerer.texts.isEmpty());
    QCOMPARE(copiesOfThisDiary(), QStringList());
    // Looks into the files' contents, because the words could also remain in a file that the name
    // pattern of copiesOfThisDiary() does not match.
    QCOMPARE(filesHolding(recovery::defaultFolder(), QStringLiteral("saved meanwhile")),
             QStringList());
    QCOMPARE(unsavedMarkerOf(window), QString());
}

// The day was changed elsewhere after the copy was made: restoring and
// saving merges the other words with the restored ones, as any save does.
void TestRecoveryWindow::restoredWordsMergeWithOthers()
{
    DiaryFixture diary;
    const QString elsewhere = lines({M15, "written elsewhere", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), elsewhere));
    // Three versions meet here: both sides started from "old", the file now says "written
    // elsewhere", and the copy added "mine" below "old".
    QVERIFY(leaveCopy(ViewKind::Day, QStringLiteral("old\r\n"), QStringLiteral("old\nmine\n")));
    ModalAnswerer answerer(QMessageBox::Yes);
    MainWindow window(diary.start, diary.clock);
    // Before the save the window shows only the restored words. Those written elsewhere join them
    // in the file when saveText() merges.
    QCOMPARE(textOf(window), QStringLiteral("old\nmine\n"));
    QVERIFY(window.saveText());
    QCOMPARE(readDiaryText(diary.path("db2024.txt")),
             lines({M15, "old", "mine", "written elsewhere", "", M16}));
    // The merge could be stored in the file itself, so no version had to be put aside in a
    // conflict copy.
    QCOMPARE(QDir(diary.path(QString())).entryList({"db2024.txt.conflict-*"}), QStringList());
}

void TestRecoveryWindow::rawCopyOverChangedFile_data()
{
    QTest::addColumn<QString>("fileNow");
    QTest::addColumn<QString>("shownAfter");
    QTest::addColumn<QString>("note");
    // In the three rows "mine" was typed between "old" and the next marker. Here the text before
    // that place is unchanged and only the text after it differs, so the place can still be found.
    QTest::newRow("another day changed: the words go in their place")
            << lines({M14, "a", M15, "old", M16, "theirs"})
            << QStringLiteral("%1\na\n%2\nold\nmine\n%3\ntheirs\n").arg(M14, M15, M16)
            << "put back in its place";
    // The other way round: the line before the typed one differs, but the marker after it is still
    // there to place it by.
    QTest::newRow("the same day changed: the words still go before the next day")
            << lines({M14, "a", M15, "theirs", M16})
            << QStringLiteral("%1\na\n%2\ntheirs\nmine\n%3\n").arg(M14, M15, M16)
            << "put back in its place";
    // With "a" turned into "A" before the place and "theirs" added after it, neither side matches
    // the copy, and the words go below the last line.
    QTest::newRow("changed before and after: the words go at the end")
            << lines({M14, "A", M15, "old", M16, "theirs"})
            << QStringLiteral("%1\nA\n%2\nold\n%3\ntheirs\nmine\n").arg(M14, M15, M16)
            << "put at the end";
}

// A raw view's copy keeps only the lines typed; over a year file changed
// since, they are put where they fit, nothing of the file is lost, and the
// question says so.
void TestRecoveryWindow::rawCopyOverChangedFile()
{
    QFETCH(QString, fileNow);
    QFETCH(QString, shownAfter);
    QFETCH(QString, note);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), fileNow));
    // The copy starts from the year file as it was before the change made elsewhere. The only
    // difference between its two texts is the line "mine".
    QVERIFY(leaveCopy(ViewKind::Raw, lines({M14, "a", M15, "old", M16}),
                      QStringLiteral("%1\na\n%2\nold\nmine\n%3\n").arg(M14, M15, M16)));
    ModalAnswerer answerer(QMessageBox::Yes);
    MainWindow window(diary.start, diary.clock);
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.first().contains(note), qPrintable(answerer.texts.first()));
    QCOMPARE(textOf(window), shownAfter);
    QCOMPARE(unsavedMarkerOf(window), QStringLiteral("*"));
    QVERIFY(window.saveText());
    const QString saved = readDiaryText(diary.path("db2024.txt"));
    // The shown text is turned into the file's line ends first. Only the beginning is compared, so
    // an empty line that the save adds at the end does not matter.
    QVERIFY2(saved.startsWith(QString(shownAfter).replace("\n", "\r\n")), qPrintable(saved));
    QCOMPARE(QDir(diary.path(QString())).entryList({"db2024.txt.conflict-*"}), QStringList());
}

void TestRecoveryWindow::backupsBeyondLimitArePruned_data()
{
    // An invalid value means that the setting is not written, which leaves the window to its
    // default.
    QTest::addColumn<QVariant>("kept");
    QTest::addColumn<QStringList>("left");
    const QStringList old = {"db2024_20240101080000.bak", "db2024_20240102080000.bak",
                             "db2024_20240103080000.bak", "db2024_20240104080000.bak",
                             "db2024_20240105080000.bak"};
    const QString made = QStringLiteral("db2024_20240115093000.bak");
    // Five old backups and the one made at start-up are six. Keeping three leaves those of 4 and 5
    // January and the new one, which counts towards the limit.
    QTest::newRow("newest 3") << QVariant(3) << QStringList{old.at(3), old.at(4), made};
    QTest::newRow("0 keeps all") << QVariant(0) << old + QStringList{made};
    // Six backups are below the default of 30, so none is removed.
    QTest::newRow("not set: 30") << QVariant() << old + QStringList{made};
}

void TestRecoveryWindow::backupsBeyondLimitArePruned()
{
    QFETCH(QVariant, kept);
    QFETCH(QStringList, left);
    DiaryFixture diary;
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), lines({M15, "old", M16})));
    QVERIFY(QDir().mkpath(diary.path("Backup")));
    // The day is put in as a single digit after "2024010", so day 1 gives 20240101080000. The loop
    // therefore cannot go beyond 9.
    for (int day = 1; day <= 5; ++day)
        QVERIFY(writeBytes(diary.path("Backup/db2024_2024010" + QString::number(day) + "080000.bak"),
                           "old backup"));
    storeValue(QStringLiteral("backup"), true);
    if (kept.isValid())
        storeValue(QStringLiteral("backupsKept"), kept);
    ModalAnswerer answerer;
    MainWindow window(diary.start, diary.clock);
    QVERIFY(answerer.texts.isEmpty());
    // The time stamps have a fixed width and start with the year, so sorting by name also sorts by
    // age, which is the order of the expected lists.
    QCOMPARE(QDir(diary.path("Backup")).entryList(QDir::Files, QDir::Name), left);
    // The session backup has to match the year file byte for byte, line ends and encoding
    // included.
    QCOMPARE(readBytes(diary.path("Backup/db2024_20240115093000.bak")),
             readBytes(diary.path("db2024.txt")));
}

// These tests show real widgets and send them keys, so they need the full application, not the one
// without a GUI.
QTEST_MAIN(TestRecoveryWindow)
#include "tst_recovery_window.moc"
