// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class Passphrase;

// Reads one line (without its line end) as a passphrase, straight into the
// Passphrase's locked memory by way of a buffer that is wiped. From the
// terminal (/dev/tty) with echo off, after prompt on it; or from fd, as a
// script hands it over a pipe. The whole line is the passphrase or none is:
// a line that holds a NUL byte (which no OpenPGP passphrase can hold) or is
// longer than Passphrase::maxBytes is refused once seen, so an endless
// source is never read to its end. Null at the end of input, on error or on
// refusal; a refusal or error is said on standard error, the caller then
// says what was not done.
//
// The terminal's echo comes back on every way out: the line read, the end
// of input, and SIGINT, SIGTERM, SIGHUP or SIGQUIT while it is asked, which
// then end the program as they would have.
std::unique_ptr<Passphrase> readPassphraseFromTerminal(const char *prompt);
std::unique_ptr<Passphrase> readPassphraseLine(int fd);
