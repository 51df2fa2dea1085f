#include "main_window.h"

#include "clock.h"
#include "day_text.h"
#include "diary_text.h"
#include "enhanced_text_edit.h"
#include "recovery.h"
#include "recovery_keeper.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QSessionManager>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>

#include <cstdio>

// Unsaved text is kept in a recovery copy once typing pauses; a start after
// a crash, a kill or a logout offers it back. Nothing here writes a year
// file: restored words go through the view cycle and are saved as any
// others.

void MainWindow::setUpRecovery()
{
    recoveryKeeper = new RecoveryKeeper(recovery::defaultFolder(), recovery::newInstanceId(),
                                        [this] { return unsavedView(); }, this);
    connect(recoveryKeeper, &RecoveryKeeper::copyFailed, this, &MainWindow::showRecoveryFailure);
    connect(recoveryKeeper, &RecoveryKeeper::copyWorks, this, [this] {
        recoveryMark->clear();
        recoveryMark->setToolTip(QString());
    });

    // Empty while copies are written, like the unsaved marker while saved.
    recoveryMark = new QLabel;
    recoveryMark->setObjectName(QStringLiteral("recoveryMark"));
    recoveryMark->setStyleSheet(QStringLiteral("color: red"));
    toolbar->addWidget(recoveryMark);

    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { endWithoutQuestion(); });
}

std::optional<recovery::Record> MainWindow::unsavedView() const
{
    const QString shown = textb->diaryText();
    if (!differsApartFromEnds(shown, edit.originalTextboxContent))
        return std::nullopt;
    recovery::Record record;
    record.dbFolder = recovery::absoluteDbFolder(diary.dbFolder);
    record.view = shownView(diary);
    if (record.view != ViewKind::Jumble)
        record.date = diary.prevDate;
    record.textInFile = edit.textInFile;
    record.shown = shown;
    return record;
}

void MainWindow::showRecoveryFailure(const QString &error)
{
    recoveryMark->setText(tr("Not kept safe!"));
    recoveryMark->setToolTip(
            error + tr("\nYour text is still here; the copy is tried again at the next change."));
}

void MainWindow::endWithoutQuestion()
{
    if (endingWithoutQuestion)
        return;
    endingWithoutQuestion = true;
    if (!recoveryKeeper->writeNow())
        std::fputs("Quillory: the unsaved text could not be kept in a recovery copy.\n", stderr);
    close();
    QCoreApplication::quit();
}

namespace {

QString viewDescription(const recovery::Record &record)
{
    switch (record.view) {
    case ViewKind::Jumble:
        return MainWindow::tr("the jumble");
    case ViewKind::Raw:
        return MainWindow::tr("the raw view of %1").arg(record.date.year());
    case ViewKind::Day:
        break;
    }
    return QLocale().toString(record.date, QLocale::LongFormat);
}

} // namespace

void MainWindow::offerRecovery()
{
    QString error;
    const QList<recovery::LeftCopy> left = recovery::findLeftBehind(
            recoveryKeeper->recoveryFolder(), diary.dbFolder, currentDateTime(), &error);
    if (!error.isEmpty())
        reportError(error);
    for (const recovery::LeftCopy &copy : left) {
        const recovery::Record &record = copy.record;
        ViewRequest request = currentRequest();
        request.showJumbleFlag = record.view == ViewKind::Jumble;
        request.showRawDBFlag = record.view == ViewKind::Raw;
        if (record.view != ViewKind::Jumble)
            request.date = record.date;
        const std::optional<LoadedView> loaded = loadView(request);
        if (!loaded)
            continue;
        // Compared as the text box holds it, with its own line ends.
        const QString now = QString(loaded->text)
                                    .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                    .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!differsApartFromEnds(record.shown, now)) {
            if (!recovery::removeCopy(copy.path, &error))
                reportError(error);
            continue;
        }
        QMessageBox question(
                QMessageBox::Question, tr("Quillory"),
                tr("Text typed in %1 was not saved when Quillory ended, last changed %2:\n\n"
                   "\"%3\"\n\nRestore it?")
                        .arg(viewDescription(record),
                             QLocale().toString(record.changed.toLocalTime(), QLocale::ShortFormat),
                             recovery::firstWordsOfChange(now, record.shown)),
                QMessageBox::Yes | QMessageBox::Discard, this);
        question.button(QMessageBox::Yes)->setText(tr("Restore"));
        question.setDefaultButton(QMessageBox::Yes);
        // No escape: the copy goes aside or comes back, by a choice.
        if (question.exec() == QMessageBox::Yes) {
            if (restoreView(record, request) && !recovery::removeCopy(copy.path, &error))
                reportError(error);
        } else if (!recovery::discardCopy(recoveryKeeper->recoveryFolder(), copy.path,
                                          currentDateTime(), &error)) {
            reportError(error);
        }
    }
}

// The recovered text is shown over the view as the file holds it now, so it
// counts as unsaved; the text as loaded back then stays what a save compares
// the file with, so words written elsewhere since are kept in a conflict copy.
bool MainWindow::restoreView(const recovery::Record &record, const ViewRequest &request)
{
    if (request.showJumbleFlag && !diary.jumbleViewEnabled) {
        diary.jumbleViewEnabled = true;
        createMenu();
    }
    dateSel->setDate(request.date);
    if (!switchView(request))
        return false;
    dateSel->setEnabled(!diary.showJumbleFlag);
    toolbar->setEnabled(!diary.showJumbleFlag);
    textb->setDiaryText(record.shown);
    edit.textInFile = record.textInFile;
    if (request.showRawDBFlag)
        markDayInRawView(request.date, !request.showJumbleFlag, record.shown);
    // From now on this instance's copy holds the words.
    return recoveryKeeper->writeNow();
}

// The day's marker line is highlighted and the cursor put at the start of the
// day's text, with nothing selected: a first keystroke must never replace the
// marker, which would join the day to the day before.
void MainWindow::markDayInRawView(QDate date, bool atLineStart, QStringView shown)
{
    // In a year file the day is where a line begins with its marker, not
    // where one is quoted: the line is counted in the shown text, and the
    // text box goes to it at once instead of searching its document. The
    // jumble has no days, any copy will do.
    const QString text = getDateMarker(date);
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
    QTextEdit::ExtraSelection line;
    line.format.setBackground(textb->palette().color(QPalette::Highlight).lighter(160));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = QTextCursor(marker.block());
    textb->setExtraSelections({line});

    QTextCursor dayText(marker.block());
    textb->setTextCursor(dayText);
    textb->ensureCursorVisible();
    if (marker.block().next().isValid())
        dayText = QTextCursor(marker.block().next());
    else
        dayText.movePosition(QTextCursor::EndOfBlock);
    textb->setTextCursor(dayText);
    textb->ensureCursorVisible();
}
