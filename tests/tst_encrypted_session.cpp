// SPDX-License-Identifier: GPL-3.0-or-later
// A whole session on an encrypted diary, in a child process whose HOME,
// XDG_RUNTIME_DIR and TMPDIR are empty folders of the test's: the child
// types a unique word, saves it by going to another day, types a second
// unique word it does not save and is killed; a second child opens the
// diary again with the passphrase, is offered the unsaved word back from
// its (encrypted) recovery copy, restores it and finds the saved word. No
// file anywhere under those folders, nor in the diary's folder, may then
// hold either word, in UTF-8 or UTF-16.
// The same for a word added to the dictionary and a changed day template in
// an encrypted session: they go into the diary's own encrypted files only,
// never into the settings or the user's plain word list.

#include "clock.h"
#include "day_template.h"
#include "diary_encryption.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "recovery_keeper.h"
#include "passphrase.h"
#include "spelling_highlighter.h"
#include "spelling_menu.h"
#include "test_dictionaries.h"
#include "window_test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QDirIterator>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

const QString savedWord = QStringLiteral("Quittenmarmeladeglas");
const QString unsavedWord = QStringLiteral("Holunderbluetensirup");
const QString childPassphrase = QStringLiteral("child's passphrase");
const QString addedWord = QStringLiteral("Krautstrudelwalze");
const QString templateWord = QStringLiteral("Vorsatzbuchseite");

// In an encrypted session: adds a misspelled word to the dictionary and
// makes a day template of another; says what it did.
int addToLists(MainWindow &window)
{
    auto *edit = window.findChild<QEnhancedTextEdit *>(QStringLiteral("textb"));
    auto *spelling = window.findChild<SpellingMenu *>();
    auto *highlighter = edit ? edit->findChild<SpellingHighlighter *>() : nullptr;
    if (!spelling || !highlighter)
        return 4;
    typeInto(window, QStringLiteral("hello ") + addedWord + QStringLiteral(" "));
    const auto underlined = [&] {
        return !highlighter->misspelledIn(edit->document()->begin()).isEmpty();
    };
    if (!QTest::qWaitFor(underlined, 20000))
        return 5;
    QTextCursor cursor(edit->document());
    cursor.setPosition(8);
    const std::unique_ptr<QMenu> menu(spelling->createContextMenu(edit->cursorRect(cursor).center()));
    for (QAction *action : menu->actions()) {
        if (action->text() == QLatin1String("Add to Dictionary")) {
            action->trigger();
            std::puts("added");
        }
    }
    if (QAction *templates = findAction(window, QStringLiteral("Da&y Template…")))
        templates->trigger();
    std::fflush(stdout);
    window.close();
    return 0;
}

// The child: answers the passphrase question, then does what mode says.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QString mode = app.arguments().at(2);
    QDir::setCurrent(app.arguments().at(3));
    QTimer answerer;
    bool offered = false;
    QObject::connect(&answerer, &QTimer::timeout, &app, [&offered] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QInputDialog *>(modal)) {
            dialog->setTextValue(childPassphrase);
            dialog->accept();
        } else if (auto *templates = qobject_cast<DayTemplateDialog *>(modal)) {
            templates->findChild<QPlainTextEdit *>()->setPlainText(templateWord);
            templates->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            std::puts("template");
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // The recovery offer names the unsaved words; anything else is
            // a failure the test shows.
            offered = offered || box->text().contains(unsavedWord);
            std::printf("question: %s\n", qPrintable(box->text()));
            std::fflush(stdout);
            if (QAbstractButton *restore = box->button(QMessageBox::Yes))
                restore->click();
            else
                box->reject();
        }
    });
    answerer.start(50);
    const Clock clock = Clock::standingAt(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
    DiaryState start = startingDiaryState(clock.today());
    if (mode == QLatin1String("lists")) {
        QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
        settings.setValue(QStringLiteral("spelling"), true);
        settings.setValue(QStringLiteral("spellingLanguages"), QStringList{"en_US"});
    }
    MainWindow window(start, clock, MainWindow::FolderSource::CommandLine);
    if (!window.confirmFolderUse())
        return 3;
    window.show();
    if (mode == QLatin1String("lists"))
        return addToLists(window);
    if (mode == QLatin1String("write")) {
        typeInto(window, savedWord);
        chooseDate(window, QDate(2024, 1, 16));
        typeInto(window, unsavedWord);
        // Longer than the recovery copy's delay: a copy would be written now.
        QTest::qWait(RecoveryKeeper::delayMs + 1500);
        std::puts("ready");
        std::fflush(stdout);
        return app.exec(); // until killed
    }
    // The offer came before the window was shown, the word back in its day.
    const auto *text = window.findChild<QTextEdit *>(QStringLiteral("textb"));
    std::puts(offered && text && text->toPlainText().contains(unsavedWord) ? "restored"
                                                                          : "not restored");
    chooseDate(window, QDate(2024, 1, 15));
    std::puts(text && text->toPlainText().contains(savedWord) ? "found" : "missing");
    std::fflush(stdout);
    return 0;
}

bool holdsWord(const QByteArray &bytes, const QString &word)
{
    const QByteArray utf16le(reinterpret_cast<const char *>(word.utf16()), word.size() * 2);
    return bytes.contains(word.toUtf8()) || bytes.contains(utf16le);
}

// The first file under roots that holds one of words, or "" when none
// does; lookedAt receives every file read.
QString fileHoldingAWord(const QStringList &roots, QStringList *lookedAt,
                         const QStringList &words = {savedWord, unsavedWord})
{
    for (const QString &root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return path + QStringLiteral(" (cannot be read)");
            const QByteArray bytes = file.readAll();
            *lookedAt << path;
            for (const QString &word : words) {
                if (holdsWord(bytes, word))
                    return path;
            }
        }
    }
    return QString();
}

} // namespace

class TstEncryptedSession : public QObject
{
    Q_OBJECT

private slots:
    void leavesNoWordOnDisk();
    void listsLeaveNoWordOnDisk();
};

namespace {

// An encrypted diary with one year file to start from, in diary.
bool makeEncryptedDiary(const QString &diary)
{
    QFile year(diary + QStringLiteral("/db2024.txt"));
    if (!year.open(QIODevice::WriteOnly) || year.write(QByteArray("\xff\xfe", 2)) != 2)
        return false;
    year.close();
    const Passphrase key{QStringView(childPassphrase)};
    QString error;
    return convertDiary(diary, nullptr, &key, &error) == ConversionOutcome::Done;
}

// The child's home and runtime folders are the test's; so are its
// dictionaries.
QProcessEnvironment childEnvironment(const QString &home, const QString &runtime,
                                     const QString &tmp)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

} // namespace

void TstEncryptedSession::leavesNoWordOnDisk()
{
    QTemporaryDir home, runtime, tmp, diary;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner));
    // An encrypted diary with one year file to start from.
    {
        QFile year(diary.filePath(QStringLiteral("db2024.txt")));
        QVERIFY(year.open(QIODevice::WriteOnly));
        year.write(QByteArray("\xff\xfe", 2));
        year.close();
        const Passphrase key{QStringView(childPassphrase)};
        QString error;
        QCOMPARE(convertDiary(diary.path(), nullptr, &key, &error), ConversionOutcome::Done);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("TMPDIR"), tmp.path());
    environment.remove(QStringLiteral("XDG_DATA_HOME"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString self = QCoreApplication::applicationFilePath();

    QProcess writer;
    writer.setProcessEnvironment(environment);
    writer.start(self, {QStringLiteral("--child-session"), QStringLiteral("write"), diary.path()});
    QVERIFY(writer.waitForStarted());
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains("ready") && waited.elapsed() < 60000 && writer.state() == QProcess::Running) {
        writer.waitForReadyRead(500);
        said += writer.readAllStandardOutput();
    }
    QVERIFY2(said.contains("ready"), (said + writer.readAllStandardError()).constData());
    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished(10000));
    // The killed session's recovery copy is there, and holds no word either.
    const QStringList roots{home.path(), runtime.path(), tmp.path(), diary.path()};
    QStringList left;
    const QString leftHolder = fileHoldingAWord(roots, &left);
    QVERIFY2(leftHolder.isEmpty(), qPrintable(leftHolder));
    QVERIFY2(std::any_of(left.cbegin(), left.cend(),
                         [](const QString &path) { return path.endsWith(QLatin1String(".rec")); }),
             qPrintable(left.join(u'\n')));

    QProcess reader;
    reader.setProcessEnvironment(environment);
    reader.start(self, {QStringLiteral("--child-session"), QStringLiteral("read"), diary.path()});
    QVERIFY(reader.waitForFinished(60000));
    const QByteArray readerSaid = reader.readAllStandardOutput();
    QVERIFY2(readerSaid.contains("found"), (readerSaid + reader.readAllStandardError()).constData());
    QVERIFY2(readerSaid.contains("\nrestored") || readerSaid.startsWith("restored"),
             readerSaid.constData());

    QCOMPARE(diaryKindOf(diary.path()), DiaryKind::Encrypted);
    QStringList lookedAt;
    const QString holder = fileHoldingAWord(roots, &lookedAt);
    QVERIFY2(holder.isEmpty(), qPrintable(holder));
    // The year file at least was looked at.
    QVERIFY(!lookedAt.isEmpty());
}

void TstEncryptedSession::listsLeaveNoWordOnDisk()
{
    QTemporaryDir home, runtime, tmp, diary, dictionaries;
    QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner));
    QVERIFY(makeEncryptedDiary(diary.path()));
    QVERIFY(writeTestDictionaries(dictionaries.path()));
    QProcessEnvironment environment = childEnvironment(home.path(), runtime.path(), tmp.path());
    environment.insert(QStringLiteral("QUILLORY_DICTIONARY_PATH"), dictionaries.path());

    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child-session"), QStringLiteral("lists"), diary.path()});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardOutput();
    QVERIFY2(child.exitCode() == 0 && said.contains("added") && said.contains("template"),
             (QByteArray::number(child.exitCode()) + ' ' + said + child.readAllStandardError())
                     .constData());
    QStringList lookedAt;
    const QString holder = fileHoldingAWord({home.path(), runtime.path(), tmp.path(), diary.path()},
                                            &lookedAt, {addedWord, templateWord});
    QVERIFY2(holder.isEmpty(), qPrintable(holder));
    QVERIFY(QFile::exists(diary.filePath(QStringLiteral("personal-words.txt.gpg"))));
    QVERIFY(QFile::exists(diary.filePath(QStringLiteral("day-templates.txt.gpg"))));
    // The settings were written in the session, and looked at.
    QVERIFY2(std::any_of(lookedAt.cbegin(), lookedAt.cend(),
                         [](const QString &path) { return path.endsWith(QLatin1String(".conf")); }),
             qPrintable(lookedAt.join(u'\n')));
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child-session") == 0)
        return runChild(argc, argv);
    QApplication app(argc, argv);
    isolateSettings();
    TstEncryptedSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_encrypted_session.moc"
