#include "main_window.h"

#include "recovery_keeper.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>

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

} // namespace

void MainWindow::readSettings()
{
    DiaryState &state = diary;
    const QVariant storedSize = settings->value(QStringLiteral("size"));
    QSize size = defaultSize;
    if (storedSize.typeId() == QMetaType::QSize && storedSize.toSize().isValid()
        && !storedSize.toSize().isEmpty())
        size = storedSize.toSize();
    size = fittedSize(size, availableRoom());
    const QVariant storedPos = settings->value(QStringLiteral("pos"));
    QPoint position = defaultPosition;
    if (storedPos.typeId() == QMetaType::QPoint && isOnSomeScreen(storedPos.toPoint(), size))
        position = storedPos.toPoint();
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

// The newest backups of each year file are kept; 0 keeps all.
void MainWindow::pruneSessionBackups(const QString &justMade)
{
    bool isNumber = false;
    int keep = settings->value(QStringLiteral("backupsKept"), 30).toInt(&isNumber);
    if (!isNumber || keep < 0)
        keep = 30;
    QString error;
    if (!pruneBackups(backupFolderIn(diary.dbFolder), keep, justMade, &error))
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
