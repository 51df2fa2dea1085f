// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "folder_choice.h"
#include "folder_claim.h"
#include "main_window.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

// The DB folder's choice: a chosen folder that is gone at start, a folder
// picked while another Quillory has it open, and the diary taken along to
// a folder that holds none.

class TestFolderChoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test finds these slots by name: it calls the slot ending in _data first, then runs its
    // partner once for each row. Rename the two together, or the test finds no table.
    void goneFolderAsksUntilSettled_data();
    void goneFolderAsksUntilSettled();
    void pickedFolderOpenElsewhere_data();
    void pickedFolderOpenElsewhere();
    void emptyFolderAsksAboutTheDiary_data();
    void emptyFolderAsksAboutTheDiary();
    void windowTakesTheDiaryAlong_data();
    void windowTakesTheDiaryAlong();
    void fileWrittenDuringTheMoveIsNamed();
    void questionStandsOverTheWindow_data();
    void questionStandsOverTheWindow();
    void commandLineFolderIsForTheSession_data();
    void commandLineFolderIsForTheSession();
};

namespace {

// The settings file as it is on disk: QSettings objects of one process
// share what is not written yet.
QString settingsOnDisk()
{
    // This QSettings object only supplies the file name; the bytes are then read past Qt's shared,
    // perhaps unwritten values.
    QFile file(QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).fileName());
    // A settings file that does not exist yet reads as empty text, so a search in it finds
    // nothing.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

void TestFolderChoice::initTestCase()
{
    // Qt Test runs this before the first test function, and so before a window or a QSettings
    // object here reads or stores dbFolder.
    isolateSettings();
}

void TestFolderChoice::goneFolderAsksUntilSettled_data()
{
    // Folders by name under the test's folder; "gone*" do not exist.
    QTest::addColumn<QString>("chosen");
    // The answers are button values and the picks are folder names. Both are used up from the
    // front, one for each question or folder dialog, so their order is the order of the dialogue.
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QStringList>("asked"); // the folders each question names
    // The buttons are kept as int to fit the QList<int> column; the handler turns them back into
    // StandardButton values.
    const int create = QMessageBox::Yes;
    const int another = QMessageBox::Open;
    const int working = QMessageBox::Ignore;
    QTest::newRow("there, nothing asked") << "here" << QList<int>{} << QStringList{} << "here"
                                          << QStringList{};
    QTest::newRow("create it") << "gone" << QList<int>{create} << QStringList{} << "gone"
                               << QStringList{"gone"};
    // An empty name in "used" stands for the working directory.
    QTest::newRow("working directory") << "gone" << QList<int>{working} << QStringList{} << ""
                                       << QStringList{"gone"};
    QTest::newRow("another one") << "gone" << QList<int>{another} << QStringList{"here"}
                                 << "here" << QStringList{"gone"};
    // Open leads to the picker, which gives gone2. That is missing too, so a second question names
    // gone2, and Yes settles on it.
    QTest::newRow("another one gone too asks about it")
            << "gone" << QList<int>{another, create} << QStringList{"gone2"} << "gone2"
            << QStringList{"gone", "gone2"};
    // The empty pick is a folder dialog closed without a choice. The question about "gone" comes
    // back, and Ignore then ends it with the working directory.
    QTest::newRow("none picked asks again")
            << "gone" << QList<int>{another, working} << QStringList{""} << ""
            << QStringList{"gone", "gone"};
}

// Plays the whole dialogue inside one call of checkChosen(): the handler presses the prepared
// buttons, askForFolder hands out the prepared picks, and the result, the number of questions and
// the folders they name are compared afterwards.
void TestFolderChoice::goneFolderAsksUntilSettled()
{
    QFETCH(QString, chosen);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, picks);
    QFETCH(QString, used);
    QFETCH(QStringList, asked);
    QTemporaryDir base;
    QTemporaryDir marks;
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("here")));
    // An empty name has to stay empty; filePath() would turn it into the base folder, which
    // exists.
    const auto path = [&](const QString &name) {
        return name.isEmpty() ? QString() : base.filePath(name);
    };
    QWidget parent;
    FolderChoice choice(marks.path(), &parent);
    // A copy that shrinks with each pick, while picks stays whole for the comparison of the parent
    // below. It has to be empty at the end, which shows that the picker was opened often enough.
    QStringList picked = picks;
    QWidget *pickParent = nullptr;
    choice.askForFolder = [&](QWidget *p) {
        pickParent = p;
        return picked.isEmpty() ? QString() : path(picked.takeFirst());
    };
    ModalAnswerer answerer;
    QStringList questions;
    QList<int> left = answers;
    answerer.handler = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        questions << box->text();
        // A question beyond the prepared answers is still recorded and then rejected, so the test
        // ends in a failed comparison and does not wait on an open box.
        if (left.isEmpty())
            box->reject();
        else
            box->button(QMessageBox::StandardButton(left.takeFirst()))->click();
    };

    QCOMPARE(choice.checkChosen(path(chosen)), path(used));
    QCOMPARE(questions.size(), answers.size());
    // The closing quote belongs to the search: without it a question about "gone2" would also pass
    // for one about "gone".
    for (int i = 0; i < asked.size(); ++i)
        QVERIFY2(questions.at(i).contains(QDir::toNativeSeparators(path(asked.at(i)) + "\"")),
                 qPrintable(questions.at(i)));
    QVERIFY(picked.isEmpty());
    // The folder dialog gets the same parent that the choice was built with; where no pick is
    // planned the pointer must still be null, so the picker was not opened.
    QCOMPARE(pickParent, picks.isEmpty() ? nullptr : &parent);
    // Asking makes nothing: only the first load makes a folder.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("gone"))));
}

void TestFolderChoice::pickedFolderOpenElsewhere_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("claimedElsewhere");
    // The label of the button to press; an empty one means that no question may appear.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("none picked") << false << false << QString() << false;
    QTest::newRow("not open elsewhere") << true << false << QString() << true;
    QTest::newRow("open elsewhere, declined") << true << true << "Cancel" << false;
    QTest::newRow("open elsewhere, opened anyway") << true << true << "Open Anyway" << true;
}

// Choosing marks nothing: only claim(), once the folder is shown, tells
// another Quillory that this one has it open.
void TestFolderChoice::pickedFolderOpenElsewhere()
{
    QFETCH(bool, picked);
    QFETCH(bool, claimedElsewhere);
    QFETCH(QString, answer);
    QFETCH(bool, chosen);
    QTemporaryDir folder;
    QTemporaryDir marks;
    // Plays the other program from within this process. It has to live to the end of the test,
    // since a claim is let go when its object is destroyed.
    FolderClaim other(marks.path());
    if (claimedElsewhere)
        QVERIFY(other.claim(folder.path()));
    QWidget parent;
    FolderChoice choice(marks.path(), &parent);
    choice.askForFolder = [&](QWidget *) { return picked ? folder.path() : QString(); };
    ModalAnswerer answerer;
    QStringList questions;
    answerer.handler = [&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        questions << box->text();
        // The button is looked for by its label, because "Open Anyway" is not the label of a
        // standard button.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == answer)
                button->click();
        }
    };

    QCOMPARE(choice.choose(), chosen ? folder.path() : QString());
    QCOMPARE(questions.size(), answer.isEmpty() ? 0 : 1);
    // A third claim that holds nothing, so it sees the marks of both others. After choose() it may
    // report only the mark set by "other", which proves that choosing set none.
    FolderClaim probe(marks.path());
    QCOMPARE(probe.openElsewhere(folder.path()), claimedElsewhere);
    // Only a chosen folder that nobody else holds can show the effect of claim(). With "other"
    // holding it, the probe would say true in any case.
    if (!chosen || claimedElsewhere)
        return;
    choice.claim(folder.path());
    QVERIFY(probe.openElsewhere(folder.path()));
}

namespace {

// Answers the question about the diary with the button of that text, and
// records the text of every message box.
void answerWith(ModalAnswerer &answerer, const QString &answer, QStringList *texts,
                QString *defaultButton = nullptr)
{
    // Captured by value because the handler runs long after this function has returned; references
    // to its parameters would dangle. The strings pointed to belong to the caller and must outlive
    // the last message box.
    answerer.handler = [=](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        *texts << box->text();
        // A later box with a default button overwrites this value, so the caller compares it
        // before it sets off another box.
        if (defaultButton && box->defaultButton())
            *defaultButton = box->defaultButton()->text();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == answer) {
                button->click();
                // Leaves at once, so that the reject() below cannot undo the click.
                return;
            }
        }
        // A box without the wanted button is dismissed. This plays the escape key, and it also
        // closes a report that follows the question and lacks a button labelled "Move" or "Copy".
        box->reject();
    };
}

} // namespace

// Each row gives the files of both folders before and after. The expected lists must be in sorted
// order, capitals first, because they are compared with a sorted listing.
void TestFolderChoice::emptyFolderAsksAboutTheDiary_data()
{
    QTest::addColumn<QStringList>("oldFiles");
    QTest::addColumn<QStringList>("newFiles");
    QTest::addColumn<QString>("answer"); // empty: nothing is asked
    QTest::addColumn<int>("carry");
    QTest::addColumn<QStringList>("oldAfter");
    QTest::addColumn<QStringList>("newAfter");
    const QStringList diary{"Backup/db2024_20240110093000.bak", "db2023.txt", "db2024.txt",
                            "jumble.txt"};
    const int move = int(FolderChoice::Carry::Move);
    const int copy = int(FolderChoice::Carry::Copy);
    const int nothing = int(FolderChoice::Carry::Nothing);
    const int cancel = int(FolderChoice::Carry::Cancel);
    QTest::newRow("move") << diary << QStringList{} << "Move" << move << QStringList{} << diary;
    QTest::newRow("copy") << diary << QStringList{} << "Copy" << copy << diary << diary;
    QTest::newRow("start empty") << diary << QStringList{} << "Start Empty" << nothing << diary
                                 << QStringList{};
    QTest::newRow("cancel") << diary << QStringList{} << "Cancel" << cancel << diary
                            << QStringList{};
    // No button bears this label, so answerWith() falls through to reject().
    QTest::newRow("escape cancels") << diary << QStringList{} << "<escape>" << cancel << diary
                                    << QStringList{};
    // The new folder's jumble.txt keeps its name and the arriving one is stored beside it, stamped
    // with the time handed to carry(): 15 January 2024, 9:30 becomes 20240115093000. Four files
    // arrive where one was, which makes five.
    QTest::newRow("a jumble alone in the new folder still asks")
            << diary << QStringList{"jumble.txt"} << "Copy" << copy << diary
            << QStringList{"Backup/db2024_20240110093000.bak", "db2023.txt", "db2024.txt",
                           "jumble.txt", "jumble.txt.conflict-20240115093000"};
    QTest::newRow("a diary there already: not asked")
            << diary << QStringList{"db1999.txt"} << QString() << nothing << diary
            << QStringList{"db1999.txt"};
    // A jumble without a year file does not count as a diary, so there is nothing to ask about.
    QTest::newRow("no diary here: not asked")
            << QStringList{"jumble.txt"} << QStringList{} << QString() << nothing
            << QStringList{"jumble.txt"} << QStringList{};
}

// Takes the two steps one after the other: askToCarry() gives the answer, carry() acts on it. The
// message boxes are counted after each, so a question and a report cannot be mistaken for one
// another.
void TestFolderChoice::emptyFolderAsksAboutTheDiary()
{
    QFETCH(QStringList, oldFiles);
    QFETCH(QStringList, newFiles);
    QFETCH(QString, answer);
    QFETCH(int, carry);
    QFETCH(QStringList, oldAfter);
    QFETCH(QStringList, newAfter);
    DiaryFixture fixture;
    QTemporaryDir marks;
    const QString from = fixture.path("old");
    const QString to = fixture.path("new");
    for (const QString &name : oldFiles) {
        QVERIFY(QDir().mkpath(QFileInfo(from + "/" + name).path()));
        // Each file holds its own name as its text, so a file that arrives under a wrong name is
        // noticed at the end.
        QVERIFY(writeDiaryText(from + "/" + name, name));
    }
    QVERIFY(QDir().mkpath(to));
    for (const QString &name : newFiles)
        QVERIFY(writeDiaryText(to + "/" + name, "theirs"));
    QWidget parent;
    FolderChoice choice(marks.path(), &parent);
    ModalAnswerer answerer;
    QStringList texts;
    QString defaultButton;
    answerWith(answerer, answer, &texts, &defaultButton);

    const FolderChoice::Carry how = choice.askToCarry(from, to);
    QCOMPARE(int(how), carry);
    QCOMPARE(texts.size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty()) {
        QVERIFY2(texts.first().contains(QDir::toNativeSeparators(from) + "\""), qPrintable(texts.first()));
        QVERIFY2(texts.first().contains(QDir::toNativeSeparators(to) + "\""), qPrintable(texts.first()));
        QCOMPARE(defaultButton, QStringLiteral("Move"));
    }
    // Only Cancel makes carry() return false; Nothing succeeds without touching a file. The fixed
    // time makes the name of the conflict copy predictable.
    QCOMPARE(choice.carry(how, from, to, QDateTime(QDate(2024, 1, 15), QTime(9, 30))),
             how != FolderChoice::Carry::Cancel);
    // A move or copy says what it did, and names a copy kept beside a file
    // of the new folder's.
    const bool carried = how == FolderChoice::Carry::Move || how == FolderChoice::Carry::Copy;
    const bool keptBeside = newAfter.contains("jumble.txt.conflict-20240115093000");
    // "copy" gives one question and one report, "start empty" only the question, and a row that
    // asks nothing no box at all.
    QCOMPARE(texts.size(), (answer.isEmpty() ? 0 : 1) + (carried ? 1 : 0));
    if (carried) {
        // The count covers the files brought along: it stays 4 in the conflict row, though the new
        // folder then holds five. Only the start is compared, since that row's report goes on to
        // name the copy.
        const QString said = how == FolderChoice::Carry::Move
                ? QStringLiteral("The diary was moved to \"%1\" (4 files).")
                          .arg(QDir::toNativeSeparators(to))
                : QStringLiteral("The diary was copied to \"%1\" (4 files); \"%2\" keeps its "
                                 "files too.")
                          .arg(QDir::toNativeSeparators(to), QDir::toNativeSeparators(from));
        QVERIFY2(texts.last().startsWith(said), qPrintable(texts.last()));
    }
    if (keptBeside)
        QVERIFY2(texts.last().contains("jumble.txt.conflict-20240115093000"), qPrintable(texts.last()));
    // Lists files in subfolders too, by their path below the folder. Folders are not listed, so an
    // empty Backup left behind would not show. The sorting is needed because QDirIterator promises
    // no order.
    const auto filesIn = [](const QString &folder) {
        QStringList names;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        names.sort();
        return names;
    };
    QCOMPARE(filesIn(from), oldAfter);
    QCOMPARE(filesIn(to), newAfter);
    for (const QString &name : oldFiles) {
        // A jumble.txt that was in the new folder before is left out: it holds "theirs", not its
        // own name.
        if (newAfter.contains(name) && !newFiles.contains(name))
            QCOMPARE(readDiaryText(to + "/" + name), name);
    }
}

void TestFolderChoice::windowTakesTheDiaryAlong_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("blocked"); // a file named Backup where the backups would go
    QTest::addColumn<bool>("switched");
    QTest::addColumn<bool>("inOld");
    QTest::addColumn<bool>("inNew");
    QTest::newRow("move") << "Move" << false << true << false << true;
    QTest::newRow("copy") << "Copy" << false << true << true << true;
    // Here inOld is false although the file stays: the column speaks of the saved text, and after
    // a cancel the file still holds the old one. The checks therefore test for inOld or cancelled.
    QTest::newRow("cancel") << "Cancel" << false << false << false << false;
    QTest::newRow("move fails") << "Move" << true << false << true << false;
    QTest::newRow("copy fails") << "Copy" << true << false << true << false;
}

// The typed words go along: they are saved first, then the files are carried
// and the new folder shown. A failure keeps the old folder, says which file
// failed and why, and leaves no copy in the new one.
void TestFolderChoice::windowTakesTheDiaryAlong()
{
    QFETCH(QString, answer);
    QFETCH(bool, blocked);
    QFETCH(bool, switched);
    QFETCH(bool, inOld);
    QFETCH(bool, inNew);
    DiaryFixture diary;
    const QString old = lines({M15, "old", M16});
    QVERIFY(writeDiaryText(diary.path("db2024.txt"), old));
    QVERIFY(writeDiaryText(diary.path("jumble.txt"), lines({"note"})));
    const QString folder = diary.path("notes");
    QVERIFY(QDir().mkpath(folder));
    // A plain file in the place of the folder stops the move for every user; a folder without
    // write permission would not stop root.
    if (blocked)
        QVERIFY(writeBytes(folder + "/Backup", "not a folder"));
    QVERIFY(QDir().mkpath(diary.path("Backup")));
    QVERIFY(writeDiaryText(diary.path("Backup/db2024_20240110093000.bak"), old));
    MainWindow window(diary.start, diary.clock);
    // Stands in for the folder dialog and has to be set before the action is triggered.
    window.askForFolder = [&](QWidget *) { return folder; };
    typeInto(window, QStringLiteral("new "));

    ModalAnswerer answerer;
    QStringList texts;
    answerWith(answerer, answer, &texts);
    findAction(window, QStringLiteral("DB &Folder selection"))->trigger();
    // The question, then what was done or why not.
    QCOMPARE(texts.size(), answer == QLatin1String("Cancel") ? 1 : 2);
    QVERIFY2(texts.first().contains("holds no diary yet"), qPrintable(texts.first()));
    if (switched)
        QVERIFY2(texts.last().startsWith(QStringLiteral("The diary was %1 to \"%2\" (3 files)")
                                                 .arg(answer == QLatin1String("Move") ? "moved"
                                                                                      : "copied",
                                                      QDir::toNativeSeparators(folder))),
                 qPrintable(texts.last()));
    if (blocked) {
        QVERIFY2(texts.last().contains(QDir::toNativeSeparators(folder + "/Backup")),
                 qPrintable(texts.last()));
        QVERIFY2(texts.last().contains(QDir::toNativeSeparators(diary.path(QString()))),
                 qPrintable(texts.last()));
    }
    // An empty dbFolder means that no folder was chosen, so a cancel or a failure must leave it
    // empty.
    QCOMPARE(window.state().dbFolder, switched ? folder : QString());
    // Saving puts an empty line before the second marker, which the file written above lacks. The
    // comparison therefore also tells a saved file from one left untouched.
    const QString saved = lines({M15, "new old", "", M16});
    const bool cancelled = answer == QLatin1String("Cancel");
    // Only a cancel leaves the words unsaved. In the failing rows the marker is gone, because the
    // save came before the carrying.
    QCOMPARE(unsavedMarkerOf(window), cancelled ? QStringLiteral("*") : QString());
    QCOMPARE(QFile::exists(diary.path("db2024.txt")), inOld || cancelled);
    if (inOld || cancelled)
        QCOMPARE(readDiaryText(diary.path("db2024.txt")), cancelled ? old : saved);
    if (inNew) {
        QCOMPARE(readDiaryText(folder + "/db2024.txt"), saved);
        QCOMPARE(readDiaryText(folder + "/jumble.txt"), lines({"note"}));
        QCOMPARE(readDiaryText(folder + "/Backup/db2024_20240110093000.bak"), old);
    } else {
        QVERIFY(!QFile::exists(folder + "/db2024.txt"));
        QVERIFY(!QFile::exists(folder + "/jumble.txt"));
    }
    // Only the successful move takes the jumble away; it is the one row with switched true and
    // inOld false.
    QCOMPARE(QFile::exists(diary.path("jumble.txt")), !switched || inOld);
    QVERIFY2(window.textBox()->toPlainText().startsWith("new old"),
             qPrintable(window.textBox()->toPlainText()));
    // On disk while the window is still open: a crash or a kill now starts
    // the next session in the folder that holds the diary.
    const QString storedLine = QStringLiteral("dbFolder=") + folder;
    const QString onDisk = settingsOnDisk();
    // Checks both ways: in the cancelled and failing rows the new folder must not have reached the
    // settings file.
    QVERIFY2(onDisk.contains(storedLine) == switched, qPrintable(onDisk));
}

// Another program writes to a year file before each file-system step of a
// move in turn: whenever its words stay in the old folder, the user is told
// which file holds them, whether the move stops or goes on.
void TestFolderChoice::fileWrittenDuringTheMoveIsNamed()
{
    fileio::FaultPlan faults;
    const QDateTime now(QDate(2024, 1, 15), QTime(9, 30));
    // Starts at 0 and is raised by the first round, which measures how many steps a move takes.
    // The loop reads it anew each time: with 5 steps it would run round 0 and then rounds 1 to 5.
    int steps = 0;
    bool stopped = false;
    bool stayed = false;
    for (int step = 0; step <= steps; ++step) {
        DiaryFixture fixture;
        QTemporaryDir marks;
        const QString from = fixture.path("old");
        const QString to = fixture.path("new");
        const QString file = from + "/db2024.txt";
        QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
        QVERIFY(writeDiaryText(file, lines({M15, "old"})));
        // Comes after the test's own writes, so that the steps counted are those of the move.
        fileio::resetFaults();
        faults.actBefore(step, [&] {
            // Writes only while the file is there. Creating it again after the move had removed it
            // would look like words left behind. A failed QVERIFY in here leaves just the lambda,
            // not the test.
            if (QFile::exists(file))
                QVERIFY(writeDiaryText(file, lines({M15, "new"})));
        });
        QWidget parent;
        FolderChoice choice(marks.path(), &parent);
        ModalAnswerer answerer;
        QStringList texts;
        answerWith(answerer, QStringLiteral("OK"), &texts);
        const bool moved = choice.carry(FolderChoice::Carry::Move, from, to, now);
        if (step == 0) {
            QVERIFY(moved);
            steps = fileio::stepsTaken();
            continue;
        }
        // Nothing stayed in the old folder in this round, so there is no file to name.
        if (!QFile::exists(file))
            continue;
        QCOMPARE(readDiaryText(file), lines({M15, "new"}));
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().contains("\"" + QDir::toNativeSeparators(file) + "\""),
                 qPrintable(texts.first()));
        QVERIFY2(texts.first().contains("wrote to"), qPrintable(texts.first()));
        (moved ? stayed : stopped) = true;
    }
    // Both outcomes must have come up in some round; otherwise the checks above could pass without
    // having covered one of them.
    QVERIFY(stopped);
    QVERIFY(stayed);
}

void TestFolderChoice::questionStandsOverTheWindow_data()
{
    QTest::addColumn<QRect>("window"); // on the offscreen screen of 800 by 800
    QTest::newRow("in the middle") << QRect(250, 300, 300, 200);
    QTest::newRow("at the left edge") << QRect(0, 300, 300, 200);
    QTest::newRow("partly off the left edge") << QRect(-150, 300, 300, 200);
    QTest::newRow("at the right edge") << QRect(500, 300, 300, 200);
    QTest::newRow("at the top") << QRect(250, 0, 300, 100);
    QTest::newRow("at the bottom") << QRect(250, 700, 300, 100);
}

// The Move or Copy question is centred over the window, as far as the
// screen lets it; it never runs off the screen.
void TestFolderChoice::questionStandsOverTheWindow()
{
    QFETCH(QRect, window);
    DiaryFixture fixture;
    QTemporaryDir marks;
    const QString from = fixture.path("old");
    const QString to = fixture.path("new");
    QVERIFY(QDir().mkpath(from) && QDir().mkpath(to));
    QVERIFY(writeDiaryText(from + "/db2024.txt", lines({M15, "old"})));
    QWidget parent;
    parent.setGeometry(window);
    parent.show();
    // The window must be on the screen first, since the question is placed by where it stands.
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    FolderChoice choice(marks.path(), &parent);
    QRect box;
    QRect screen;
    ModalAnswerer answerer;
    answerer.handler = [&](QWidget *modal) {
        // Measured while the box is open, frame included; after askToCarry() returns there is no
        // box left to measure.
        box = modal->frameGeometry();
        screen = modal->screen()->availableGeometry();
        // Closing the box unanswered counts as Cancel, which is the result compared below.
        modal->close();
    };
    QCOMPARE(choice.askToCarry(from, to), FolderChoice::Carry::Cancel);
    const auto shown = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // Still empty if no question came up, as the handler then never ran.
    QVERIFY(!box.isEmpty());
    QVERIFY2(screen.contains(box), qPrintable(shown(box) + " off " + shown(screen)));
    const QRect over = parent.frameGeometry();
    QVERIFY2(box.intersects(over), qPrintable(shown(box) + " beside " + shown(over)));
    // Where the screen leaves room on both sides, in the middle.
    const QPoint off = box.center() - over.center();
    // Each direction is checked by itself, so a box pushed in from the left must still be centred
    // in height. Without a frame, the window at the left edge has its centre at column 149: a box
    // 299 wide (half is 149) must be centred, one 300 wide (half is 150) need not be. One pixel is
    // allowed because center() rounds to whole pixels.
    if (box.width() / 2 <= over.center().x() - screen.left()
        && box.width() / 2 <= screen.right() - over.center().x())
        QVERIFY2(std::abs(off.x()) <= 1, qPrintable(shown(box) + " over " + shown(over)));
    if (box.height() / 2 <= over.center().y() - screen.top()
        && box.height() / 2 <= screen.bottom() - over.center().y())
        QVERIFY2(std::abs(off.y()) <= 1, qPrintable(shown(box) + " over " + shown(over)));
}

void TestFolderChoice::commandLineFolderIsForTheSession_data()
{
    QTest::addColumn<bool>("chooseAnother");
    QTest::newRow("kept for the session only") << false;
    QTest::newRow("a folder chosen in Extras is stored") << true;
}

// A FOLDER on the command line wins over the stored folder and leaves it
// stored; a folder the user then chooses in Extras is stored as always.
void TestFolderChoice::commandLineFolderIsForTheSession()
{
    QFETCH(bool, chooseAnother);
    DiaryFixture diary;
    const QString stored = diary.path("stored");
    const QString chosen = diary.path("chosen");
    QVERIFY(QDir().mkpath(stored) && QDir().mkpath(chosen));
    // The chosen folder already holds a year file, so no question about taking the diary along
    // comes up; this test has no handler that would answer one.
    QVERIFY(writeDiaryText(chosen + "/db2024.txt", lines({M15, "chosen"})));
    QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    settings.setValue(QStringLiteral("dbFolder"), stored);
    // Written out before the window is built, so the window starts with a stored folder that it
    // has to pass over.
    settings.sync();
    {
        MainWindow window(diary.start, diary.clock, MainWindow::FolderSource::CommandLine);
        QCOMPARE(window.state().dbFolder, QString());
        // The test wrote no such file here, so its presence shows that the window works in the
        // command line's folder and not in the stored one.
        QVERIFY(QFile::exists(diary.path("db2024.txt")));
        if (chooseAnother) {
            window.askForFolder = [&](QWidget *) { return chosen; };
            findAction(window, QStringLiteral("DB &Folder selection"))->trigger();
            QCOMPARE(window.state().dbFolder, chosen);
        }
        // The window is closed and destroyed before the settings are read, so whatever it stores
        // on the way out is part of the check.
        QVERIFY(window.close());
    }
    QVERIFY(!QFile::exists(stored + "/db2024.txt"));
    // Fetches what was stored in the meantime, as this object was opened before the window.
    settings.sync();
    QCOMPARE(settings.value(QStringLiteral("dbFolder")).toString(), chooseAnother ? chosen : stored);
}

// Widgets need the QApplication that this macro creates. The .moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFolderChoice)
#include "tst_folder_choice.moc"
