// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, kill, Ctrl+C in
// the terminal) into a Qt signal handled in the event loop. The handler only
// writes the signal's number into a pipe, the one thing that is safe there;
// the pipe's other end wakes the event loop. One object at a time; the
// system's default handling comes back when it goes.
class UnixSignals : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

    bool isActive() const { return notifier != nullptr; }
    // A signal was read (and reported) since this object was made.
    bool hasReceived() const { return received; }

signals:
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *notifier = nullptr;
    bool received = false;
};
