#include "main_window.h"

#include "diary_store.h"
#include "diary_text.h"
#include "enhanced_text_edit.h"

#include <QDateEdit>

std::optional<QString> MainWindow::getDateTxt(QDate date)
{
    QString text;
    QString error;
    if (!loadDay(diaryState().dbFolder, date, &text, &error, &diaryState().textInFile)) {
        reportError(error);
        return std::nullopt;
    }
    return text;
}

int MainWindow::checkForChanges() const
{
    return hasChanges(textb->toPlainText()) ? 1 : 0;
}

bool MainWindow::hasChanges(const QString &shown) const
{
    const DiaryState &state = diaryState();
    return state.markDoneButtonHit || differsApartFromEnds(shown, state.originalTextboxContent);
}

bool MainWindow::saveText()
{
    const QString content = textb->toPlainText();
    if (!hasChanges(content))
        return true;
    DiaryState &state = diaryState();
    QString error;
    SaveGuard guard{state.textInFile, {}, {}};
    bool saved;
    if (state.showJumbleFlag || state.showRawDBFlag) {
        saved = saveWholeView(content, &error, &guard);
    } else {
        const bool flagged = state.undoneTrackerFlag && !state.markDoneButtonHit;
        saved = saveDay(state.dbFolder, state.prevDate, flagged ? notDoneMarker : QString(),
                        content, &error, &guard);
    }
    if (!saved) {
        reportError(error);
        setUnsavedMarker();
        return false;
    }
    state.textInFile = guard.textInFile;
    if (!guard.conflictCopy.isEmpty())
        reportConflict(guard.conflictCopy);
    state.originalTextboxContent = content;
    state.markDoneButtonHit = false;
    state.unDones = getDoneStatus(dateSel->date());
    return true;
}
