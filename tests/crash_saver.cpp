// SPDX-License-Identifier: GPL-3.0-or-later
// A headless program that runs one of the diary's writing paths on a folder
// and, when asked, dies right before its Nth file-system step. tst_crash runs
// it for every N and then looks at what a real crash would have left.
//
//   crash_saver OPERATION FOLDER CRASH_STEP
//
// OPERATION: "day" saves 15 January 2024, "datefix" loads 1 March 2024 (whose
// marker the test files lack), "whole" saves the year file as raw view does.
// CRASH_STEP 0 runs to the end. Exit codes: 0 saved, 1 the save failed (the
// message is on stderr), 2 wrong arguments, 77 died at the crash step.

#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

const QString newWords = QStringLiteral("Words written just before the crash.\nA second line.");

bool runOperation(const QString &operation, const QString &folder, QString *error)
{
    if (operation == QLatin1String("day"))
        return saveDay(nullptr, folder, QDate(2024, 1, 15), QString(), newWords, error);
    if (operation == QLatin1String("datefix")) {
        QString text;
        return loadDay(nullptr, folder, QDate(2024, 3, 1), &text, error);
    }
    if (operation == QLatin1String("whole")) {
        return saveWholeFile(nullptr, getFilename(folder, 2024, QStringLiteral("standard"),
                                                  QDateTime()),
                             2024, newWords, error);
    }
    *error = QStringLiteral("unknown operation \"%1\"").arg(operation);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fputs("usage: crash_saver day|datefix|whole FOLDER CRASH_STEP\n", stderr);
        return 2;
    }
    const QString operation = QString::fromLocal8Bit(argv[1]);
    const QString folder = QDir::cleanPath(QString::fromLocal8Bit(argv[2]));
    const int crashStep = std::atoi(argv[3]);

    fileio::FaultPlan faults;
    if (crashStep > 0)
        faults.inject(crashStep, 0, fileio::FaultMode::Crash);

    QString error;
    if (!runOperation(operation, folder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
