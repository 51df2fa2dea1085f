// SPDX-License-Identifier: GPL-3.0-or-later
// A headless program that converts a diary (encrypt, change the passphrase,
// decrypt) and, when asked, dies right before its Nth file-system step, as
// crash_saver does for a save. The passphrases are fixed: "old passphrase"
// and "new passphrase".
//
//   crash_converter encrypt|change|decrypt FOLDER CRASH_STEP [RECOVERY_COPY...]
//
// Exit codes: 0 done, 1 the conversion failed, 2 wrong arguments, 77 died at
// the crash step.

#include "diary_encryption.h"
#include "file_io.h"
#include "passphrase.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: crash_converter encrypt|change|decrypt FOLDER CRASH_STEP "
                   "[RECOVERY_COPY...]\n",
                   stderr);
        return 2;
    }
    const Passphrase oldKey(QByteArrayView("old passphrase"));
    const Passphrase newKey(QByteArrayView("new passphrase"));
    const Passphrase *from = nullptr;
    const Passphrase *to = nullptr;
    if (std::strcmp(argv[1], "encrypt") == 0)
        to = &oldKey;
    else if (std::strcmp(argv[1], "change") == 0)
        from = &oldKey, to = &newKey;
    else if (std::strcmp(argv[1], "decrypt") == 0)
        from = &oldKey;
    else
        return 2;
    fileio::FaultPlan faults;
    if (const int crashStep = std::atoi(argv[3]); crashStep > 0)
        faults.inject(crashStep, 0, fileio::FaultMode::Crash);
    QStringList recoveryCopies;
    for (int i = 4; i < argc; ++i)
        recoveryCopies << QString::fromLocal8Bit(argv[i]);
    QString error;
    if (convertDiary(QDir::cleanPath(QString::fromLocal8Bit(argv[2])), from, to, &error, nullptr,
                     recoveryCopies)
        != ConversionOutcome::Done) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
