// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

class DiaryFolder;
class QWidget;

// "Export…" and "Print…" of the Extras menu. Both ask for the days (the
// export dialog), only read the diary, and report a failure in a message box
// that names the file and the reason. folder is the DB folder, read through
// its cache of year texts; shown the day the window shows.

// Asks for the days, format and file name (starting in lastFolder, where the
// last export went, when it is given and still there), then writes the
// file, with a progress dialog whose Cancel leaves no file behind, and says
// where it went, with a button that opens its folder. The file written, or
// empty when nothing was.
QString exportDiary(QWidget *parent, const DiaryFolder &folder, QDate shown,
                    const QString &lastFolder = QString());

// Asks for the days and shows them in a print preview, from which they print.
void printDiary(QWidget *parent, const DiaryFolder &folder, QDate shown);
