#include "main_window.h"

#include "diary_store.h"
#include "diary_text.h"
#include "enhanced_text_edit.h"
#include "recovery_keeper.h"

#include <QDateEdit>

std::optional<QString> MainWindow::getDateTxt(QDate date)
{
    ViewRequest request = currentRequest();
    request.showJumbleFlag = false;
    request.showRawDBFlag = false;
    request.date = date;
    return loadText(request);
}

int MainWindow::checkForChanges() const
{
    return hasChanges(textb->diaryText()) ? 1 : 0;
}

bool MainWindow::hasChanges(const QString &shown) const
{
    return edit.markDoneButtonHit || differsApartFromEnds(shown, edit.originalTextboxContent);
}

bool MainWindow::saveText()
{
    return saveShownView(diary.dbFolder);
}

bool MainWindow::saveShownView(const QString &dbFolder)
{
    const QString content = textb->diaryText();
    if (!hasChanges(content))
        return true;
    QString error;
    SaveGuard guard{edit.textInFile, {}, {}};
    bool saved;
    // A whole file's view (a year or the jumble) goes back to the file it
    // came from, whatever folder comes next; only the one-day view's pending
    // day follows a change of folder.
    const bool wholeFile = shownView(diary) != ViewKind::Day;
    const QString folder = wholeFile ? diary.dbFolder : dbFolder;
    if (wholeFile) {
        saved = saveWholeView(folder, content, &error, &guard);
    } else {
        const bool flagged = diary.undoneTrackerFlag && !edit.markDoneButtonHit;
        saved = saveDay(dbFolder, diary.prevDate, flagged ? notDoneMarker : QString(), content,
                        &error, &guard);
    }
    if (!saved) {
        reportError(error);
        setUnsavedMarker();
        return false;
    }
    edit.textInFile = guard.textInFile;
    recoveryKeeper->dropCopy();
    if (!guard.conflictCopy.isEmpty())
        reportConflict(guard.conflictCopy, folder != diary.dbFolder);
    edit.originalTextboxContent = content;
    edit.markDoneButtonHit = false;
    diary.unDones = getDoneStatusIn(folder, dateSel->date());
    return true;
}
