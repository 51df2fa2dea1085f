// SPDX-License-Identifier: GPL-3.0-or-later
#include "passphrase_input.h"

#include "passphrase.h"
#include "process_limits.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The signals that end a program asked at its terminal: they come back to
// their earlier handling, and are raised again, once the echo is on.
constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile std::sig_atomic_t endedBy = 0;

extern "C" void onEndingSignal(int signalNumber)
{
    endedBy = signalNumber;
}

enum class LineEnd { Read, EndOfInput, Failed, HoldsNul, TooLong, Interrupted };

void sayRefusal(const char *text, int fd)
{
    if (fd >= 0)
        std::fprintf(stderr, "quillory: the passphrase from file descriptor %d %s.\n", fd, text);
    else
        std::fprintf(stderr, "quillory: the passphrase %s.\n", text);
}

// Byte by byte, so that nothing after the line is taken from a pipe that
// holds the next passphrase too. Reading stops at the first byte that
// refuses the line: a NUL, or one past the longest passphrase and its
// line end.
LineEnd readLineInto(int fd, char *line, size_t room, size_t *length)
{
    *length = 0;
    while (true) {
        if (endedBy != 0)
            return LineEnd::Interrupted;
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LineEnd::Failed;
        if (got == 0)
            return *length > 0 ? LineEnd::Read : LineEnd::EndOfInput;
        if (c == '\n')
            return LineEnd::Read;
        if (c == '\0')
            return LineEnd::HoldsNul;
        if (*length == room)
            return LineEnd::TooLong;
        line[(*length)++] = c;
    }
}

std::unique_ptr<Passphrase> readPassphrase(int fd, int shownFd)
{
    static const QByteArray tooLong = "is longer than " + QByteArray::number(Passphrase::maxBytes)
            + " bytes: it is refused, and the rest of it is not read";
    // The longest passphrase, a CR before its LF, and one byte more to see
    // that a line is too long.
    char line[Passphrase::maxBytes + 2];
    size_t length = 0;
    const LineEnd end = readLineInto(fd, line, sizeof line, &length);
    if (end == LineEnd::Read && length > 0 && line[length - 1] == '\r')
        --length;
    std::unique_ptr<Passphrase> passphrase;
    switch (end) {
    case LineEnd::Read:
        if (length > size_t(Passphrase::maxBytes))
            sayRefusal(tooLong.constData(), shownFd);
        else
            passphrase = std::make_unique<Passphrase>(QByteArrayView(line, qsizetype(length)));
        break;
    case LineEnd::TooLong:
        sayRefusal(tooLong.constData(), shownFd);
        break;
    case LineEnd::HoldsNul:
        sayRefusal("holds a NUL byte, which a passphrase cannot hold: it is refused, not cut short",
            shownFd);
        break;
    case LineEnd::Failed: {
        const QByteArray reason = QByteArray("could not be read: ") + std::strerror(errno);
        sayRefusal(reason.constData(), shownFd);
        break;
    }
    case LineEnd::EndOfInput:
    case LineEnd::Interrupted:
        break;
    }
    secretmemory::wipe(line, sizeof line);
    return passphrase;
}

// The terminal as it was, and the ending signals' handling, put back
// however the question ends.
class QuietTerminal
{
public:
    explicit QuietTerminal(int tty) : tty(tty)
    {
        struct sigaction action = {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the read must stop
        endedBy = 0;
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
            taken[i] = ::sigaction(endingSignals[i], nullptr, &previous[i]) == 0
                    && previous[i].sa_handler != SIG_IGN
                    && ::sigaction(endingSignals[i], &action, nullptr) == 0;
        }
        isTerminal = ::tcgetattr(tty, &before) == 0;
        if (isTerminal) {
            termios quiet = before;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            quiet.c_lflag |= ECHONL;
            ::tcsetattr(tty, TCSAFLUSH, &quiet);
        }
    }

    ~QuietTerminal()
    {
        if (isTerminal)
            ::tcsetattr(tty, TCSAFLUSH, &before);
        for (std::size_t i = 0; i < std::size(endingSignals); ++i) {
            if (taken[i])
                ::sigaction(endingSignals[i], &previous[i], nullptr);
        }
        // With the terminal as it was, the signal does what it would have.
        if (const int signalNumber = endedBy) {
            if (isTerminal) {
                [[maybe_unused]] const ssize_t written = ::write(tty, "\n", 1);
            }
            ::raise(signalNumber);
        }
    }

    QuietTerminal(const QuietTerminal &) = delete;
    QuietTerminal &operator=(const QuietTerminal &) = delete;

private:
    int tty;
    termios before{};
    bool isTerminal = false;
    struct sigaction previous[std::size(endingSignals)];
    bool taken[std::size(endingSignals)] = {};
};

} // namespace

std::unique_ptr<Passphrase> readPassphraseFromTerminal(const char *prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        std::fputs("quillory: there is no terminal to ask for the passphrase at; --passphrase-fd N "
                   "reads it from a file descriptor.\n",
                   stderr);
        return nullptr;
    }
    std::unique_ptr<Passphrase> passphrase;
    {
        // The echo is off before the prompt shows: what is typed after it
        // is never shown.
        const QuietTerminal quiet(tty);
        [[maybe_unused]] const ssize_t written = ::write(tty, prompt, std::strlen(prompt));
        passphrase = readPassphrase(tty, -1);
    }
    ::close(tty);
    return passphrase;
}

std::unique_ptr<Passphrase> readPassphraseLine(int fd)
{
    return readPassphrase(fd, fd);
}
