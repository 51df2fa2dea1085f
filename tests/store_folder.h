#pragma once

#include "clock.h"
#include "diary_state.h"
#include "file_io.h"

#include <QTemporaryDir>

// A fresh DB folder for one store test: the clock stands at 15 January
// 2024, 09:30, and no fault is planned. Everything is put back when it goes.
class StoreFolder
{
public:
    StoreFolder()
    {
        setClockForTesting(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
        fileio::resetFaults();
    }
    ~StoreFolder()
    {
        fileio::resetFaults();
        setClockForTesting(QDateTime());
    }
    StoreFolder(const StoreFolder &) = delete;
    StoreFolder &operator=(const StoreFolder &) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
};
