// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// What the command line asks for. Help and version are answered before any
// window exists, so they work without a display.
struct CommandLine
{
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    // The diary's folder as an absolute path; empty: the working directory.
    QString folder;
    // The day to open; invalid: today.
    QDate date;
    // Help or version text for stdout, or an error with the usage for stderr.
    QString message;
    // 0, or 2 for a command line that cannot be followed.
    int exitStatus = 0;
};

// Reads the arguments as the program got them, the program's name first.
// Relative folders are taken from the working directory.
CommandLine parseCommandLine(const QStringList &arguments);

QString versionText();

// The DB folder the window opens when no FOLDER is given: the one chosen in
// the window and stored in its settings, else "" (the working directory).
// The tools without a window take it too, so that they read the diary the
// window shows.
QString chosenDiaryFolder();
