// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Passphrase;
class QTextStream;

// Export without a window, for scripts and backups:
//   quillory --export FORMAT [--from DATE] [--to DATE] [--output FILE]
//            [--include-jumble] [--include-empty] [FOLDER]
// FORMAT is markdown, html, pdf or text; DATE is YYYY-MM-DD (without them the
// range runs from the first to the last year file's year); FILE "-" is the
// standard output (text formats only); FOLDER is the DB folder (default: the
// working directory). Without --output the file gets the name the export
// dialog would propose, in the working directory.
// FORMAT days-markdown writes one "YYYY-MM-DD.md" per day into the folder
// --output names (day_files_export.h); it needs --output.
// An encrypted diary is exported with its passphrase, read from the terminal
// or, with --passphrase-fd N, as the first line of file descriptor N; never
// an argument. The export itself is plain text, which is said once.

struct CommandLineExport
{
    ExportRequest request;
    QString output; // "-" for the standard output
    bool dayNotes = false; // days-markdown: output is a folder
    int passphraseFd = -1; // -1: an encrypted diary's passphrase is asked at the terminal
};

// Reads an encrypted diary's passphrase: from file descriptor fd, or from the
// terminal when fd is -1; null when none was given. The entry point hands it
// in (passphrase_input.h), so that the export needs no terminal of its own.
using PassphraseSource = std::function<std::shared_ptr<const Passphrase>(int fd)>;

// Whether the program was asked to export rather than open its window.
bool isExportCommand(const QStringList &arguments);

// arguments as QCoreApplication::arguments() gives them, the program first.
// On failure error says what is wrong.
std::optional<CommandLineExport> parseExportArguments(const QStringList &arguments,
                                                      QString *error);

// Runs a parsed export; the exit code is 0 on success, 1 when reading or
// writing failed (an encrypted diary's passphrase not given, or not opening
// one of its files: each is named, and nothing is written) or the days hold
// nothing to export (said so, and nothing is written). Messages go to
// err, text sent to "-" goes to out.
int runCommandLineExport(const CommandLineExport &command, QTextStream &out, QTextStream &err,
                         const PassphraseSource &askPassphrase = {});

// Both steps; 2 for arguments that make no export.
int exportFromCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err,
                          const PassphraseSource &askPassphrase = {});

// The program's entry for an export: a QGuiApplication (PDF needs fonts) on
// the offscreen platform when there is no display, output to stdout/stderr.
int runHeadlessExport(int argc, char **argv, const PassphraseSource &askPassphrase = {});
