// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// The diary's search without a window, for scripts and terminals:
//   quillory --search WORDS [--from DATE] [--to DATE] [FOLDER]
// WORDS is one argument (quote it in the shell), read as the search panel
// reads its field: words are all looked for in the same day, "double
// quotes" hold a phrase, letters match without regard to case or accents.
// DATE is YYYY-MM-DD; with a range the jumble, which has no dates, is left
// out. FOLDER is the DB folder (default: the one the window opens,
// chosenDiaryFolder()); a folder without year files or jumble is said to
// hold none. Each day found is printed as its date and weekday, then every
// line of it that holds a word, oldest day first, the jumble last.

// Whether the program was asked to search rather than open its window.
bool isSearchCommand(const QStringList &arguments);

// arguments as QCoreApplication::arguments() gives them, the program first.
// 0 when a day was found in a diary whose every file was read; 1 when none
// was, or a file could not be read or opened (each is named, the days found
// in the others are printed); 2 for arguments that make no search. Found
// days go to out, messages to err.
int searchFromCommandLine(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The program's entry for a search: no window, no display needed.
int runHeadlessSearch(int argc, char **argv);
