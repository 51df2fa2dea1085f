// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// Bringing another program's diary in without a window:
//   quillory --import PATH [--format NAME] [--dry-run] [FOLDER]
// PATH is the other diary's file, folder or .zip; NAME one of
// importFormatNames() (without it the format is guessed from what PATH
// holds); FOLDER the DB folder (default: the working directory). The preview
// (per year: days new, merged, identical, skipped, and what could not be
// read) goes to out; --dry-run stops there and writes nothing.

// Whether the program was asked to import rather than open its window.
bool isImportCommand(const QStringList &arguments);

// arguments as QCoreApplication::arguments() gives them, the program first.
// 0 when all was imported; 1 when a file of the source could not be read
// (the rest is imported) or a year file could not be read or written; 2 for
// arguments that make no import. now stamps the session backups.
int importFromCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The program's entry for an import: no window, no display needed.
int runHeadlessImport(int argc, char **argv);
