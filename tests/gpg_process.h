// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs gpg as a user without this program would: in a home folder of its
// own (no agent or key ring of the machine's is touched), the passphrase as
// the first line of its standard input. False when gpg is not installed or
// failed; *output then holds what it said on its error output.
inline bool runGpg(const QStringList &arguments, const QString &passphrase, QByteArray *output)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gpg")).isEmpty()) {
        *output = "gpg is not installed";
        return false;
    }
    QTemporaryDir home;
    QProcess gpg;
    gpg.start(QStringLiteral("gpg"),
              QStringList{QStringLiteral("--homedir"), home.path(), QStringLiteral("--batch"),
                          QStringLiteral("--quiet"), QStringLiteral("--pinentry-mode"),
                          QStringLiteral("loopback"), QStringLiteral("--passphrase-fd"),
                          QStringLiteral("0")}
                      + arguments);
    gpg.write((passphrase + QLatin1Char('\n')).toUtf8());
    gpg.closeWriteChannel();
    if (!gpg.waitForFinished(60000) || gpg.exitStatus() != QProcess::NormalExit
        || gpg.exitCode() != 0) {
        *output = gpg.readAllStandardError();
        return false;
    }
    *output = gpg.readAllStandardOutput();
    return true;
}

// The same for rnp, RNP's command line tool: the passphrase as the first
// line of its standard input, the message on its standard output.
inline bool runRnp(const QStringList &arguments, const QString &passphrase, QByteArray *output)
{
    if (QStandardPaths::findExecutable(QStringLiteral("rnp")).isEmpty()) {
        *output = "rnp is not installed";
        return false;
    }
    QTemporaryDir home;
    QProcess rnp;
    rnp.start(QStringLiteral("rnp"),
              QStringList{QStringLiteral("--homedir"), home.path(), QStringLiteral("--notty"),
                          QStringLiteral("--pass-fd"), QStringLiteral("0")}
                      + arguments);
    rnp.write((passphrase + QLatin1Char('\n')).toUtf8());
    rnp.closeWriteChannel();
    if (!rnp.waitForFinished(60000) || rnp.exitStatus() != QProcess::NormalExit
        || rnp.exitCode() != 0) {
        *output = rnp.readAllStandardError();
        return false;
    }
    *output = rnp.readAllStandardOutput();
    return true;
}
