#pragma once

#include <QDate>
#include <QString>

struct UndoneStatus
{
    int prevCount = 0;
    qint64 prevDay = 0;
    qint64 nextDay = 0;
    bool selectedDayUndoneInDB = false;
};

// The program-wide record every part of the program reads and writes.
struct DiaryState
{
    QString originalTextboxContent;
    // The shown view's text as its file held it when loaded or saved last; a
    // save compares it with the file to notice words written elsewhere.
    QString textInFile;
    QDate prevDate;
    QString dbFolder;
    int fontPointSize = 10;
    bool backupFlag = false;
    bool jumbleViewEnabled = false;
    bool showJumbleFlag = false;
    bool showRawDBFlag = false;
    bool undoneTrackerFlag = false;
    bool markDoneButtonHit = false;
    QString markDoneButtonHitText;
    UndoneStatus unDones;
};

DiaryState &diaryState();

// Gives the state its start-up values; prevDate becomes today.
void resetDiaryState();

inline const QString backupDir = QStringLiteral("Backup/");
inline const QString dateMarkerOpening = QStringLiteral("|||| ");
inline const QString notDoneMarker = QStringLiteral("++++");
inline const QString lineEnding = QStringLiteral("\r\n");
inline const QString unsavedMarker = QStringLiteral("*");
inline const QString todoCounterFixedText = QStringLiteral("Undone within\nthis year: ");
