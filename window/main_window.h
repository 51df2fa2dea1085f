// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clock.h"
#include "diary_state.h"
#include "day_template.h"
#include "diary_store.h"
#include "edit_state.h"
#include "folder_choice.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

// Beside the date while the shown text has changes not yet saved.
inline const QString unsavedMarker = QStringLiteral("*");

class DiaryFolder;
class DiskChangeNote;
class FileFollower;
class Passphrase;
class ConflictNotice;
class FindBar;
class QAction;
class QDateEdit;
class QEnhancedTextEdit;
class QLabel;
class QMenu;
class QMenuBar;
class QSettings;
class QShortcut;
class QStringListModel;
class QToolBar;
class SpellingMenu;
class QVBoxLayout;
class OnThisDayPanel;
class SearchPanel;
class StatisticsView;
class TagsPanel;
class TodoTracker;
class ViewCycle;
class YearTextCache;
struct ViewRequest;
struct DayMatch;
struct SearchQuery;
class RecoveryKeeper;
namespace recovery {
struct Record;
}

// The diary's one window. It wires widgets to the store: every handler asks
// the store to load or save and shows the result.
class MainWindow : public QMainWindow
{
    Q_OBJECT

    // Before askForFolder, which refers to its picker.
    FolderChoice folderChoice{FolderClaim::defaultMarkFolder(), this};

public:
    // start: the state before the settings are read; clock: what today and
    // now are (tests hand in their own of both). By default the machine's
    // today is shown from the working directory.
    // folderSource: where the DB folder comes from: the settings, or start's
    // folder alone (a FOLDER on the command line), which wins over the stored
    // one for this session and is not stored; a folder chosen in Extras then
    // is.
    enum class FolderSource { Settings, CommandLine };
    MainWindow(const DiaryState &start, const Clock &clock,
               FolderSource folderSource = FolderSource::Settings, QWidget *parent = nullptr);
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    const DiaryState &state() const { return diary; }
    const EditState &editState() const { return edit; }

    QString getDateMarker(QDate date) const;

    // The view cycle: saves the view being left and shows the new one. Returns
    // false, with the view unchanged, when the old view could not be saved or
    // the new one could not be loaded.
    bool showText();

    // Saves the shown view when it holds changes; false when that failed.
    bool saveText();
    int checkForChanges() const;

    std::optional<QString> getDateTxt(QDate date);
    std::optional<QString> getRawTxt(QDate date);
    std::optional<QString> getJumbleTxt();
    UndoneStatus getDoneStatus(QDate date);

    // Asks, when another running Quillory has the DB folder open, whether to
    // open it here anyway; false when the user chose to quit.
    bool confirmFolderUse();
    // Encrypted diaries: the passphrase asked for at start, and the Extras
    // entries that switch encryption on and off (encryption_actions.cpp).
    bool unlockDiary();
    // For a change of DB folder: *key becomes the passphrase of the
    // encrypted diary in folder (null for a plain one); false when the user
    // cancelled or the folder cannot be opened, and nothing was changed.
    bool unlockFolder(const QString &folder, std::shared_ptr<const Passphrase> *key);
    void encryptDiary();
    void decryptDiary();
    void changePassphrase();
    // The title and the Extras entries say whether the shown diary is
    // encrypted: Encrypt Diary only on a plain one, Decrypt Diary and
    // Change Passphrase only on an encrypted one.
    void showEncryption();

    QDateEdit *dateSelector() const { return dateSel; }
    QEnhancedTextEdit *textBox() const { return textb; }

    // The folder chooser; tests replace it so no real dialog opens.
    std::function<QString(QWidget *parent)> &askForFolder = folderChoice.askForFolder;

public slots:
    void dateChanged();
    void gotoToday();
    void setUnsavedMarker();
    void saveFromMenu();
    void selectDate();
    void toggleRawView();
    void notRawView();
    void jumbleSwitch();
    void activateJumble(bool state);
    void increaseFontSize();
    void decreaseFontSize();
    void folderSelection();
    void toggleBackups(bool state);
    void todoOverview(bool state);
    void markDone();
    void markUndone();
    void updateMDBtnAndSaveStatus();
    void prevTodo();
    void nextTodo();
    // Find in the shown text and search the whole diary (search_wiring.cpp).
    void openFindBar();
    void openSearchPanel();
    void showSearchResult(const DayMatch &match, const SearchQuery &query);
    // A signal or the end of the session: the unsaved text goes into its
    // recovery copy at once, and the program ends without a question.
    void endWithoutQuestion();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *source, QEvent *event) override;

private:
    // The shown DB folder, read and written through the window's cache.
    DiaryFolder shownFolder() const;
    DiaryFolder folderAt(const QString &dbFolder) const;
    void changeFontSize(int step);
    std::optional<QString> loadOtherView(ViewKind view, QDate date);
    void createMenu();
    void applyColours();
    void createDayKeys();
    void stepDays(int days);
    void showUnsavedMarker(bool unsaved);
    void showViewName();
    void stepToDay(qint64 day);
    UndoneStatus getDoneStatusIn(const QString &dbFolder, QDate date);
    void readSettings();
    void fitToScreen();
    void writeSettings();
    void storeChosenFolder();
    void syncSettings();
    void reportError(const QString &text);
    // intoOtherFolder: the day was saved into a newly chosen folder whose
    // file held its own text for it.
    void reportConflict(const QString &copyPath, bool intoOtherFolder = false);
    // At start-up: a chosen DB folder that is gone (an unmounted drive) is
    // not silently made again; the user says what to do.
    void checkChosenFolder();
    void createSearch(QVBoxLayout *column);
    FindBar *findBarMade();
    SearchPanel *searchPanelMade();
    QMenu *createSearchMenu();
    void writeSearchSettings();
    void restorePanelOrder();

    // The diary shown back: on this day (look_back_wiring.cpp).
    void createLookBack();
    OnThisDayPanel *onThisDayMade();
    TagsPanel *tagsPanelMade();
    void addLookBackEntries(QMenu *extras);
    void writeLookBackSettings();
    void followShownDay();
    void followSavedWords();
    void editDayTemplate();
    void showNewDayTemplate();
    void readDiaryLists();
    void attachTagCompletion();
    void showEarlierDay(QDate date);
    // A year at a glance (statistics_wiring.cpp).
    void openStatistics();
    void followStatistics();

    // Recovery copies of unsaved text, signals and the end of the session
    // (recovery_handling.cpp).
    void setUpRecovery();
    void colourRecoveryMark();
    void finishStart();
    std::optional<recovery::Record> unsavedView() const;
    void offerRecovery();
    bool restoreView(const recovery::Record &record, const ViewRequest &request);
    void showRecoveryFailure(const QString &error);
    void pruneSessionBackups(const QString &justMade);

    // Conflict copies beside the year files, merged day by day
    // (conflict_merge.cpp).
    void createConflictNotice(QVBoxLayout *column);
    void mergeConflictCopy(const QString &copyPath);

    // The shown files changed on disk under the window (file_following.cpp).
    void createFileFollower(QVBoxLayout *column);
    void followShownFiles();
    void checkFolderKind();
    void showChangedFiles(const QStringList &files);

    DiaryState diary;
    EditState edit;
    // The texts of the year files the window and its search read last; only
    // this window's, shared with the search and export it starts.
    std::shared_ptr<YearTextCache> yearTexts;
    Clock clock;
    // The passphrase of the encrypted diary in passphraseFolder, if any.
    std::shared_ptr<const Passphrase> passphrase;
    QString passphraseFolder;
    QAction *encryptAction = nullptr;
    QAction *decryptAction = nullptr;
    QAction *changeAction = nullptr;
    // While a change of DB folder saves into and loads from the folder being
    // opened: that folder and its passphrase, until the change is done.
    std::optional<QString> openingFolder;
    std::shared_ptr<const Passphrase> openingKey;
    bool unlockCancelled = false;
    QSettings *settings = nullptr;
    QDateEdit *dateSel = nullptr;
    QToolBar *toolbar = nullptr;
    QAction *btnMarkDone = nullptr;
    QAction *btnMarkUndone = nullptr;
    QAction *btnPrevTodo = nullptr;
    QAction *btnNextTodo = nullptr;
    QAction *previousDay = nullptr;
    QAction *nextDay = nullptr;
    QShortcut *shortcut = nullptr;
    QLabel *saveMarker = nullptr;
    QLabel *todoCounter = nullptr;
    QLabel *dayState = nullptr;
    QLabel *viewName = nullptr;
    TodoTracker *todoTracker = nullptr;
    ViewCycle *viewCycle = nullptr;
    QEnhancedTextEdit *textb = nullptr;
    QMenuBar *menubar = nullptr;
    QList<QMenu *> menus;
    SpellingMenu *spelling = nullptr;
    // Made on first use (see the functions that make them).
    FindBar *findBar = nullptr;
    SearchPanel *searchPanel = nullptr;
    OnThisDayPanel *onThisDay = nullptr;
    TagsPanel *tagsPanel = nullptr;
    QVBoxLayout *searchColumn = nullptr;
    QAction *onThisDayAction = nullptr;
    QAction *tagsAction = nullptr;
    QAction *exitAction = nullptr;
    QStringListModel *tagModel = nullptr;
    DayTemplates dayTemplates;
    QString dayTemplatesError; // why the shown diary's could not be read
    StatisticsView *statisticsView = nullptr; // made when first opened
    RecoveryKeeper *recoveryKeeper = nullptr;
    QLabel *recoveryMark = nullptr;
    ConflictNotice *conflictNotice = nullptr;
    FileFollower *fileFollower = nullptr;
    DiskChangeNote *diskNote = nullptr;
    QString conflictFolder; // the folder the note last looked in
    bool endingWithoutQuestion = false;
    bool fittedToScreen = false;
    // The window's size as the settings held it (fitted to the screens);
    // invalid when none was stored.
    QSize keptSize;
    bool folderForSessionOnly = false;
};
