// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_state.h"

// Leaves every other field at its default, dbFolder empty included.
DiaryState startingDiaryState(QDate today)
{
    DiaryState state;
    state.prevDate = today;
    return state;
}
