// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// The program itself, run from a test that defines QUILLORY_PATH: its
// standard input holds input (for --passphrase-fd 0); gives its exit code,
// or -1 when it did not start or end. It runs in environment.
inline int runProgram(const QStringList &arguments, const QByteArray &input, QByteArray *out,
                      QByteArray *errors,
                      const QProcessEnvironment &environment =
                              QProcessEnvironment::systemEnvironment())
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLORY_PATH), arguments);
    if (!program.waitForStarted())
        return -1;
    program.write(input);
    program.closeWriteChannel();
    if (!program.waitForFinished(60000))
        return -1;
    *out = program.readAllStandardOutput();
    *errors = program.readAllStandardError();
    return program.exitCode();
}
