#include "main_window.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

void MainWindow::checkChosenFolder()
{
    // Only a folder chosen in an earlier run is checked; one handed in with
    // the starting state is made as any missing folder is.
    if (diary.dbFolder != settings->value(QStringLiteral("dbFolder")).toString())
        return;
    // The working directory ("") is always there; a chosen folder may sit on
    // a drive that is not mounted, and making it again would hide every word
    // written from now on under the mount point.
    while (!diary.dbFolder.isEmpty() && !QFileInfo(diary.dbFolder).isDir()) {
        QMessageBox question(
                QMessageBox::Warning, tr("Quillory"),
                tr("The DB folder \"%1\" does not exist. It may be on a drive that is not "
                   "connected.")
                        .arg(QDir::toNativeSeparators(diary.dbFolder)),
                QMessageBox::Yes | QMessageBox::Open | QMessageBox::Ignore, this);
        question.button(QMessageBox::Yes)->setText(tr("Create It"));
        question.button(QMessageBox::Open)->setText(tr("Choose Another..."));
        question.button(QMessageBox::Ignore)->setText(tr("Use Working Directory"));
        question.setDefaultButton(QMessageBox::Open);
        question.setEscapeButton(QMessageBox::Ignore);
        switch (question.exec()) {
        case QMessageBox::Yes:
            return; // the first load makes the folder and its year file
        case QMessageBox::Open: {
            const QString folder = askForFolder
                    ? askForFolder(this)
                    : QFileDialog::getExistingDirectory(this, tr("Select Directory"));
            if (!folder.isEmpty())
                diary.dbFolder = folder;
            break; // a folder that is gone too, or none, asks again
        }
        default:
            diary.dbFolder.clear();
            return;
        }
    }
}
