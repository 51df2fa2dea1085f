// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_test_support.h"

#include "clock.h"
#include "diary_state.h"
#include "enhanced_text_edit.h"
#include "main_window.h"
#include "recovery.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

namespace {

// Gives each window test a diary folder, settings store and PATH of its own, and drives the window
// through key presses, dates and dialogs. Both the dialog guard and ModalAnswerer are polling
// timers, which keep firing inside a modal dialog's own event loop while the test is blocked
// there. This count is what they share: the guard stands back while it is above zero.
// isolateSettings() has to run first, since it redirects the settings that the fixture clears.
int answerersAlive = 0;

// Watches for a modal dialog while no ModalAnswerer lives. One that is still
// open after a grace period (room for a test's own answering timer) fails
// the running test with its text and is closed.
class UnexpectedDialogGuard : public QObject
{
public:
    explicit UnexpectedDialogGuard(QObject *parent) : QObject(parent)
    {
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &UnexpectedDialogGuard::check);
        timer->start(50);
    }

private:
    // Follows one dialog across ticks 50 ms apart: the first sighting starts openFor, later ones
    // return until 500 ms have passed, so a forgotten dialog is closed roughly 500 to 550 ms after
    // it was first seen.
    void check()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || answerersAlive > 0) {
            // Forgetting the dialog gives it a full new grace period if it is still open when the
            // last answerer goes.
            seen = nullptr;
            return;
        }
        if (modal != seen) {
            seen = modal;
            openFor.start();
            return;
        }
        if (openFor.elapsed() < 500)
            return;
        seen = nullptr;
        QString text = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            text += QStringLiteral(": ") + box->text();
        // Built before the dialog is closed, because closing may end its life.
        const QString message = QStringLiteral("An unexpected dialog opened: \"%1\" (%2)")
                                        .arg(text, QLatin1String(modal->metaObject()->className()));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        // Outside a test function there is nothing to fail, so the message becomes a warning.
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        else
            qWarning("%s", qPrintable(message));
    }

    // Turns null when the dialog is destroyed, so a new one at the same address is not taken for
    // it.
    QPointer<QWidget> seen;
    QElapsedTimer openFor;
};

void guardAgainstUnexpectedDialogs()
{
    // The application owns the guard; when it goes, this pointer turns null and a later
    // application can get a new guard.
    static QPointer<UnexpectedDialogGuard> guard;
    if (!guard && qApp)
        guard = new UnexpectedDialogGuard(qApp);
}

} // namespace

DiaryFixture::DiaryFixture(QDate today)
    : start(startingDiaryState(today)),
      clock(Clock::standingAt(QDateTime(today, QTime(9, 30)))),
      previousDirectory(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
    clearSettings();
}

DiaryFixture::~DiaryFixture()
{
    // Recovery copies are named after their DB folder; this one's go with it.
    const QString prefix =
            QFileInfo(recovery::copyPath(recovery::defaultFolder(), dir.path(), QStringLiteral("x")))
                    .completeBaseName()
                    .chopped(1);
    // The copy path was made with "x" as its last part; chopping that one character leaves what
    // this folder's copies have in common, and the wildcard takes the rest.
    for (const QString &name : QDir(recovery::defaultFolder()).entryList({prefix + QLatin1Char('*')}))
        QFile::remove(recovery::defaultFolder() + QLatin1Char('/') + name);
    // Done before the member dir is destroyed, which removes the folder the process stands in.
    QDir::setCurrent(previousDirectory);
    clearSettings();
}

QString DiaryFixture::path(const QString &name) const
{
    return dir.filePath(name);
}

void isolateSettings()
{
    // Test runs happen side by side, so each process gets a settings folder
    // of its own, away from the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Static, so the folder outlives every test in the process.
    static QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    // Must follow the setPath() calls, or it would empty the user's own settings.
    clearSettings();
    guardAgainstUnexpectedDialogs();
}

void clearSettings()
{
    QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory")).clear();
}

ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton answer) : button(answer)
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ModalAnswerer::answer);
    timer->start(10);
    ++answerersAlive;
}

ModalAnswerer::~ModalAnswerer()
{
    --answerersAlive;
}

// Without a handler, only message boxes are answered; other dialogs stay open.
void ModalAnswerer::answer()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (handler) {
        // Called again on each 10 ms tick while a dialog is active, so a handler may meet the same
        // one twice.
        handler(modal);
        return;
    }
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        texts << box->text();
        titles << box->windowTitle();
        // A box without the wanted button is rejected, so the test goes on.
        if (QAbstractButton *target = box->button(button))
            target->click();
        else
            box->reject();
    }
}

void typeIntoFileDialog(QFileDialog *dialog, const QString &path)
{
    const QFileInfo info(path);
    dialog->setDirectory(info.absolutePath());
    if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(info.fileName());
    else
        dialog->selectFile(path);
}

// The text must match exactly, including any "&". Actions attached to no menu or widget are passed
// over, the last match wins, and null means none.
QAction *findAction(const MainWindow &window, const QString &text)
{
    QAction *found = nullptr;
    for (QAction *action : window.findChildren<QAction *>()) {
        if (action->text() == text && !action->associatedObjects().isEmpty())
            found = action;
    }
    return found;
}

QString unsavedMarkerOf(const MainWindow &window)
{
    return window.findChild<QLabel *>(QStringLiteral("saveMarker"))->text();
}

void typeInto(MainWindow &window, const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb" becomes a, Return, b; a trailing newline leaves an empty last piece and so ends with
    // Return.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(window.textBox(), Qt::Key_Return);
        QTest::keyClicks(window.textBox(), lines.at(i));
    }
}

void chooseDate(MainWindow &window, QDate date)
{
    window.dateSelector()->setDate(date);
    // setDate() does not emit this signal, which otherwise comes from Enter or loss of focus.
    emit window.dateSelector()->editingFinished();
}

QString highlightedLine(const MainWindow &window)
{
    const QList<QTextEdit::ExtraSelection> marked = window.textBox()->extraSelections();
    return marked.isEmpty() ? QString() : marked.first().cursor.block().text();
}

QString lineAtCursor(const MainWindow &window)
{
    const QTextCursor cursor = window.textBox()->textCursor();
    if (cursor.hasSelection())
        return QStringLiteral("<selection>");
    return cursor.atBlockStart() ? cursor.block().text() : QStringLiteral("<not at a line start>");
}

FakeFileManager::FakeFileManager(int exitStatus) : path(qgetenv("PATH"))
{
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    if (script.open(QIODevice::WriteOnly)) {
        script.write(QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nexit %2\n")
                             .arg(bin.filePath(QStringLiteral("opened")))
                             .arg(exitStatus)
                             .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // This folder becomes the whole PATH. The script still runs, as it names /bin/sh in full and
    // echo is built into the shell.
    qputenv("PATH", bin.path().toLocal8Bit());
}

FakeFileManager::~FakeFileManager()
{
    qputenv("PATH", path);
}

QStringList FakeFileManager::opened() const
{
    QFile file(bin.filePath(QStringLiteral("opened")));
    QStringList folders;
    // The script creates the file on its first run, so no file means nothing was opened.
    if (!file.open(QIODevice::ReadOnly))
        return folders;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            folders << QUrl(QString::fromUtf8(line)).toLocalFile();
    }
    return folders;
}
