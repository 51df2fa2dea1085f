// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_state.h"
#include "file_io.h"

#include <QByteArray>
#include <QList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

// A fresh DB folder for one store test, with no fault planned. Everything is
// put back when it goes.
class StoreFolder
{
public:
    StoreFolder()
    {
        fileio::resetFaults();
    }
    ~StoreFolder()
    {
        fileio::resetFaults();
    }
    StoreFolder(const StoreFolder &) = delete;
    StoreFolder &operator=(const StoreFolder &) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
};

// The faults a writing path is tried with at each of its steps: every error
// once and from then on, a write cut short, and an error reported after the
// call took effect (a write, flush, close or rename that still happened).
struct FaultKind
{
    QByteArray name;
    int error = 0;
    fileio::FaultMode mode = fileio::FaultMode::Once;
};

inline QList<FaultKind> faultKinds()
{
    QList<FaultKind> kinds;
    for (int e : {ENOSPC, EIO, EACCES, EROFS}) {
        kinds.append({QByteArray(strerror(e)) + " once", e, fileio::FaultMode::Once});
        kinds.append({QByteArray(strerror(e)) + " from then on", e, fileio::FaultMode::Persistent});
    }
    kinds.append({"short write", 0, fileio::FaultMode::ShortWrite});
    kinds.append({"I/O error after the call", EIO, fileio::FaultMode::FailAfter});
    return kinds;
}
