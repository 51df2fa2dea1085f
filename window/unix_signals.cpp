// SPDX-License-Identifier: GPL-3.0-or-later
#include "unix_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <fcntl.h>
#include <unistd.h>

namespace {

// previous and taken run parallel to this list: the same index means the same signal.
constexpr int handled[] = {SIGTERM, SIGHUP, SIGINT};

// Kept outside the object because a signal handler is given no object to work on; -1 means no pipe
// is open.
int pipeEnds[2] = {-1, -1};
struct sigaction previous[std::size(handled)];
bool taken[std::size(handled)] = {};

extern "C" void onSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe means the news is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

} // namespace

UnixSignals::UnixSignals(QObject *parent) : QObject(parent)
{
    // A second object finds the pipe open and stays without a notifier, so its destructor leaves
    // the first one's pipe and handlers alone. O_NONBLOCK keeps the handler from waiting on a full
    // pipe and lets readPipe() end on an empty one.
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Signals will end the program without keeping unsaved text: no pipe for them");
        return;
    }
    notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UnixSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        // A signal ignored from the start (nohup ignores SIGHUP) stays ignored.
        taken[i] = ::sigaction(handled[i], nullptr, &previous[i]) == 0
                && previous[i].sa_handler != SIG_IGN
                && ::sigaction(handled[i], &action, nullptr) == 0;
    }
}

UnixSignals::~UnixSignals()
{
    if (!notifier)
        return;
    // The old handling comes back before the pipe is closed, so onSignal() is not left installed
    // with a closed descriptor.
    for (std::size_t i = 0; i < std::size(handled); ++i) {
        if (taken[i])
            ::sigaction(handled[i], &previous[i], nullptr);
        taken[i] = false;
    }
    delete notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void UnixSignals::readPipe()
{
    unsigned char number = 0;
    // Empties the pipe: two signals waiting give two reports in one call.
    while (::read(pipeEnds[0], &number, 1) == 1) {
        received = true;
        emit terminationRequested(int(number));
    }
}
