#include "diary_state.h"

#include "clock.h"

DiaryState &diaryState()
{
    static DiaryState state;
    return state;
}

void resetDiaryState()
{
    diaryState() = DiaryState();
    diaryState().prevDate = currentDate();
}
