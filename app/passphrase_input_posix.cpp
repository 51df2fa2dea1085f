// SPDX-License-Identifier: GPL-3.0-or-later
#include "passphrase_input.h"

#include "passphrase.h"
#include "process_limits.h"

#include <QByteArrayView>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Byte by byte, so that nothing after the line is taken from a pipe that
// holds the next passphrase too.
std::unique_ptr<Passphrase> readLine(int fd)
{
    // Two bytes beyond the limit leave room for a longest passphrase plus a carriage return, and
    // let an overlong line reach the constructor longer than maxBytes instead of cut to an allowed
    // length.
    char line[Passphrase::maxBytes + 2];
    size_t length = 0;
    bool ended = false;
    bool failed = false;
    while (true) {
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0 || c == '\n') {
            // A newline counts even after nothing, giving an empty passphrase; end of input counts
            // only after some bytes, so a last line without newline is accepted.
            ended = got == 1 || length > 0;
            break;
        }
        // Excess bytes are read but dropped, so the next read starts at the following line.
        if (length < sizeof line)
            line[length++] = c;
    }
    if (length > 0 && line[length - 1] == '\r')
        --length;
    std::unique_ptr<Passphrase> passphrase;
    if (ended && !failed)
        passphrase = std::make_unique<Passphrase>(QByteArrayView(line, qsizetype(length)));
    // The view above only points into line, so the wipe has to come after the Passphrase is built.
    secretmemory::wipe(line, sizeof line);
    return passphrase;
}

} // namespace

std::unique_ptr<Passphrase> readPassphraseFromTerminal(const char *prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0)
        return nullptr;
    ::write(tty, prompt, std::strlen(prompt));
    termios before{};
    const bool isTerminal = ::tcgetattr(tty, &before) == 0;
    if (isTerminal) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // Enter still moves the terminal to a new line while the typed characters stay hidden.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    std::unique_ptr<Passphrase> passphrase = readLine(tty);
    if (isTerminal)
        ::tcsetattr(tty, TCSAFLUSH, &before);
    ::close(tty);
    return passphrase;
}

std::unique_ptr<Passphrase> readPassphraseLine(int fd)
{
    return readLine(fd);
}
