// SPDX-License-Identifier: GPL-3.0-or-later
// The conflict-copy note and the window's side of merging a copy: the note
// is made and checked here so that the window's start-up only places it.

#include "conflict_merge.h"

#include "conflict_copies.h"
#include "diary_encryption.h"
#include "diary_folder.h"
#include "import_dialog.h"
#include "main_window.h"
#include "readable_colours.h"
#include "view_cycle.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

// Offers the conflict copies of the shown folder one at a time and carries out the merge.
// showCopiesIn() leaves out the copies put off, names the first one left and remembers its path
// for the two buttons. The merge button sends that path to mergeConflictCopy(), which saves the
// text, runs the import dialog and looks through the folder again, so the next copy can take its
// place. The paths put off are held only in this widget and are forgotten with it.
ConflictNotice::ConflictNotice(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("conflictNotice"));
    setFrameShape(QFrame::StyledPanel);
    const TextHighlight colours = textHighlight(palette(), QColor(250, 225, 120));
    // The rules go by object name so that the background and border stay off the buttons inside
    // the frame.
    setStyleSheet(QStringLiteral("#conflictNotice { background-color: %1; border: 1px solid "
                                 "palette(mid); border-radius: 4px; } #conflictNoticeText { color: %2; }")
                          .arg(colours.background.name(), colours.text.name()));
    text = new QLabel;
    text->setObjectName(QStringLiteral("conflictNoticeText"));
    text->setWordWrap(true);
    // File names go into this text; as plain text, one that looks like markup is shown as it is.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *merge = new QPushButton(tr("&Merge day by day…"));
    merge->setObjectName(QStringLiteral("conflictMerge"));
    auto *later = new QPushButton(tr("Not now"));
    later->setObjectName(QStringLiteral("conflictLater"));
    // The path is read at the click, not when connecting, so the button acts on the copy named at
    // that moment.
    connect(merge, &QPushButton::clicked, this, [this] {
        if (!copy.isEmpty())
            emit mergeRequested(copy);
    });
    // Further copies are not offered at once; the next look through the folder brings them up.
    connect(later, &QPushButton::clicked, this, [this] {
        putOff(copy);
        hide();
    });

    auto *row = new QHBoxLayout(this);
    row->addWidget(text, 1);
    row->addWidget(merge, 0, Qt::AlignTop);
    row->addWidget(later, 0, Qt::AlignTop);
    hide();
}

void ConflictNotice::showCopiesIn(const DiaryFolder &folder)
{
    std::vector<ConflictCopy> copies;
    for (ConflictCopy &found : conflictCopiesIn(folder)) {
        // Both this test and putOff() use the absolute path, so a relative and an absolute
        // spelling of one file match.
        if (!putOffCopies.contains(QFileInfo(found.path).absoluteFilePath()))
            copies.push_back(std::move(found));
    }
    if (copies.empty()) {
        copy.clear();
        hide();
        return;
    }
    copy = copies.front().path;
    QString words = tr("\"%1\" is a copy of %2 kept when the file was changed in two places at "
                       "once; it may hold words that %2 does not.")
                            .arg(QFileInfo(copy).fileName(),
                                 QFileInfo(folder.yearFilePath(copies.front().year)).fileName());
    // The named copy is not counted: three copies give 2 and "There are 2 more such copies.", a
    // single one gives 0 and adds no sentence.
    const qsizetype more = qsizetype(copies.size()) - 1;
    if (more == 1)
        words += QLatin1Char(' ') + tr("There is one more such copy.");
    else if (more > 1)
        words += QLatin1Char(' ') + tr("There are %1 more such copies.").arg(more);
    text->setText(words);
    show();
}

// Only notes the path: the file stays, and the caller has to hide the note or look again.
void ConflictNotice::putOff(const QString &path)
{
    if (!path.isEmpty())
        putOffCopies.insert(QFileInfo(path).absoluteFilePath());
}

// As the first-start note: a wrapped label's height follows its width.
void ConflictNotice::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    text->setMinimumHeight(text->heightForWidth(text->width()));
}

void MainWindow::createConflictNotice(QVBoxLayout *column)
{
    conflictNotice = new ConflictNotice(this);
    column->addWidget(conflictNotice);
    connect(conflictNotice, &ConflictNotice::mergeRequested, this, &MainWindow::mergeConflictCopy);
    // Looked for once the window stands, not during start-up; again when a
    // view of another folder is shown, and after a save here kept a copy.
    const auto look = [this] {
        if (!unlockCancelled)
            conflictNotice->showCopiesIn(shownFolder());
    };
    // Runs when the event loop is next reached, and not at all if the window is gone by then.
    QTimer::singleShot(0, this, look);
    connect(viewCycle, &ViewCycle::conflictKept, this, look);
    connect(viewCycle, &ViewCycle::viewShown, this, [this, look] {
        // Views are shown far more often than folders change; comparing with the last folder
        // avoids listing the same one each time.
        if (shownFolder().path() != conflictFolder) {
            conflictFolder = shownFolder().path();
            look();
        }
    });
    // Set now, so that the first view of the starting folder does not set off a look of its own.
    conflictFolder = shownFolder().path();
}

void MainWindow::mergeConflictCopy(const QString &copyPath)
{
    // The merge works on the year files, so unsaved words must be on disk first; if they cannot be
    // saved, nothing is merged.
    if (!saveText())
        return;
    if (const QString refusal = refusalForMixed(diary.dbFolder, tr("the merge"));
        !refusal.isEmpty()) {
        reportError(refusal);
        return;
    }
    ImportDialog dialog(shownFolder(), clock.now(), this);
    dialog.choose(copyPath, ImportFormat::Quillory);
    if (dialog.exec() == QDialog::Accepted) {
        // The merge may have changed the day on show, so its text is shown anew.
        showText();
        // Kept after the merge: merging it again would add nothing.
        conflictNotice->putOff(copyPath);
    }
    // Also reached after a cancel: the copy was not put off then, so the note offers it again.
    conflictNotice->showCopiesIn(shownFolder());
}
