// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"
#include "command_line.h"
#include "command_line_crypt.h"
#include "command_line_export.h"
#include "command_line_import.h"
#include "command_line_search.h"
#include "deferred_icon_style.h"
#include "diary_state.h"
#include "diary_unlock.h"
#include "main_window.h"
#include "own_folders.h"
#include "password_privacy.h"
#include "passphrase.h"
#include "passphrase_input.h"
#include "process_limits.h"
#include "unix_signals.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// Help, version and errors are answered before the window's application
// exists, so they need no display.
CommandLine readCommandLine(int argc, char *argv[])
{
    QCoreApplication reader(argc, argv);
    return parseCommandLine(reader.arguments());
}

} // namespace

int main(int argc, char *argv[])
{
    processlimits::keepTextOutOfCoreDumps();
    // An export runs without a window and answers on its own terms.
    if (isExportCommand(QStringList(argv, argv + argc)))
        return runHeadlessExport(argc, argv, [](int fd) -> std::shared_ptr<const Passphrase> {
            return fd >= 0 ? readPassphraseLine(fd) : readPassphraseFromTerminal("Passphrase: ");
        });
    // So does a search.
    if (isSearchCommand(QStringList(argv, argv + argc)))
        return runHeadlessSearch(argc, argv);
    // And an import.
    if (isImportCommand(QStringList(argv, argv + argc)))
        return runHeadlessImport(argc, argv);
    // And encrypting or decrypting the diary.
    if (isEncryptionCommand(QStringList(argv, argv + argc)))
        return runHeadlessEncryption(argc, argv);
    const CommandLine commandLine = readCommandLine(argc, argv);
    if (commandLine.action != CommandLine::Action::Run) {
        std::fputs(commandLine.message.toLocal8Bit().constData(),
                   commandLine.action == CommandLine::Action::Error ? stderr : stdout);
        return commandLine.exitStatus;
    }
    // The diary opens as if started in the folder, whatever folder the
    // settings name; that one is used again at the next start without one.
    if (!commandLine.folder.isEmpty() && !QDir::setCurrent(commandLine.folder)) {
        std::fprintf(stderr, "quillory: cannot open the folder \"%s\".\n",
                     QDir::toNativeSeparators(commandLine.folder).toLocal8Bit().constData());
        return 2;
    }

    const Clock clock;
    DiaryState start = startingDiaryState(clock.today());
    if (commandLine.date.isValid())
        start.prevDate = commandLine.date;
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.ostrevan.Quillory"));
    keepPasswordFieldsPrivate();
    deferStandardIcons();
    // An earlier version left its own folders readable by all.
    QString folderError;
    if (!ownfolders::keepOwnFoldersPrivate(&folderError))
        std::fprintf(stderr, "quillory: %s\n", folderError.toLocal8Bit().constData());
    // Watched before the window is made: a logout that comes while it is
    // being built (the year file may exist by then) ends it the same way,
    // once it stands, instead of killing it half made.
    UnixSignals signalWatcher;
    // The passphrase question at start waits in an event loop of its own,
    // where the signal is seen: it is cancelled, and the start ends as a
    // Cancel ends it, since nothing of the diary is open yet.
    const QMetaObject::Connection duringStart =
            QObject::connect(&signalWatcher, &UnixSignals::terminationRequested, &app,
                             &cancelPassphraseQuestions);
    MainWindow window(start, clock,
                      commandLine.folder.isEmpty() ? MainWindow::FolderSource::Settings
                                                   : MainWindow::FolderSource::CommandLine);
    QObject::disconnect(duringStart);
    if (!window.confirmFolderUse())
        return 0;
    QObject::connect(&signalWatcher, &UnixSignals::terminationRequested, &window,
                     &MainWindow::endWithoutQuestion);
    if (signalWatcher.hasReceived())
        QMetaObject::invokeMethod(&window, &MainWindow::endWithoutQuestion, Qt::QueuedConnection);
    window.show();
    return app.exec();
}
