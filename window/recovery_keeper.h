// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clock.h"
#include "recovery.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class Passphrase;
class QTimer;

// Keeps the recovery copy of the shown view up to date: a change only
// restarts a timer, and the copy is written once typing has paused for
// delayMs. What to write comes from snapshot(), which gives nothing while
// the view holds no unsaved changes; the copy is then removed.
class RecoveryKeeper : public QObject
{
    Q_OBJECT

public:
    using Snapshot = std::function<std::optional<recovery::Record>()>;
    // The passphrase of the diary the snapshot's view belongs to, when it is
    // encrypted: its copy is then encrypted with it (InstanceCopy::write).
    using KeySource = std::function<std::shared_ptr<const Passphrase>()>;

    // The clock dates each copy's last change.
    RecoveryKeeper(const QString &recoveryFolder, const QString &instanceId, Snapshot snapshot,
                   Clock clock, QObject *parent = nullptr);
    ~RecoveryKeeper() override;

    static constexpr int delayMs = 2000;
    void setDelay(int ms);
    void setKeySource(KeySource source) { keySource = std::move(source); }

    // The keystroke path: nothing but a restart of the timer.
    void textChanged();
    // Writes (or removes) the copy at once; false when that failed.
    bool writeNow();
    // The view was saved, or its changes dropped on purpose.
    void dropCopy();

    bool isWaiting() const;
    bool hasCopy() const { return copy && copyWritten; }
    QString copyPath() const;
    QString recoveryFolder() const { return folder; }

signals:
    // Once when writing starts to fail, with the reason; once when it works again.
    void copyFailed(const QString &error);
    void copyWorks();

private:
    void report(bool written, const QString &error);
    bool removeWritten(QString *error);

    QString folder;
    QString instance;
    Snapshot snapshot;
    KeySource keySource;
    QTimer *timer = nullptr;
    std::unique_ptr<recovery::InstanceCopy> copy;
    bool copyWritten = false;
    bool failing = false;
    QDateTime lastChange;
    Clock clock;
};
