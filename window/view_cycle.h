// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clock.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <optional>

class DiaryFolder;
class QDateEdit;
class QEnhancedTextEdit;
struct DiaryState;
struct EditState;
struct SaveGuard;
class YearTextCache;

// What a view switch asks for: the view, the day (or year), the folder and
// the font size to show it in.
struct ViewRequest
{
    bool showJumbleFlag = false;
    bool showRawDBFlag = false;
    QDate date;
    QString dbFolder;
    int fontPointSize = 10;
};

// A view's text, and its text as the file holds it.
struct LoadedView
{
    QString text;
    QString textInFile;
};

// Where a position in a text is after the text changed from before to after:
// the same place in the words before and after the change that stay, as near
// as the new text allows within the changed stretch.
qsizetype followedPosition(QStringView before, QStringView after, qsizetype position);

// The view cycle: the shown view is saved, the requested one loaded, and
// only then is the request committed into the diary's state and the text
// box. It works on the window's state, text box and date selector, reads and
// writes through the window's cache of year texts, and says by signals what
// the window shows around them.
class ViewCycle : public QObject
{
    Q_OBJECT

public:
    ViewCycle(DiaryState *diary, EditState *edit, QEnhancedTextEdit *textBox, QDateEdit *dateSel,
              std::shared_ptr<YearTextCache> texts, Clock clock, QObject *parent = nullptr);

    // The text an empty day is shown with in the one-day view, by its date;
    // it counts as the text as loaded, so it is saved only once changed.
    void setDayTemplate(std::function<QString(QDate)> templateFor);
    // How a DB folder becomes a DiaryFolder (the window's, which holds the
    // passphrase of an encrypted diary); a plain one when not set.
    void setFolderMaker(std::function<DiaryFolder(const QString &)> maker);

    // The shown view, with the date selector's date.
    ViewRequest currentRequest() const;
    // Saves the shown view (into request's folder: pending edits follow a
    // change of folder), loads the requested one and only then commits the
    // request into the state. On failure nothing changes but the date
    // selector, which goes back to the shown date.
    bool switchView(const ViewRequest &request);
    // Saves the shown view when it holds changes; false when that failed.
    bool saveShownView(const QString &dbFolder);
    std::optional<LoadedView> loadView(const ViewRequest &request);
    // The loaded text becomes what the next save compares the file with.
    std::optional<QString> loadText(const ViewRequest &request);

    // After the shown view's file changed on disk: an unchanged view shows
    // the file's text now, with the cursor and the scroll where they were;
    // a view with unsaved changes keeps them. Nothing is written, and the
    // todo status is left to the caller, which knows whether the year file
    // can be read without being made.
    enum class Reread {
        Same,       // the file holds what the view was loaded from
        Shown,      // the new text is shown
        KeptEdits,  // the file changed, the view holds unsaved changes
        Unreadable, // error says why
    };
    Reread rereadShownView(QString *error);

    // Whether the shown text differs from the text loaded or saved last.
    // Runs on every keystroke.
    bool shownTextChanged() const;

    // Raw view's marking of the day: its marker line highlighted, the cursor
    // at the start of its text.
    void markDayInRawView(QDate date, bool atLineStart, QStringView shown);

    // Raw view's text is saved as it stands, flags included, so the shown
    // day's undone flag is what its marker line in the text says: whether
    // that line carries "++++", or nothing when the text holds no such line
    // (any more) or another view is shown.
    std::optional<bool> shownDayFlagged() const;
    // Puts the flag on the shown day's marker line in raw view's text or
    // takes it off, as an edit the user sees and can take back. False when
    // the text holds no such line.
    bool flagShownDay(bool undone);

signals:
    void failed(const QString &error);
    // copyPath keeps the file as it was before the save; intoOtherFolder:
    // the day was saved into a newly chosen folder whose file held its own
    // text for it.
    void conflictKept(const QString &copyPath, bool intoOtherFolder);
    // The shown text is in its file: a recovery copy of it is not needed.
    void saved();
    // The save found its file changed elsewhere and merged the two: days
    // names the days that took words from both (none for the jumble).
    void mergedOnSave(const QList<QDate> &days);
    // The shown year file's flags may have changed: the day's todo status
    // is to be read again.
    void scanNeeded(QDate date);
    void unsavedChanged(bool unsaved);
    // A view was shown: its kind, day or year may have changed.
    void viewShown();

private:
    DiaryFolder folderAt(const QString &dbFolder) const;
    bool hasChanges(const QString &shown) const;
    void takeAsOriginal(const QString &shown);
    void restoreDateSelector();
    QString withDayTemplate(QDate date, QString text) const;
    void showKeepingPlace(const QString &text);
    bool saveWholeView(const QString &dbFolder, const QString &content, QString *error,
                       SaveGuard *guard);

    DiaryState *diary;
    EditState *edit;
    QEnhancedTextEdit *textb;
    QDateEdit *dateSel;
    std::shared_ptr<YearTextCache> texts;
    Clock clock;
    bool showingView = false;
    // At the start of the shown day's marker line in raw view; it moves
    // with edits above the line.
    QTextCursor rawDayMarker;
    QString rawDayMarkerText;
    std::function<QString(QDate)> dayTemplate;
    std::function<DiaryFolder(const QString &)> folderMaker;
};
