// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "clock.h"
#include "shown_date.h"
#include "diary_folder.h"
#include "diary_text.h"
#include "enhanced_text_edit.h"
#include "recovery.h"
#include "recovery_keeper.h"
#include "view_cycle.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QSessionManager>
#include <QToolBar>

#include <cstdio>

// Unsaved text is kept in a recovery copy once typing pauses; a start after
// a crash, a kill or a logout offers it back. Nothing here writes a year
// file: restored words go through the view cycle and are saved as any
// others.

void MainWindow::setUpRecovery()
{
    recoveryKeeper = new RecoveryKeeper(recovery::defaultFolder(), recovery::newInstanceId(),
                                        [this] { return unsavedView(); }, clock, this);
    // An encrypted diary's unsaved words are kept encrypted with its
    // passphrase, as its year files are.
    recoveryKeeper->setKeySource([this] { return shownFolder().passphrase(); });
    connect(recoveryKeeper, &RecoveryKeeper::copyFailed, this, &MainWindow::showRecoveryFailure);
    connect(recoveryKeeper, &RecoveryKeeper::copyWorks, this, [this] {
        recoveryMark->clear();
        recoveryMark->setToolTip(QString());
    });

    // Empty while copies are written, like the unsaved marker while saved.
    recoveryMark = new QLabel;
    recoveryMark->setObjectName(QStringLiteral("recoveryMark"));
    colourRecoveryMark();
    toolbar->addWidget(recoveryMark);

    connect(viewCycle, &ViewCycle::saved, recoveryKeeper, &RecoveryKeeper::dropCopy);

    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager &) { endWithoutQuestion(); });
}

std::optional<recovery::Record> MainWindow::unsavedView() const
{
    // Asked without copying the text out of the box where it can be.
    if (!viewCycle->shownTextChanged())
        return std::nullopt;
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

QString viewDescription(const recovery::Kept &kept)
{
    switch (kept.view) {
    case ViewKind::Jumble:
        return MainWindow::tr("the jumble");
    case ViewKind::Raw:
        return MainWindow::tr("the raw view of %1").arg(kept.date.year());
    case ViewKind::Day:
        break;
    }
    return shownDate(kept.date);
}

} // namespace

void MainWindow::offerRecovery()
{
    QString error;
    const QString folder = recoveryKeeper->recoveryFolder();
    const QDateTime now = clock.now();
    recovery::removeExpiredCopies(folder, now, &error);
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(folder, diary.dbFolder, now, &error,
                                     shownFolder().passphrase().get());
    if (!error.isEmpty())
        reportError(error);
    for (const recovery::LeftCopy &copy : left) {
        const recovery::Kept &kept = copy.kept;
        ViewRequest request = viewCycle->currentRequest();
        request.showJumbleFlag = kept.view == ViewKind::Jumble;
        request.showRawDBFlag = kept.view == ViewKind::Raw;
        if (kept.view != ViewKind::Jumble)
            request.date = kept.date;
        const std::optional<LoadedView> loaded = viewCycle->loadView(request);
        if (!loaded)
            continue;
        // Compared as the text box holds it, with its own line ends.
        const QString textNow = recovery::textBoxForm(loaded->text);
        const recovery::Restored restored = recovery::restoreOnto(kept.edit, textNow);
        if (!differsApartFromEnds(restored.shown, textNow)) {
            if (!recovery::removeCopy(copy.path, &error))
                reportError(error);
            continue;
        }
        QString where;
        if (restored.fit == recovery::Restored::Fit::Placed)
            where = tr("\n\nThe file was changed elsewhere since; the text is put back in its "
                       "place in the file as it is now.");
        else if (restored.fit == recovery::Restored::Fit::Added)
            where = tr("\n\nThe file was changed elsewhere since, where the text was typed; it "
                       "is put at the end.");
        QMessageBox question(
                QMessageBox::Question, tr("Quillory"),
                tr("Text typed in %1 was not saved when Quillory ended, last changed %2:\n\n"
                   "\"%3\"%4\n\nRestore it?")
                        .arg(viewDescription(kept),
                             shownDateTime(kept.changed.toLocalTime()),
                             recovery::firstWordsOfChange(textNow, restored.shown), where),
                QMessageBox::Yes | QMessageBox::Discard, this);
        question.button(QMessageBox::Yes)->setText(tr("Restore"));
        question.setDefaultButton(QMessageBox::Yes);
        // Asked at start, before the window is on screen: a box placed by
        // its hidden parent would open in the screen's corner, so it is put
        // where the window is about to be.
        // The box settles its size only once shown, hence the second move.
        if (!isVisible()) {
            const QPoint centre = geometry().center();
            question.adjustSize();
            question.move(centre - question.rect().center());
            QTimer::singleShot(0, &question, [&question, centre] {
                question.move(centre - question.rect().center());
            });
        }
        // No escape: the copy comes back or goes, by a choice.
        if (question.exec() == QMessageBox::Yes) {
            recovery::Record record;
            record.view = kept.view;
            record.date = kept.date;
            record.shown = restored.shown;
            // Shown whole over a file changed since, the text must not
            // replace the file's words unseen: a text the file cannot hold
            // makes the save keep them in a conflict copy first, unless the
            // file by then holds just what is shown.
            record.textInFile = restored.fit == recovery::Restored::Fit::Whole ? restored.shown
                                                                               : loaded->textInFile;
            if (restoreView(record, request) && !recovery::removeCopy(copy.path, &error))
                reportError(error);
        } else if (!recovery::removeCopy(copy.path, &error)) {
            reportError(error);
        }
    }
}

// The recovered text is shown over the view as the file holds it now, so it
// counts as unsaved; record.textInFile is what a save compares the file with,
// so words written elsewhere since are kept in a conflict copy.
bool MainWindow::restoreView(const recovery::Record &record, const ViewRequest &request)
{
    if (request.showJumbleFlag && !diary.jumbleViewEnabled) {
        diary.jumbleViewEnabled = true;
        createMenu();
    }
    dateSel->setDate(request.date);
    if (!viewCycle->switchView(request))
        return false;
    dateSel->setEnabled(!diary.showJumbleFlag);
    toolbar->setEnabled(!diary.showJumbleFlag);
    textb->setDiaryText(record.shown);
    edit.textInFile = record.textInFile;
    if (request.showRawDBFlag)
        viewCycle->markDayInRawView(request.date, !request.showJumbleFlag, record.shown);
    // From now on this instance's copy holds the words.
    return recoveryKeeper->writeNow();
}
