// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class Passphrase;

// Reads one line (without its line end) as a passphrase, straight into the
// Passphrase's locked memory by way of a buffer that is wiped. From the
// terminal (/dev/tty) with echo off, after prompt on it; or from fd, as a
// script hands it over a pipe. Null at the end of input or on error.
std::unique_ptr<Passphrase> readPassphraseFromTerminal(const char *prompt);
std::unique_ptr<Passphrase> readPassphraseLine(int fd);
