// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_cycle.h"

#include "day_text.h"
#include "diary_folder.h"
#include "diary_state.h"
#include "diary_text.h"
#include "edit_state.h"
#include "enhanced_text_edit.h"
#include "markers.h"
#include "readable_colours.h"

#include <QDateEdit>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <utility>

ViewCycle::ViewCycle(DiaryState *diary, EditState *edit, QEnhancedTextEdit *textBox,
                     QDateEdit *dateSel, std::shared_ptr<YearTextCache> texts, Clock clock,
                     QObject *parent)
    : QObject(parent),
      diary(diary),
      edit(edit),
      textb(textBox),
      dateSel(dateSel),
      texts(std::move(texts)),
      clock(std::move(clock))
{
}

DiaryFolder ViewCycle::folderAt(const QString &dbFolder) const
{
    return folderMaker ? folderMaker(dbFolder) : DiaryFolder(dbFolder, texts, clock);
}

void ViewCycle::setFolderMaker(std::function<DiaryFolder(const QString &)> maker)
{
    folderMaker = std::move(maker);
}

ViewRequest ViewCycle::currentRequest() const
{
    return {diary->showJumbleFlag, diary->showRawDBFlag, dateSel->date(), diary->dbFolder,
            diary->fontPointSize};
}

bool ViewCycle::switchView(const ViewRequest &request)
{
    if (!saveShownView(request.dbFolder)) {
        restoreDateSelector();
        return false;
    }
    std::optional<LoadedView> loaded = loadView(request);
    if (!loaded) {
        restoreDateSelector();
        // The save may have changed the shown day's flag.
        emit scanNeeded(diary->prevDate);
        return false;
    }
    diary->showJumbleFlag = request.showJumbleFlag;
    diary->showRawDBFlag = request.showRawDBFlag;
    diary->dbFolder = request.dbFolder;
    diary->fontPointSize = request.fontPointSize;
    if (shownView(*diary) != ViewKind::Jumble)
        diary->prevDate = request.date;
    edit->textInFile = std::move(loaded->textInFile);

    QFont font;
    if (diary->fontPointSize >= 1)
        font.setPointSize(diary->fontPointSize);
    textb->setFont(font);
    textb->setExtraSelections({});
    loaded->text = withDayTemplate(request.date, std::move(loaded->text));
    rawDayMarker = QTextCursor();
    showingView = true;
    textb->setDiaryText(loaded->text);
    showingView = false;
    // Raw view's switch stays on under the jumble, and so does its marking.
    if (request.showRawDBFlag)
        markDayInRawView(request.date, !request.showJumbleFlag, loaded->text);
    textb->setFocus();
    // Shared with the loaded text where the box holds it unchanged, so a
    // whole year is not held twice (nor copied out of the box once more).
    takeAsOriginal(textb->keepsGivenText() ? loaded->text : textb->diaryText());
    emit scanNeeded(request.date);
    emit unsavedChanged(shownTextChanged());
    emit viewShown();
    return true;
}

QString ViewCycle::withDayTemplate(QDate date, QString text) const
{
    if (dayTemplate && shownView(*diary) == ViewKind::Day && trimmedDiary(text).isEmpty()) {
        if (QString filled = dayTemplate(date); !filled.isEmpty())
            return filled;
    }
    return text;
}

ViewCycle::Reread ViewCycle::rereadShownView(QString *error)
{
    const ViewKind view = shownView(*diary);
    QString inFile;
    if (!folderAt(diary->dbFolder).readViewAsStored(view, diary->prevDate, &inFile, error))
        return Reread::Unreadable;
    if (inFile == edit->textInFile)
        return Reread::Same;
    // The text the save compares the file with stays as loaded, so that the
    // save finds the file changed.
    if (shownTextChanged())
        return Reread::KeptEdits;
    QString text = withDayTemplate(diary->prevDate, inFile);
    edit->textInFile = std::move(inFile);
    if (text == edit->originalTextboxContent)
        return Reread::Same;
    showKeepingPlace(text);
    emit unsavedChanged(false);
    return Reread::Shown;
}

void ViewCycle::showKeepingPlace(const QString &text)
{
    QTextDocument *document = textb->document();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const QString before = document->toRawText();
    // Plain numbers: a cursor or block kept across the new text would be
    // moved or lost with the old one.
    const int anchor = textb->textCursor().anchor();
    const int position = textb->textCursor().position();
    QScrollBar *vertical = textb->verticalScrollBar();
    const int horizontal = textb->horizontalScrollBar()->value();
    // The line at the top of the view stays there, and so does the part of
    // it scrolled past when it is wrapped.
    const QTextBlock top = textb->cursorForPosition(QPoint(0, 0)).block();
    const int topPosition = top.position();
    const qreal intoTop = vertical->value() - layout->blockBoundingRect(top).top();

    showingView = true;
    textb->setDiaryText(text);
    showingView = false;
    rawDayMarker = QTextCursor();
    if (diary->showRawDBFlag)
        markDayInRawView(diary->prevDate, !diary->showJumbleFlag, text);
    takeAsOriginal(textb->keepsGivenText() ? text : textb->diaryText());

    const QString after = document->toRawText();
    const auto follow = [&](int at) { return int(followedPosition(before, after, at)); };
    QTextCursor kept(document);
    kept.setPosition(follow(anchor));
    kept.setPosition(follow(position), QTextCursor::KeepAnchor);
    textb->setTextCursor(kept);
    const QTextBlock newTop = document->findBlock(follow(topPosition));
    vertical->setValue(int(layout->blockBoundingRect(newTop).top() + intoTop));
    textb->horizontalScrollBar()->setValue(horizontal);
}

qsizetype followedPosition(QStringView before, QStringView after, qsizetype position)
{
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype same = 0;
    while (same < shorter && before[same] == after[same])
        ++same;
    qsizetype sameAtEnd = 0;
    while (sameAtEnd < shorter - same
           && before[before.size() - 1 - sameAtEnd] == after[after.size() - 1 - sameAtEnd])
        ++sameAtEnd;
    position = qBound(qsizetype(0), position, before.size());
    if (position <= same)
        return position;
    if (position >= before.size() - sameAtEnd)
        return position + after.size() - before.size();
    return qMin(position, after.size() - sameAtEnd);
}

std::optional<LoadedView> ViewCycle::loadView(const ViewRequest &request)
{
    LoadedView loaded;
    QString error;
    bool ok;
    const ViewKind view = viewOf(request.showJumbleFlag, request.showRawDBFlag);
    const DiaryFolder folder = folderAt(request.dbFolder);
    if (view == ViewKind::Day) {
        ok = folder.loadDay(request.date, &loaded.text, &error, &loaded.textInFile);
    } else {
        ok = folder.loadWholeFile(folder.viewFileOf(view, request.date), &loaded.text, &error);
        loaded.textInFile = loaded.text;
    }
    if (!ok) {
        emit failed(error);
        return std::nullopt;
    }
    return loaded;
}

std::optional<QString> ViewCycle::loadText(const ViewRequest &request)
{
    std::optional<LoadedView> loaded = loadView(request);
    if (!loaded)
        return std::nullopt;
    edit->textInFile = loaded->textInFile;
    return loaded->text;
}

void ViewCycle::setDayTemplate(std::function<QString(QDate)> templateFor)
{
    dayTemplate = std::move(templateFor);
}

void ViewCycle::restoreDateSelector()
{
    if (!diary->showJumbleFlag)
        dateSel->setDate(diary->prevDate);
}

bool ViewCycle::saveShownView(const QString &dbFolder)
{
    if (!shownTextChanged())
        return true;
    const QString content = textb->diaryText();
    if (!hasChanges(content))
        return true;
    QString error;
    SaveGuard guard;
    guard.expected = edit->textInFile;
    bool saved;
    // A whole file's view (a year or the jumble) goes back to the file it
    // came from, whatever folder comes next; only the one-day view's pending
    // day follows a change of folder.
    const bool wholeFile = shownView(*diary) != ViewKind::Day;
    const QString folder = wholeFile ? diary->dbFolder : dbFolder;
    if (wholeFile) {
        saved = saveWholeView(folder, content, &error, &guard);
    } else {
        const bool flagged = (diary->undoneTrackerFlag && !edit->markDoneButtonHit)
                || edit->markUndoneButtonHit;
        saved = folderAt(dbFolder).saveDay(diary->prevDate, flagged ? notDoneMarker : QString(),
                                           content, &error, &guard);
    }
    if (!saved) {
        emit failed(error);
        emit unsavedChanged(shownTextChanged());
        return false;
    }
    edit->textInFile = guard.textInFile;
    emit this->saved();
    if (guard.merged)
        emit mergedOnSave(guard.mergedDays);
    if (!guard.conflictCopy.isEmpty())
        emit conflictKept(guard.conflictCopy, folder != diary->dbFolder);
    takeAsOriginal(content);
    edit->markDoneButtonHit = false;
    edit->markUndoneButtonHit = false;
    return true;
}

bool ViewCycle::saveWholeView(const QString &dbFolder, const QString &content, QString *error,
                              SaveGuard *guard)
{
    const DiaryFolder folder = folderAt(dbFolder);
    return folder.saveWholeFile(folder.viewFileOf(shownView(*diary), diary->prevDate), content,
                                error, guard);
}

bool ViewCycle::hasChanges(const QString &shown) const
{
    return edit->markDoneButtonHit || edit->markUndoneButtonHit
            || differsApartFromEnds(shown, edit->originalTextboxContent);
}

// The same test without copying a big text on every keystroke: the text box
// knows which span of it was edited since the original was taken. When
// words stand before that span and after it, the white space at the ends,
// which the test leaves out, is untouched, and the texts differ exactly when
// the span differs.
bool ViewCycle::shownTextChanged() const
{
    if (edit->markDoneButtonHit || edit->markUndoneButtonHit)
        return true;
    // A view being shown is its file's text, taken as the original next.
    if (showingView || textb->isUntouched())
        return false;
    const QString &original = edit->originalTextboxContent;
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

void ViewCycle::takeAsOriginal(const QString &shown)
{
    edit->originalTextboxContent = shown;
    textb->markUnchanged();
}

// The day's marker line is highlighted and the cursor put at the start of the
// day's text, with nothing selected: a first keystroke must never replace the
// marker, which would join the day to the day before.
void ViewCycle::markDayInRawView(QDate date, bool atLineStart, QStringView shown)
{
    // In a year file the day is where a line begins with its marker, not
    // where one is quoted: the line is counted in the shown text, and the
    // text box goes to it at once instead of searching its document. The
    // jumble has no days, any copy will do.
    const QString text = dateMarker(date);
    rawDayMarker = QTextCursor();
    QTextCursor marker;
    if (atLineStart) {
        const qsizetype line = dayLineNumber(shown, date);
        const QTextBlock block = line >= 0 && line < textb->document()->blockCount()
                ? textb->document()->findBlockByNumber(int(line))
                : QTextBlock();
        if (block.isValid() && block.text().startsWith(text))
            marker = QTextCursor(block);
    } else {
        marker = textb->document()->find(text);
    }
    if (marker.isNull()) {
        textb->setExtraSelections({});
        return;
    }
    if (atLineStart) {
        rawDayMarker = QTextCursor(marker.block());
        rawDayMarker.setKeepPositionOnInsert(true);
        rawDayMarkerText = text;
    }
    QTextEdit::ExtraSelection line;
    const TextHighlight colours =
            textHighlight(textb->palette(), textb->palette().color(QPalette::Highlight));
    line.format.setBackground(colours.background);
    line.format.setForeground(colours.text);
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = QTextCursor(marker.block());
    textb->setExtraSelections({line});

    QTextCursor dayText(marker.block());
    if (marker.block().next().isValid())
        dayText = QTextCursor(marker.block().next());
    else
        dayText.movePosition(QTextCursor::EndOfBlock);
    textb->setTextCursor(dayText);
    // The marker line goes to the top of the view, the day's text under it,
    // so the year is read on from the day. Asking for the block's place lays
    // the text out that far, which a long year may not be yet.
    const QRectF markerLine =
            textb->document()->documentLayout()->blockBoundingRect(marker.block());
    textb->verticalScrollBar()->setValue(int(markerLine.top()));
    textb->ensureCursorVisible();
}

std::optional<bool> ViewCycle::shownDayFlagged() const
{
    if (rawDayMarker.isNull() || shownView(*diary) != ViewKind::Raw)
        return std::nullopt;
    const QTextBlock line = rawDayMarker.block();
    if (rawDayMarker.position() != line.position())
        return std::nullopt;
    const QString text = line.text();
    if (!text.startsWith(rawDayMarkerText))
        return std::nullopt;
    return text.contains(notDoneMarker);
}

bool ViewCycle::flagShownDay(bool undone)
{
    if (!shownDayFlagged())
        return false;
    const QTextBlock line = rawDayMarker.block();
    const QString marked = markerLineWithFlag(line.text(), undone);
    if (marked == line.text())
        return true;
    QTextCursor edit(line);
    edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.insertText(marked);
    return true;
}
