#pragma once

#include "clock.h"
#include "diary_state.h"
#include "file_io.h"

#include <QTemporaryDir>

// A fresh DB folder for one store test: the diary state starts anew with the
// folder as its DB folder, the clock stands at 15 January 2024, 09:30, and no
// fault is planned. Everything is put back when it goes.
class StoreFolder
{
public:
    StoreFolder()
    {
        resetDiaryState();
        diaryState().dbFolder = dir.path();
        setClockForTesting(QDateTime(QDate(2024, 1, 15), QTime(9, 30)));
        fileio::resetFaults();
    }
    ~StoreFolder()
    {
        fileio::resetFaults();
        setClockForTesting(QDateTime());
        resetDiaryState();
    }
    StoreFolder(const StoreFolder &) = delete;
    StoreFolder &operator=(const StoreFolder &) = delete;

    bool isValid() const { return dir.isValid(); }
    QString path() const { return dir.path(); }
    QString path(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
};
