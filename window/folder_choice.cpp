#include "folder_choice.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

FolderChoice::FolderChoice(const QString &markFolder, QWidget *dialogParent)
    : dialogParent(dialogParent), folderClaim(markFolder)
{
}

QString FolderChoice::pick()
{
    return askForFolder ? askForFolder(dialogParent)
                        : QFileDialog::getExistingDirectory(dialogParent, tr("Select Directory"));
}

QString FolderChoice::checkChosen(const QString &chosen)
{
    QString folder = chosen;
    // The working directory ("") is always there; a chosen folder may sit on
    // a drive that is not mounted, and making it again would hide every word
    // written from now on under the mount point.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        QMessageBox question(
                QMessageBox::Warning, tr("Quillory"),
                tr("The DB folder \"%1\" does not exist. It may be on a drive that is not "
                   "connected.")
                        .arg(QDir::toNativeSeparators(folder)),
                QMessageBox::Yes | QMessageBox::Open | QMessageBox::Ignore, dialogParent);
        question.button(QMessageBox::Yes)->setText(tr("Create It"));
        question.button(QMessageBox::Open)->setText(tr("Choose Another..."));
        question.button(QMessageBox::Ignore)->setText(tr("Use Working Directory"));
        question.setDefaultButton(QMessageBox::Open);
        question.setEscapeButton(QMessageBox::Ignore);
        switch (question.exec()) {
        case QMessageBox::Yes:
            return folder; // the first load makes the folder and its year file
        case QMessageBox::Open: {
            const QString picked = pick();
            if (!picked.isEmpty())
                folder = picked;
            break; // a folder that is gone too, or none, asks again
        }
        default:
            return QString();
        }
    }
    return folder;
}

void FolderChoice::claimAtStart(const QString &folder)
{
    claimedAtStart = folderClaim.claim(folder);
}

bool FolderChoice::confirmUse(const QString &folder)
{
    return claimedAtStart || askToShare(folder, tr("Quit"));
}

QString FolderChoice::choose()
{
    const QString folder = pick();
    if (folder.isEmpty())
        return QString();
    if (folderClaim.openElsewhere(folder) && !askToShare(folder, tr("Cancel")))
        return QString();
    return folder;
}

void FolderChoice::claim(const QString &folder)
{
    folderClaim.claim(folder);
}

bool FolderChoice::askToShare(const QString &folder, const QString &declineText)
{
    const QString shown = QDir::toNativeSeparators(
            QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath());
    QMessageBox question(QMessageBox::Warning, tr("Quillory"),
                         tr("The diary in \"%1\" is open in another Quillory on this computer.\n\n"
                            "Both can be used: no words are lost, but when both change the same "
                            "day, the older version is kept in a conflict copy beside the year "
                            "file.")
                                 .arg(shown),
                         QMessageBox::NoButton, dialogParent);
    QPushButton *openAnyway = question.addButton(tr("Open Anyway"), QMessageBox::AcceptRole);
    QPushButton *decline = question.addButton(declineText, QMessageBox::RejectRole);
    question.setDefaultButton(decline);
    question.setEscapeButton(decline);
    question.exec();
    return question.clickedButton() == openAnyway;
}
