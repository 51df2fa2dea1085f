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

// Whether every line of the program's error output is one of its own
// messages ("quillory: ..." and the lines that go on from one), none of a
// library's, such as the OpenPGP library's "[function() file:line] ...".
inline bool onlyOwnMessages(const QByteArray &errors)
{
    for (const QByteArray &line : errors.split('\n')) {
        if (!line.isEmpty() && !line.startsWith("quillory: ") && !line.startsWith("  ")
            && !line.startsWith("Usage: "))
            return false;
    }
    return true;
}
