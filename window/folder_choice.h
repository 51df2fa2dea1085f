// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "folder_claim.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// The DB folder's choice: picking a folder, the question when another
// running Quillory has it open, the mark that says this one has it open,
// taking the diary along to a new folder, and at start a chosen folder that
// is gone. It asks its questions over
// dialogParent and says what was chosen; the window switches to it.
class FolderChoice
{
    Q_DECLARE_TR_FUNCTIONS(FolderChoice)

public:
    FolderChoice(const QString &markFolder, QWidget *dialogParent);

    // The folder picker; empty when the user picked none. Tests replace it
    // so no real dialog opens; unset, the platform's folder dialog asks.
    std::function<QString(QWidget *parent)> askForFolder;

    // At start, for a folder chosen in an earlier run: when it is gone (an
    // unmounted drive) it is not silently made again; the user says what to
    // do. Returns the folder to use, "" for the working directory.
    QString checkChosen(const QString &folder);
    // Marks folder open here at start; confirmUse() asks about it later.
    void claimAtStart(const QString &folder);
    // False when another running Quillory had the start folder open and the
    // user chose to quit.
    bool confirmUse(const QString &folder);

    // A folder picked by the user; when another running Quillory has it
    // open, only after the user says to open it anyway. Empty otherwise.
    QString choose();
    // Marks folder, now shown, as open here.
    void claim(const QString &folder);
    // Whether another running Quillory has folder open.
    bool openElsewhere(const QString &folder) const { return folderClaim.openElsewhere(folder); }

    // What becomes of the diary when the folder picked (to) holds no year
    // files and the one in use (from) does: Nothing when there is nothing to
    // ask about, or the user chose to start empty.
    enum class Carry { Move, Copy, Nothing, Cancel };
    Carry askToCarry(const QString &from, const QString &to);
    // Moves or copies the diary as the user chose. False, after telling the
    // user which file failed and why, when from stays in use.
    bool carry(Carry how, const QString &from, const QString &to, const QDateTime &now);

private:
    QString pick();
    bool askToShare(const QString &folder, const QString &declineText);

    QWidget *dialogParent;
    FolderClaim folderClaim;
    bool claimedAtStart = true;
};
