// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_window.h"

#include "diary_folder.h"
#include "recovery_keeper.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

namespace {

const QPoint defaultPosition(50, 50);
const QSize defaultSize(400, 200);

// A value that is missing or empty leaves the current one in place.
bool isSet(const QVariant &value)
{
    return value.isValid() && !value.toString().isEmpty();
}

void readSwitch(const QVariant &value, bool &target)
{
    if (isSet(value))
        target = value.toString() == QLatin1String("true");
}

// The room all screens offer; an empty rectangle when there is no screen.
QRect availableRoom()
{
    QRect room;
    for (const QScreen *screen : QGuiApplication::screens())
        room |= screen->availableVirtualGeometry();
    return room;
}

// A stored size larger than the screens (a settings file edited by hand, a
// screen that is gone) shrinks to fit them: a window of 100000 pixels
// squared makes the backing store allocate gigabytes, or crash.
QSize fittedSize(QSize size, const QRect &room)
{
    return room.isEmpty() ? size.boundedTo(QSize(4096, 4096)) : size.boundedTo(room.size());
}

// A stored position from a screen that is gone would put the window where
// nobody can reach it. Worked out in floating point: a position near INT_MAX
// would overflow a QRect.
bool isOnSomeScreen(const QPoint &position, const QSize &size)
{
    const QRectF frame{QPointF(position), QSizeF(size)};
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (const QScreen *screen : screens) {
        if (QRectF(screen->availableVirtualGeometry()).intersects(frame))
            return true;
    }
    return screens.isEmpty();
}

// One side of the window's frame on one side of the screen's room: no longer
// than the room, kept where it was as long as it fits from there, else as
// long as fits from there but not below floor, else moved back into the room.
void fitSide(int &start, int &length, int roomStart, int roomLength, int floor)
{
    const int roomEnd = roomStart + roomLength;
    length = std::min(length, roomLength);
    start = std::max(start, roomStart);
    if (start + length <= roomEnd)
        return;
    length = std::max(roomEnd - start, std::min(floor, length));
    start = std::min(start, roomEnd - length);
}

// The frame onto the available room of the screen it is mostly on: a
// session at another scale factor may have stored a place just off it
// (-1, 0). Done before the window exists, while a move places the frame
// itself, title bar and all; the frame's size is not known yet.
void placeOnScreen(QPoint &position, QSize &size)
{
    const QScreen *screen = QGuiApplication::screenAt(QRect(position, size).center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    int x = position.x();
    int y = position.y();
    int width = size.width();
    int height = size.height();
    fitSide(x, width, room.x(), room.width(), std::min(width, defaultSize.width()));
    fitSide(y, height, room.y(), room.height(), std::min(height, defaultSize.height()));
    position = QPoint(x, y);
    size = QSize(width, height);
}

} // namespace

void MainWindow::readSettings()
{
    DiaryState &state = diary;
    const QVariant storedSize = settings->value(QStringLiteral("size"));
    QSize size = defaultSize;
    const bool sizeStored = storedSize.typeId() == QMetaType::QSize
            && storedSize.toSize().isValid() && !storedSize.toSize().isEmpty();
    if (sizeStored)
        size = storedSize.toSize();
    size = fittedSize(size, availableRoom());
    const QVariant storedPos = settings->value(QStringLiteral("pos"));
    QPoint position = defaultPosition;
    if (storedPos.typeId() == QMetaType::QPoint && isOnSomeScreen(storedPos.toPoint(), size))
        position = storedPos.toPoint();
    placeOnScreen(position, size);
    if (sizeStored)
        keptSize = size;
    move(position);
    resize(size);

    readSwitch(settings->value(QStringLiteral("backup")), state.backupFlag);
    const QVariant folder = settings->value(QStringLiteral("dbFolder"));
    if (isSet(folder) && !folderForSessionOnly)
        state.dbFolder = folder.toString();
    bool isNumber = false;
    const int fontSize = settings->value(QStringLiteral("fontPointSize")).toInt(&isNumber);
    if (isNumber && fontSize != 0)
        state.fontPointSize = fontSize;
    readSwitch(settings->value(QStringLiteral("jumbleViewEnabled")), state.jumbleViewEnabled);
    readSwitch(settings->value(QStringLiteral("showJumbleFlag")), state.showJumbleFlag);
    readSwitch(settings->value(QStringLiteral("undoneTrackerFlag")), state.undoneTrackerFlag);
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Before the window appears, once its frame and its screen are known.
    if (!fittedToScreen) {
        fittedToScreen = true;
        fitToScreen();
    }
    QMainWindow::showEvent(event);
}

// The stored geometry was fitted to all screens together when it was read;
// now the window's frame goes onto the available room of the one screen it
// is shown on, in device-independent pixels, whatever the scale factor.
void MainWindow::fitToScreen()
{
    const QScreen *shownOn = QGuiApplication::screenAt(frameGeometry().center());
    if (!shownOn)
        shownOn = screen();
    if (!shownOn)
        return;
    const QRect room = shownOn->availableGeometry();
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize inside = room.size().shrunkBy(frame);
    // A stored width is kept, and so is the room of a narrow screen: the
    // tool bar gives up the room it keeps for its buttons, and what does
    // not fit goes into its overflow menu. Only a first start's default size
    // grows to what the fonts need.
    const int width = keptSize.isValid() ? std::min(keptSize.width(), inside.width())
                                         : inside.width();
    const int excess = minimumSizeHint().width() - width;
    if (excess > 0) {
        toolbar->setMinimumWidth(std::max(0, toolbar->minimumWidth() - excess));
        // The new minimum goes up through the layouts at once, not at the
        // next turn of the event loop, so the window can be made narrower.
        centralWidget()->layout()->activate();
        layout()->activate();
    }
    const QSize floor = minimumSize().expandedTo(defaultSize.boundedTo(inside)).grownBy(frame);
    const QPoint place = pos();
    const QSize outer = (keptSize.isValid() ? keptSize : size()).grownBy(frame);
    int x = place.x();
    int y = place.y();
    int frameWidth = outer.width();
    int frameHeight = outer.height();
    fitSide(x, frameWidth, room.x(), room.width(), floor.width());
    fitSide(y, frameHeight, room.y(), room.height(), floor.height());
    const QSize fitted = QSize(frameWidth, frameHeight).shrunkBy(frame);
    if (fitted != size())
        resize(fitted);
    // Moved only when it has to: a window not yet mapped has no frame yet
    // on X11, and a move then places its inside where the frame was meant
    // to be, the title bar above it (readSettings() fitted the position for
    // the window manager to place the frame).
    if (QPoint(x, y) != place)
        move(x, y);
}

// The newest backups of each year file are kept; 0 keeps all.
void MainWindow::pruneSessionBackups(const QString &justMade)
{
    bool isNumber = false;
    int keep = settings->value(QStringLiteral("backupsKept"), 30).toInt(&isNumber);
    if (!isNumber || keep < 0)
        keep = 30;
    QString error;
    if (!shownFolder().pruneBackups(keep, justMade, &error))
        reportError(error);
}

void MainWindow::writeSettings()
{
    const DiaryState &state = diary;
    settings->setValue(QStringLiteral("pos"), pos());
    settings->setValue(QStringLiteral("size"), size());
    settings->setValue(QStringLiteral("backup"), state.backupFlag);
    if (!folderForSessionOnly)
        settings->setValue(QStringLiteral("dbFolder"), state.dbFolder);
    settings->setValue(QStringLiteral("fontPointSize"), state.fontPointSize);
    settings->setValue(QStringLiteral("jumbleViewEnabled"), state.jumbleViewEnabled);
    settings->setValue(QStringLiteral("showJumbleFlag"), state.showJumbleFlag);
    settings->setValue(QStringLiteral("undoneTrackerFlag"), state.undoneTrackerFlag);
    writeSearchSettings();
    writeLookBackSettings();
    syncSettings();
}

// A folder chosen in Extras is stored as soon as the window shows it: after
// a Move the old folder is empty, and a crash or a kill before the settings
// are written at closing would start the next session there.
void MainWindow::storeChosenFolder()
{
    settings->setValue(QStringLiteral("dbFolder"), diary.dbFolder);
    syncSettings();
}

void MainWindow::syncSettings()
{
    settings->sync();
    // Settings that were not written lose the chosen DB folder at the next
    // start, which would then show another folder's diary.
    if (settings->status() != QSettings::NoError)
        reportError(tr("The settings could not be written to \"%1\" (%2). The DB folder "
                       "and the other choices will not be remembered at the next start.")
                            .arg(QDir::toNativeSeparators(settings->fileName()),
                                 settings->status() == QSettings::AccessError
                                         ? tr("no permission, or not a file")
                                         : tr("the file is not in the settings format")));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    writeSettings();
    // A signal or the end of the session: the recovery copy holds the text.
    if (!endingWithoutQuestion && checkForChanges()) {
        QMessageBox question(QMessageBox::Question, tr("Indhold ikke gemt"),
                             tr("Vil du gemme, før du lukker ned?"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        // Title and question stay Danish as they always were; the line under
        // them is translated like the rest of the program.
        question.setInformativeText(
                tr("Yes saves your changes, No drops them, Cancel goes back to writing."));
        question.setDefaultButton(QMessageBox::Yes);
        const int answer = question.exec();
        // A save that fails keeps the window open, so the text is not lost;
        // so do Cancel, Escape and closing the question. Only No drops it.
        if ((answer == QMessageBox::Yes && !saveText())
            || (answer != QMessageBox::Yes && answer != QMessageBox::No)) {
            event->ignore();
            return;
        }
        if (answer == QMessageBox::No)
            recoveryKeeper->dropCopy();
    }
    QMainWindow::closeEvent(event);
    event->accept();
}
