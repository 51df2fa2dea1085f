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
    return shownTextChanged() ? 1 : 0;
}

bool MainWindow::hasChanges(const QString &shown) const
{
    return edit.markDoneButtonHit || differsApartFromEnds(shown, edit.originalTextboxContent);
}

// The same test without copying a big text on every keystroke: the text box
// knows which span of it was edited since the original was taken. When
// words stand before that span and after it, the white space at the ends,
// which the test leaves out, is untouched, and the texts differ exactly when
// the span differs.
bool MainWindow::shownTextChanged() const
{
    if (edit.markDoneButtonHit)
        return true;
    const QString &original = edit.originalTextboxContent;
    const QEnhancedTextEdit::ChangedSpan span = textb->changedSpan();
    const qsizetype end = qMax(span.from, span.size - span.keptAtEnd);
    const qsizetype keptAtEnd = span.size - end;
    const QStringView before = QStringView(original).left(span.from);
    const QStringView after = QStringView(original).right(keptAtEnd);
    if (span.from + keptAtEnd > original.size() || trimmedDiary(before).isEmpty()
        || trimmedDiary(after).isEmpty())
        return hasChanges(textb->diaryText());
    return span.size != original.size()
            || textb->diaryTextBetween(span.from, end)
            != QStringView(original).mid(span.from, end - span.from);
}

void MainWindow::takeAsOriginal(const QString &shown)
{
    edit.originalTextboxContent = shown;
    textb->markUnchanged();
}

bool MainWindow::saveText()
{
    if (!saveShownView(diary.dbFolder))
        return false;
    diary.unDones = getDoneStatus(dateSel->date());
    return true;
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
    takeAsOriginal(content);
    edit.markDoneButtonHit = false;
    return true;
}
