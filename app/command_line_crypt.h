// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// Encrypting and decrypting a diary, and changing its passphrase, without a
// window:
//   quillory --encrypt-diary|--decrypt-diary|--change-passphrase
//            [--passphrase-fd N] [FOLDER]
// The passphrase is read from the terminal without echo, or as the first
// line of file descriptor N (for a change, the second line is the new one);
// never from an argument or the environment, where other processes could
// see it. Exit status 0 done, 1 a wrong passphrase or a file that could not
// be read or written, 2 wrong arguments.
bool isEncryptionCommand(const QStringList &arguments);
int runHeadlessEncryption(int argc, char *argv[]);
