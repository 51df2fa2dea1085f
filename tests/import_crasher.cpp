// SPDX-License-Identifier: GPL-3.0-or-later
// A headless program that imports a folder of daily notes into a diary and,
// when asked, dies right before its Nth file-system step. tst_import_crash
// runs it for every N and then looks at what a real crash would have left.
//
//   import_crasher NOTES FOLDER CRASH_STEP
//
// CRASH_STEP 0 runs to the end. Exit codes: 0 imported, 1 the import failed
// (the message is on stderr), 2 wrong arguments, 77 died at the crash step.

#include "diary_import.h"
#include "file_io.h"
#include "import_sources.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: import_crasher NOTES FOLDER CRASH_STEP\n", stderr);
        return 2;
    }
    const QString notes = QString::fromLocal8Bit(argv[1]);
    const QString folder = QDir::cleanPath(QString::fromLocal8Bit(argv[2]));
    const int crashStep = std::atoi(argv[3]);

    fileio::FaultPlan faults;
    if (crashStep > 0)
        faults.inject(crashStep, 0, fileio::FaultMode::Crash);

    const ImportSource source = openImportSource(notes, ImportFormat::DailyNotes);
    QString error;
    ImportPlan done;
    if (!writeImport(DiaryFolder(folder, nullptr), source,
                     QDateTime(QDate(2024, 1, 15), QTime(9, 30)), &error, &done)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (!done.problems.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(done.problems.constFirst().text));
        return 1;
    }
    return 0;
}
