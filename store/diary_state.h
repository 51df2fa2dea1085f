// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "markers.h"

#include <QDate>
#include <QString>

struct UndoneStatus
{
    int prevCount = 0;
    qint64 prevDay = 0;
    qint64 nextDay = 0;
    bool selectedDayUndoneInDB = false;
};

// What the diary shows and where it keeps it: a value the main window owns.
// Store functions are handed the parts they need (the folder, a date).
struct DiaryState
{
    QDate prevDate;
    QString dbFolder;
    int fontPointSize = 10;
    bool backupFlag = false;
    bool jumbleViewEnabled = false;
    bool showJumbleFlag = false;
    bool showRawDBFlag = false;
    bool undoneTrackerFlag = false;
    UndoneStatus unDones;
};

// The state at start-up, before the settings are read: the shown date is today.
DiaryState startingDiaryState(QDate today);

// The three views. The jumble wins over raw view when both switches are on.
enum class ViewKind { Day, Raw, Jumble };

inline ViewKind viewOf(bool showJumbleFlag, bool showRawDBFlag)
{
    if (showJumbleFlag)
        return ViewKind::Jumble;
    return showRawDBFlag ? ViewKind::Raw : ViewKind::Day;
}

inline ViewKind shownView(const DiaryState &state)
{
    return viewOf(state.showJumbleFlag, state.showRawDBFlag);
}

// Where the session backups go, inside the DB folder.
inline const QString backupDir = QStringLiteral("Backup/");
