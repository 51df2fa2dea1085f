// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "clock.h"
#include "date_field.h"
#include "date_field_width.h"
#include "diary_folder.h"
#include "diary_store.h"
#include "enhanced_text_edit.h"
#include "file_io.h"
#include "first_start_note.h"
#include "help_dialogs.h"
#include "import_dialog.h"
#include "export_actions.h"
#include "markers.h"
#include "readable_colours.h"
#include "spelling_menu.h"
#include "todo_tracker.h"
#include "recovery_keeper.h"
#include "shown_date.h"
#include "view_cycle.h"
#include "year_text_cache.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Icons are read from the working directory when present there; otherwise
// the ones built into the program are used.
// An icon of the user's own in the folder the diary starts in replaces the
// built-in one; a file anyone else put there, or a link, is not even read.
QIcon iconFromWorkingDirectory(const QString &name)
{
    return QIcon(fileio::isOwnRegularFile(name) ? name : QStringLiteral(":/icons/") + name);
}

QAction *addEntry(QMenu *menu, const QString &text, const QString &keys, const QString &tip)
{
    QAction *action = menu->addAction(text);
    if (!keys.isEmpty())
        action->setShortcut(QKeySequence(keys));
    action->setToolTip(tip);
    return action;
}

QAction *addSwitch(QMenu *menu, const QString &text, const QString &tip, bool checked)
{
    QAction *action = addEntry(menu, text, QString(), tip);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

QAction *addToolAction(QToolBar *bar, const QString &text, const QString &keys, const QString &tip)
{
    QAction *action = bar->addAction(text);
    action->setShortcut(QKeySequence(keys));
    action->setToolTip(tip);
    return action;
}

// A menu entry for a tool bar button: it shows the button's keys and does
// what the button does, enabled and shown while the button is and its bar is
// enabled (the jumble disables the bar). It has no shortcut of its own,
// which would make the button's keys ambiguous.
void addMirrorEntry(QMenu *menu, QAction *button, const QWidget *bar, const QString &text)
{
    QAction *entry = menu->addAction(
            text + QLatin1Char('\t') + button->shortcut().toString(QKeySequence::NativeText));
    entry->setToolTip(button->toolTip());
    const auto follow = [entry, button, bar] {
        entry->setEnabled(button->isEnabled() && bar->isEnabled());
        entry->setVisible(button->isVisible());
    };
    follow();
    QObject::connect(button, &QAction::changed, entry, follow);
    QObject::connect(menu, &QMenu::aboutToShow, entry, follow);
    QObject::connect(entry, &QAction::triggered, button, &QAction::trigger);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(startingDiaryState(Clock().today()), Clock(), FolderSource::Settings, parent)
{
}

MainWindow::MainWindow(const DiaryState &start, const Clock &clock, FolderSource folderSource,
                       QWidget *parent)
    : QMainWindow(parent),
      diary(start),
      yearTexts(std::make_shared<YearTextCache>()),
      clock(clock),
      folderForSessionOnly(folderSource == FolderSource::CommandLine)
{
    const DiaryState &state = diary;
    setWindowTitle(tr("Quillory"));

    settings = new QSettings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"), this);
    const bool firstStart = settings->allKeys().isEmpty();
    readSettings();
    checkChosenFolder();
    unlockCancelled = !unlockDiary();
    folderChoice.claimAtStart(state.dbFolder);
    spelling = new SpellingMenu(settings, this);

    auto *topRow = new QHBoxLayout;
    dateSel = new DateField(state.prevDate);
    dateSel->setObjectName(QStringLiteral("dateSel"));
    dateSel->setAccessibleName(tr("Date"));
    dateSel->setCalendarPopup(true);
    // One format in every locale: the year in full and in front, as the
    // year files' markers write it, and the weekday in the locale's words.
    dateSel->setDisplayFormat(QStringLiteral("yyyy-MM-dd ddd"));
    dateSel->installEventFilter(this);
    dateSel->setStyleSheet(QStringLiteral("padding-left: 2px; padding-right: 2px;"));
    dateSel->setFixedWidth(dateFieldWidth(*dateSel));
    connect(dateSel, &QDateEdit::editingFinished, this, &MainWindow::dateChanged);
    dateSel->setEnabled(!state.showJumbleFlag);
    topRow->addWidget(dateSel);
    // The shown day's flag, beside the date it belongs to. Its width is kept
    // whether it says anything or not, so the tool bar does not move.
    dayState = new QLabel;
    dayState->setObjectName(QStringLiteral("dayState"));
    dayState->setMinimumWidth(dayState->fontMetrics().horizontalAdvance(tr("Undone")) + 4);
    topRow->addWidget(dayState);

    // Its title is the name a screen reader gives it, and the tool bar
    // menu's entry.
    toolbar = new QToolBar(tr("Todo Tracker"), this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    applyColours();
    addToolBar(toolbar);
    btnMarkDone = addToolAction(toolbar, tr("Mark\nDone"), QStringLiteral("Ctrl+m"),
                                tr("Mark current day as done"));
    btnMarkUndone = addToolAction(toolbar, tr("Mark\nUndone"), QStringLiteral("Ctrl+Shift+m"),
                                  tr("Mark current day as undone"));
    btnPrevTodo = addToolAction(toolbar, tr("Previous\nTodo"), QStringLiteral("Ctrl+p"),
                                tr("Find the previous day with undone issues"));
    btnNextTodo = addToolAction(toolbar, tr("Next\nTodo"), QStringLiteral("Ctrl+n"),
                                tr("Find the next day with undone issues"));
    btnMarkDone->setObjectName(QStringLiteral("btnMarkDone"));
    btnMarkUndone->setObjectName(QStringLiteral("btnMarkUndone"));
    btnPrevTodo->setObjectName(QStringLiteral("btnPrevTodo"));
    btnNextTodo->setObjectName(QStringLiteral("btnNextTodo"));
    connect(btnMarkDone, &QAction::triggered, this, &MainWindow::markDone);
    connect(btnMarkUndone, &QAction::triggered, this, &MainWindow::markUndone);
    connect(btnPrevTodo, &QAction::triggered, this, &MainWindow::prevTodo);
    connect(btnNextTodo, &QAction::triggered, this, &MainWindow::nextTodo);

    shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+o")), this);
    connect(shortcut, &QShortcut::activated, this, &MainWindow::notRawView);

    saveMarker = new QLabel;
    saveMarker->setObjectName(QStringLiteral("saveMarker"));
    saveMarker->setAccessibleName(tr("No unsaved changes"));
    saveMarker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Room for "*" from the start, so its showing does not push the counter
    // into the tool bar's overflow menu.
    saveMarker->setMinimumWidth(saveMarker->fontMetrics().horizontalAdvance(unsavedMarker));
    todoCounter = new QLabel(todoCounterFixedText);
    todoCounter->setObjectName(QStringLiteral("todoCounter"));
    todoCounter->setAlignment(Qt::AlignRight);
    toolbar->addWidget(saveMarker);
    toolbar->addWidget(todoCounter);
    todoTracker = new TodoTracker(btnMarkDone, btnPrevTodo, btnNextTodo, todoCounter, this);
    todoTracker->attachUndoneControls(btnMarkUndone, dayState);
    topRow->addWidget(toolbar);

    createDayKeys();
    createLookBack();
    createMenu();
    todoOverview(state.undoneTrackerFlag);

    textb = new QEnhancedTextEdit;
    textb->setObjectName(QStringLiteral("textb"));
    viewCycle = new ViewCycle(&diary, &edit, textb, dateSel, yearTexts, clock, this);
    viewCycle->setFolderMaker([this](const QString &dbFolder) { return folderAt(dbFolder); });
    connect(viewCycle, &ViewCycle::failed, this, &MainWindow::reportError);
    connect(viewCycle, &ViewCycle::conflictKept, this, &MainWindow::reportConflict);
    connect(viewCycle, &ViewCycle::scanNeeded, this, &MainWindow::getDoneStatus);
    connect(viewCycle, &ViewCycle::unsavedChanged, this, &MainWindow::showUnsavedMarker);
    viewCycle->setDayTemplate([this](QDate date) { return dayTemplates.textFor(date); });
    connect(viewCycle, &ViewCycle::viewShown, this, &MainWindow::showViewName);
    connect(viewCycle, &ViewCycle::viewShown, this, &MainWindow::followShownDay);
    connect(viewCycle, &ViewCycle::saved, this, &MainWindow::followSavedWords);
    auto *column = new QVBoxLayout;
    column->addLayout(topRow);
    // Says, right above the text, which whole file the text box holds, so
    // raw view and the jumble are not taken for a day. A line of its own:
    // the tool bar's buttons stay where they are.
    viewName = new QLabel;
    viewName->setObjectName(QStringLiteral("viewName"));
    viewName->setTextFormat(Qt::PlainText);
    QFont bold = viewName->font();
    bold.setBold(true);
    viewName->setFont(bold);
    viewName->hide();
    column->addWidget(viewName);
    if (firstStart)
        column->addWidget(new FirstStartNote(shownFolder().absolutePath(), this));
    createConflictNotice(column);
    createFileFollower(column);
    column->addWidget(textb);
    createSearch(column);
    restorePanelOrder();
    connect(textb, &QTextEdit::textChanged, this, &MainWindow::updateMDBtnAndSaveStatus);
    // What the first paint does not show waits for it (finishStart()).
    textb->viewport()->installEventFilter(this);
    spelling->attach(textb);
    setUpRecovery();
    connect(textb, &QTextEdit::textChanged, recoveryKeeper, &RecoveryKeeper::textChanged);

    auto *central = new QWidget;
    central->setLayout(column);
    setCentralWidget(central);

    // Nothing of a diary whose passphrase was not given is read or written.
    if (unlockCancelled)
        return;
    showText();
    textb->setFocus();
    offerRecovery();

    if (state.backupFlag) {
        QString error;
        QString made;
        if (!shownFolder().createBackup(clock.now(), &error, &made))
            reportError(error);
        else if (!made.isEmpty())
            pruneSessionBackups(made);
    }
}

// The tool bar's quiet grey and the recovery warning's red are moved just
// far enough towards black or white to read on the palette's window
// colour; the rest comes from the palette. Again when the palette changes.
void MainWindow::applyColours()
{
    const QColor background = palette().color(QPalette::Window);
    toolbar->setStyleSheet(
            QStringLiteral("QToolButton { border-style: outset; border-width: 2px; "
                           "border-radius: 10px; border-color: palette(mid); padding: 1px; "
                           "margin-right: 5px; }"
                           "QToolButton:hover { border-width: 5px;}"
                           "QToolButton:pressed { background-color: palette(mid);}"
                           "QLabel { color: %1 }"
                           "QToolTip { opacity: 223 }")
                    .arg(readableOn(QColor(Qt::gray), background).name()));
    colourRecoveryMark();
}

void MainWindow::colourRecoveryMark()
{
    if (recoveryMark)
        recoveryMark->setStyleSheet(QStringLiteral("color: %1").arg(
                readableOn(QColor(Qt::red), palette().color(QPalette::Window)).name()));
}

// Reading an icon looks through the image format plugins, which the first
// paint does not need: the window's and the menu's icons come after it, as
// does the completer that offers tags when "#" is typed.
void MainWindow::finishStart()
{
    setWindowIcon(iconFromWorkingDirectory(QStringLiteral("zazirevi2_128x128.png")));
    exitAction->setIcon(iconFromWorkingDirectory(QStringLiteral("exit.png")));
    attachTagCompletion();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && toolbar)
        applyColours();
    // Unsaved changes show in the title as well ("Quillory*"), where the
    // task bar and a screen reader find them, whoever set the title.
    if (event->type() == QEvent::WindowTitleChange
        && !windowTitle().contains(QLatin1String("[*]")))
        setWindowTitle(windowTitle() + QStringLiteral("[*]"));
}

DiaryFolder MainWindow::shownFolder() const
{
    return folderAt(diary.dbFolder);
}

DiaryFolder MainWindow::folderAt(const QString &dbFolder) const
{
    if (openingFolder && dbFolder == *openingFolder)
        return DiaryFolder(dbFolder, yearTexts, clock, openingKey);
    return DiaryFolder(dbFolder, yearTexts, clock,
                       passphrase && dbFolder == passphraseFolder ? passphrase : nullptr);
}

MainWindow::~MainWindow()
{
    // Tearing down moves the focus, which makes the date selector report
    // finished editing and the text box report changes; by then there is no
    // window left to handle them.
    dateSel->disconnect(this);
    textb->disconnect(this);
    // The panels, going, untick their entries, whose handlers make panels.
    onThisDayAction->disconnect(this);
    tagsAction->disconnect(this);
    dayTemplates.wipe();
}

void MainWindow::createMenu()
{
    const DiaryState &state = diary;
    menubar = menuBar();
    menubar->clear();
    // The menus being replaced may be running the handler that asked for the
    // rebuild; they go once control is back in the event loop.
    for (QMenu *old : std::as_const(menus))
        old->deleteLater();
    menus.clear();

    QMenu *actions = new QMenu(tr("&Actions"), this);
    actions->setToolTipsVisible(true);
    QAction *save = addEntry(actions, tr("&Save"), QStringLiteral("Ctrl+S"), tr("Save"));
    QAction *today = addEntry(actions, tr("Goto &today"), QStringLiteral("Ctrl+T"),
                              tr("Return to notes of today"));
    QAction *pick = addEntry(actions, tr("Select &date"), QStringLiteral("Ctrl+D"),
                             tr("Select date with keyboard"));
    QAction *raw = addEntry(actions, tr("&RawView on/off"), QStringLiteral("Ctrl+R"),
                            tr("Toggle betwen ordinary (one-day) view and raw view (the raw DB"));
    QAction *jumble = addEntry(actions, tr("Switch &jumble"), QStringLiteral("Ctrl+J"),
                               tr("Show and edit jumble"));
    jumble->setVisible(state.jumbleViewEnabled);
    QAction *bigger = addEntry(actions, tr("&Increase Font"), QStringLiteral("Ctrl++"),
                               tr("Increase size of text"));
    // Ctrl+= too: on most keyboards "+" needs Shift, and other programs take both.
    bigger->setShortcuts({bigger->shortcut(), QKeySequence(QStringLiteral("Ctrl+="))});
    QAction *smaller = addEntry(actions, tr("&Decrease Font"), QStringLiteral("Ctrl+-"),
                                tr("Decrease size of text"));
    QAction *exit = addEntry(actions, tr("&Exit"), QStringLiteral("Ctrl+Q"), tr("Exit application"));
    // Its icon comes with the window's (finishStart()).
    exitAction = exit;

    QMenu *extras = new QMenu(tr("&Extras"), this);
    extras->setToolTipsVisible(true);
    QAction *backups = addSwitch(extras, tr("Session&Backup"),
                                 tr("Create backup of this years DB upon application start"),
                                 state.backupFlag);
    QAction *todo = addSwitch(
            extras, tr("&Todo Overview"),
            tr("Possibility to keep track of previously undone issues (current year)"),
            state.undoneTrackerFlag);
    QAction *jumbleOn = addSwitch(
            extras, tr("&Jumble"),
            tr("Toggle between notes-with-dates and jumble (notes without date)"),
            state.jumbleViewEnabled);
    QAction *folder = addEntry(
            extras, tr("DB &Folder selection"), QString(),
            tr("Select folder for DB-files\n(Will create new databases, the old ones are not "
               "removed automatically, but can be moved manually afterwards)"));
    spelling->addTo(extras);
    addLookBackEntries(extras);
    extras->addSeparator();
    QAction *encrypt = addEntry(extras, tr("E&ncrypt Diary…"), QString(),
                                tr("Encrypt every file of the diary with a passphrase"));
    QAction *decrypt = addEntry(extras, tr("De&crypt Diary…"), QString(),
                                tr("Store the diary's files as plain text again"));
    QAction *change = addEntry(extras, tr("C&hange Passphrase…"), QString(),
                               tr("Encrypt the diary's files with a new passphrase"));
    encrypt->setObjectName(QStringLiteral("encryptDiary"));
    decrypt->setObjectName(QStringLiteral("decryptDiary"));
    change->setObjectName(QStringLiteral("changePassphrase"));
    connect(encrypt, &QAction::triggered, this, &MainWindow::encryptDiary);
    connect(decrypt, &QAction::triggered, this, &MainWindow::decryptDiary);
    connect(change, &QAction::triggered, this, &MainWindow::changePassphrase);
    encryptAction = encrypt;
    decryptAction = decrypt;
    changeAction = change;
    showEncryption();

    connect(save, &QAction::triggered, this, &MainWindow::saveFromMenu);
    connect(today, &QAction::triggered, this, &MainWindow::gotoToday);
    connect(pick, &QAction::triggered, this, &MainWindow::selectDate);
    connect(raw, &QAction::triggered, this, &MainWindow::toggleRawView);
    connect(jumble, &QAction::triggered, this, &MainWindow::jumbleSwitch);
    connect(bigger, &QAction::triggered, this, &MainWindow::increaseFontSize);
    connect(smaller, &QAction::triggered, this, &MainWindow::decreaseFontSize);
    connect(exit, &QAction::triggered, this, &MainWindow::close);
    connect(backups, &QAction::triggered, this, &MainWindow::toggleBackups);
    connect(todo, &QAction::triggered, this, &MainWindow::todoOverview);
    connect(jumbleOn, &QAction::triggered, this, &MainWindow::activateJumble);
    connect(folder, &QAction::triggered, this, &MainWindow::folderSelection);
    QAction *exportDays = addEntry(extras, tr("&Export…"), QString(),
                                   tr("Save days as Markdown, HTML, PDF or plain text"));
    QAction *printDays = addEntry(extras, tr("&Print…"), QStringLiteral("Ctrl+Shift+P"),
                                  tr("Print days, with a preview"));
    // The shown text is saved first, so what is on screen is what goes out.
    // The next export starts where this one went.
    connect(exportDays, &QAction::triggered, this, [this] {
        if (!saveText())
            return;
        const QString lastFolderKey = QStringLiteral("exportFolder");
        const QString written = exportDiary(this, shownFolder(), dateSel->date(),
                                            settings->value(lastFolderKey).toString());
        // A file, or the folder daily notes went into.
        if (!written.isEmpty())
            settings->setValue(lastFolderKey, QFileInfo(written).isDir()
                                                      ? written
                                                      : QFileInfo(written).absolutePath());
    });
    connect(printDays, &QAction::triggered, this, [this] {
        if (saveText())
            printDiary(this, shownFolder(), dateSel->date());
    });
    QAction *importDays = addEntry(extras, tr("I&mport…"), QString(),
                                   tr("Bring in days from another diary program"));
    // Saved first, so the import merges into what is on screen; shown again
    // after, with what the import added.
    connect(importDays, &QAction::triggered, this, [this] {
        if (!saveText())
            return;
        // An encrypted diary's files are written with the passphrase the
        // shown folder holds.
        ImportDialog dialog(shownFolder(), clock.now(), this);
        if (dialog.exec() == QDialog::Accepted)
            showText();
    });

    QMenu *help = new QMenu(tr("&Help"), this);
    QAction *about = help->addAction(tr("&About Quillory"));
    QAction *keys = help->addAction(tr("&Keyboard Shortcuts"));
    connect(about, &QAction::triggered, this,
            [this] { showAbout(shownFolder().absolutePath(), this); });
    connect(keys, &QAction::triggered, this, [this] { KeysDialog(this).exec(); });

    // The same actions as the keys and the Actions menu: a second action with
    // one of their keys would make the key ambiguous, and it would do nothing.
    QMenu *go = new QMenu(tr("&Go"), this);
    go->addActions({previousDay, nextDay, today, pick});

    // The todo overview's buttons, with their keys, where a menu reader
    // finds them; the entries are there while the overview is on.
    QMenu *todoMenu = new QMenu(tr("&Todo"), this);
    todoMenu->setToolTipsVisible(true);
    addMirrorEntry(todoMenu, btnMarkDone, toolbar, tr("&Mark Done"));
    addMirrorEntry(todoMenu, btnMarkUndone, toolbar, tr("Mark &Undone"));
    addMirrorEntry(todoMenu, btnPrevTodo, toolbar, tr("&Previous Todo"));
    addMirrorEntry(todoMenu, btnNextTodo, toolbar, tr("&Next Todo"));
    QAction *todoMenuEntry = todoMenu->menuAction();
    const auto followOverview = [todoMenuEntry, this] {
        todoMenuEntry->setVisible(btnPrevTodo->isVisible());
    };
    followOverview();
    connect(btnPrevTodo, &QAction::changed, todoMenu, followOverview);

    menubar->addMenu(actions);
    menubar->addMenu(extras);
    QMenu *search = createSearchMenu();
    menubar->addMenu(go);
    menubar->addMenu(todoMenu);
    menubar->addMenu(help);
    menus = {actions, extras, search, go, todoMenu, help};
}

bool MainWindow::showText()
{
    return viewCycle->switchView(viewCycle->currentRequest());
}

bool MainWindow::saveText()
{
    if (!viewCycle->saveShownView(diary.dbFolder))
        return false;
    getDoneStatus(dateSel->date());
    return true;
}

int MainWindow::checkForChanges() const
{
    return viewCycle->shownTextChanged() ? 1 : 0;
}

// The text of a view other than the shown one, in the shown folder.
std::optional<QString> MainWindow::loadOtherView(ViewKind view, QDate date)
{
    ViewRequest request = viewCycle->currentRequest();
    request.showJumbleFlag = view == ViewKind::Jumble;
    request.showRawDBFlag = view == ViewKind::Raw;
    if (view != ViewKind::Jumble)
        request.date = date;
    return viewCycle->loadText(request);
}

std::optional<QString> MainWindow::getDateTxt(QDate date)
{
    return loadOtherView(ViewKind::Day, date);
}

std::optional<QString> MainWindow::getRawTxt(QDate date)
{
    return loadOtherView(ViewKind::Raw, date);
}

std::optional<QString> MainWindow::getJumbleTxt()
{
    return loadOtherView(ViewKind::Jumble, {});
}

void MainWindow::dateChanged()
{
    if (dateSel->date() != diary.prevDate)
        showText();
}

void MainWindow::gotoToday()
{
    dateSel->setDate(clock.today());
    showText();
}

void MainWindow::setUnsavedMarker()
{
    showUnsavedMarker(checkForChanges());
}

void MainWindow::showUnsavedMarker(bool unsaved)
{
    saveMarker->setText(unsaved ? unsavedMarker : QString());
    // Named only when it changes: each naming tells a screen reader of a
    // change, and this runs at every keystroke.
    if (unsaved == isWindowModified())
        return;
    saveMarker->setAccessibleName(unsaved ? tr("Unsaved changes") : tr("No unsaved changes"));
    setWindowModified(unsaved);
}

void MainWindow::saveFromMenu()
{
    saveText();
    setUnsavedMarker();
}

// The text box says which day or file it holds, as the date field and the
// line above it show it.
void MainWindow::showViewName()
{
    const ViewKind view = shownView(diary);
    const QString holds = view == ViewKind::Day ? tr("Text of %1").arg(shownDate(diary.prevDate))
            : view == ViewKind::Jumble                 ? tr("Jumble")
                                       : tr("Year file %1 (raw view)").arg(diary.prevDate.year());
    if (textb->accessibleName() != holds)
        textb->setAccessibleName(holds);
    if (view == ViewKind::Day) {
        viewName->hide();
        return;
    }
    viewName->setText(view == ViewKind::Jumble ? tr("Jumble")
                                               : tr("Raw view %1").arg(diary.prevDate.year()));
    viewName->setToolTip(view == ViewKind::Jumble
                                 ? tr("Notes without a date; Ctrl+J goes back")
                                 : tr("The whole year file as it is saved, markers and "
                                      "flags included; Ctrl+R goes back to the day"));
    viewName->show();
}

QString MainWindow::getDateMarker(QDate date) const
{
    return dateMarker(date);
}

void MainWindow::checkChosenFolder()
{
    // Only a folder chosen in an earlier run is checked; one handed in with
    // the starting state is made as any missing folder is.
    if (diary.dbFolder == settings->value(QStringLiteral("dbFolder")).toString())
        diary.dbFolder = folderChoice.checkChosen(diary.dbFolder);
}

bool MainWindow::confirmFolderUse()
{
    return !unlockCancelled && folderChoice.confirmUse(diary.dbFolder);
}

void MainWindow::reportError(const QString &text)
{
    QMessageBox::warning(this, tr("Quillory"), text);
}

void MainWindow::reportConflict(const QString &copyPath, bool intoOtherFolder)
{
    if (intoOtherFolder) {
        QMessageBox::information(
                this, tr("Quillory"),
                tr("The year file in the chosen folder already held its own text for this day. "
                   "That file as it was is kept in \"%1\"; your text for the day has been "
                   "saved in the chosen folder.")
                        .arg(QDir::toNativeSeparators(QFileInfo(copyPath).absoluteFilePath())));
        return;
    }
    QMessageBox::information(
            this, tr("Quillory"),
            tr("The file was changed by another program since it was loaded here. Its version "
               "is kept in \"%1\"; your text has been saved.")
                    .arg(QDir::toNativeSeparators(QFileInfo(copyPath).absoluteFilePath())));
}
