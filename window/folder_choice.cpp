// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_choice.h"

#include "diary_transfer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

// Asks the user about the diary's folder in message boxes and hands each answer back as a plain
// value; switching folders is left to the caller. At start, claimAtStart() has to run before
// confirmUse(), which reads the outcome from claimedAtStart. Later, choose() yields a folder,
// askToCarry() finds out what becomes of the year files, and its answer is what carry() takes. An
// empty string stands for the working directory in most of these methods, but from choose() it
// means that nothing was chosen.
FolderChoice::FolderChoice(const QString &markFolder, QWidget *dialogParent)
    : dialogParent(dialogParent), folderClaim(markFolder)
{
}

// Both checkChosen() and choose() pick through here, so one replaced askForFolder covers the two.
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
        // The standard buttons are only relabelled, so exec() still returns Yes, Open or Ignore
        // for the switch below.
        question.button(QMessageBox::Yes)->setText(tr("Create It"));
        question.button(QMessageBox::Open)->setText(tr("Choose Another..."));
        question.button(QMessageBox::Ignore)->setText(tr("Use Working Directory"));
        // Enter leads to the picker, so creating a folder, perhaps under an empty mount point,
        // takes a deliberate click.
        question.setDefaultButton(QMessageBox::Open);
        question.setEscapeButton(QMessageBox::Ignore);
        switch (question.exec()) {
        case QMessageBox::Yes:
            return folder; // the first load makes the folder and its year file
        case QMessageBox::Open: {
            // A cancelled picker leaves folder as it was. With /mnt/usb/diary missing, cancelling
            // asks about it again, while picking an existing /home/diary ends the loop and returns
            // that.
            const QString picked = pick();
            if (!picked.isEmpty())
                folder = picked;
            break; // a folder that is gone too, or none, asks again
        }
        // Ignore lands here, and so does Escape, which is set to the same button.
        default:
            return QString();
        }
    }
    return folder;
}

void FolderChoice::claimAtStart(const QString &folder)
{
    // The result is kept and not acted on here, so the question can wait until confirmUse() is
    // called.
    claimedAtStart = folderClaim.claim(folder);
}

bool FolderChoice::confirmUse(const QString &folder)
{
    // claimedAtStart begins as true, so without an earlier claimAtStart() no question is asked.
    return claimedAtStart || askToShare(folder, tr("Quit"));
}

QString FolderChoice::choose()
{
    const QString folder = pick();
    if (folder.isEmpty())
        return QString();
    // The question comes up only when the folder is open elsewhere. Nothing is claimed here: the
    // caller may still drop the folder, for instance when askToCarry() returns Cancel, and calls
    // claim() once it is in use.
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
    // The working directory's empty string would tell the user nothing, so it is shown as the
    // absolute path of ".".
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
    // Declining is both the default and the escape button, so neither Enter nor Escape shares a
    // folder by accident.
    question.setDefaultButton(decline);
    question.setEscapeButton(decline);
    question.exec();
    // With buttons added by text, the value of exec() does not name the choice, so the clicked
    // button itself is compared.
    return question.clickedButton() == openAnyway;
}

namespace {

QString shown(const QString &folder)
{
    return QDir::toNativeSeparators(
            QFileInfo(folder.isEmpty() ? QStringLiteral(".") : folder).absoluteFilePath());
}

// A message box centred over the window it belongs to and kept within that
// window's screen. Qt's own placement guesses the frame from a fixed
// margin, and some window managers centre a dialog over its parent however
// far that puts it off the screen; a position of our own, inside the
// screen, is one they keep.
class BoxOverWindow : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        // Sizes the box for its text and buttons first.
        QMessageBox::showEvent(event);
        const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
        if (!window || event->spontaneous())
            return;
        // The box's frame is not there before it is shown: the window's
        // stands in for it.
        const QRect inner = window->geometry();
        const QRect outer = window->frameGeometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        const QSize size = this->size().grownBy(frame);
        QRect placed(QPoint(), size);
        placed.moveCenter(outer.center());
        const QRect room = (window->screen() ? window->screen() : screen())->availableGeometry();
        // Wider or taller than the screen: from its left or top edge.
        placed.moveLeft(std::max(room.left(),
                                 std::min(placed.left(), room.right() + 1 - size.width())));
        placed.moveTop(std::max(room.top(),
                                std::min(placed.top(), room.bottom() + 1 - size.height())));
        move(placed.topLeft());
    }
};

} // namespace

FolderChoice::Carry FolderChoice::askToCarry(const QString &from, const QString &to)
{
    // Without the question a new folder shows an empty diary, and the year
    // files stay behind where the user no longer looks.
    if (!diaryStaysBehind(from, to))
        return Carry::Nothing;
    BoxOverWindow question(
            QMessageBox::Question, tr("Quillory"),
            tr("The folder \"%1\" holds no diary yet; the year files are in \"%2\".\n\n"
               "Move them there (with the jumble and the backups), copy them (the old folder "
               "keeps its files too), or start an empty diary there?")
                    .arg(shown(to), shown(from)),
            QMessageBox::Yes | QMessageBox::Save | QMessageBox::Ignore | QMessageBox::Cancel,
            dialogParent);
    question.button(QMessageBox::Yes)->setText(tr("Move"));
    question.button(QMessageBox::Save)->setText(tr("Copy"));
    question.button(QMessageBox::Ignore)->setText(tr("Start Empty"));
    question.setDefaultButton(QMessageBox::Yes);
    question.setEscapeButton(QMessageBox::Cancel);
    switch (question.exec()) {
    case QMessageBox::Yes:
        return Carry::Move;
    case QMessageBox::Save:
        return Carry::Copy;
    case QMessageBox::Ignore:
        return Carry::Nothing;
    default:
        return Carry::Cancel;
    }
}

bool FolderChoice::carry(Carry how, const QString &from, const QString &to, const QDateTime &now)
{
    if (how != Carry::Move && how != Carry::Copy)
        return how == Carry::Nothing;
    TransferReport report;
    QString error;
    if (!transferDiary(from, to, how == Carry::Move ? TransferMode::Move : TransferMode::Copy, now,
                       &report, &error)) {
        QMessageBox::warning(dialogParent, tr("Quillory"),
                             tr("The diary stays in \"%1\".\n\n%2").arg(shown(from), error));
        return false;
    }
    const qsizetype count = report.carried.size() + report.keptBeside.size();
    const QString files = count == 1 ? tr("1 file") : tr("%1 files").arg(count);
    QStringList notes{how == Carry::Move
                              ? tr("The diary was moved to \"%1\" (%2).").arg(shown(to), files)
                              : tr("The diary was copied to \"%1\" (%2); \"%3\" keeps its "
                                   "files too.")
                                        .arg(shown(to), files, shown(from))};
    for (const QString &copy : std::as_const(report.keptBeside))
        notes << tr("A file of that name with other words was in the new folder already; it "
                    "is kept, and the old folder's version is beside it as \"%1\".")
                         .arg(QDir::toNativeSeparators(copy));
    for (const QString &why : std::as_const(report.notRemoved))
        notes << tr("%1 Its copy is in the new folder.").arg(why);
    for (const QString &file : std::as_const(report.changedSinceCopied))
        notes << tr("Another program wrote to \"%1\" while the diary was being moved, so it "
                    "stays there with its new words; the new folder holds it as it was before. "
                    "Compare the two and keep what you need.")
                         .arg(QDir::toNativeSeparators(file));
    BoxOverWindow said(QMessageBox::Information, tr("Quillory"),
                       notes.join(QStringLiteral("\n\n")), QMessageBox::Ok, dialogParent);
    said.exec();
    return true;
}
