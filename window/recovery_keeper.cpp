// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery_keeper.h"

#include "passphrase.h"

#include <QTimer>

RecoveryKeeper::RecoveryKeeper(const QString &recoveryFolder, const QString &instanceId,
                               Snapshot snapshot, Clock clock, QObject *parent)
    : QObject(parent),
      folder(recoveryFolder),
      instance(instanceId),
      snapshot(std::move(snapshot)),
      clock(std::move(clock))
{
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(delayMs);
    // The timer ran out a whole interval after the last keystroke.
    connect(timer, &QTimer::timeout, this, [this] {
        lastChange = this->clock.now().addMSecs(-timer->interval());
        writeNow();
    });
}

// Ending normally takes the lock with it; the copy, if any, is left on purpose.
RecoveryKeeper::~RecoveryKeeper() = default;

void RecoveryKeeper::setDelay(int ms)
{
    timer->setInterval(ms);
}

void RecoveryKeeper::textChanged()
{
    timer->start();
}

bool RecoveryKeeper::isWaiting() const
{
    return timer->isActive();
}

QString RecoveryKeeper::copyPath() const
{
    return copy ? copy->path() : QString();
}

bool RecoveryKeeper::writeNow()
{
    // The last change was when the timer was last started; no keystroke
    // pays for reading the clock.
    if (timer->isActive()) {
        lastChange = clock.now().addMSecs(-(timer->interval() - timer->remainingTime()));
        timer->stop();
    } else if (!lastChange.isValid()) {
        lastChange = clock.now();
    }
    std::optional<recovery::Record> record = snapshot();
    QString error;
    if (!record) {
        const bool removed = removeWritten(&error);
        report(removed, error);
        return removed;
    }
    record->changed = lastChange;
    // A view of another DB folder: its copy replaces the old folder's one,
    // whose words the change of folder has saved.
    if (copy && copy->dbFolder() != recovery::absoluteDbFolder(record->dbFolder)) {
        if (!removeWritten(&error)) {
            report(false, error);
            return false;
        }
        copy.reset();
    }
    if (!copy)
        copy = std::make_unique<recovery::InstanceCopy>(folder, record->dbFolder, instance);
    const std::shared_ptr<const Passphrase> key = keySource ? keySource() : nullptr;
    const bool written = copy->write(*record, &error, key.get());
    copyWritten = copyWritten || written;
    report(written, error);
    return written;
}

void RecoveryKeeper::dropCopy()
{
    timer->stop();
    lastChange = QDateTime();
    QString error;
    report(removeWritten(&error), error);
}

bool RecoveryKeeper::removeWritten(QString *error)
{
    if (!copy || !copyWritten)
        return true;
    if (!copy->remove(error))
        return false;
    copyWritten = false;
    return true;
}

void RecoveryKeeper::report(bool written, const QString &error)
{
    if (!written && !failing) {
        failing = true;
        emit copyFailed(error);
    } else if (written && failing) {
        failing = false;
        emit copyWorks();
    }
}
