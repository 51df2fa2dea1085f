// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_support.h"

#include "clock.h"
#include "diary_state.h"
#include "main_window.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <ctime>

namespace {

// Notes that a paint event reached the watched object, and passes each event on so that the widget
// still paints.
class PaintWatcher : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void useOffscreenPlatform()
{
    // A platform already chosen in the environment is kept. Qt reads the variable when the
    // application object is built, so this has to run earlier.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void isolateBenchSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    // Start-up probes use the settings the benchmark wrote, so that writing
    // them is not counted as part of their start-up.
    static QTemporaryDir ownFolder;
    // Set by the first process below and inherited by the ones it starts, which then share its
    // folder.
    const QByteArray inherited = qgetenv("QUILLORY_BENCH_SETTINGS");
    const QString folder = inherited.isEmpty() ? ownFolder.path() : QString::fromLocal8Bit(inherited);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
    // Returning here keeps an inheriting process from clearing the settings it is meant to read.
    if (!inherited.isEmpty())
        return;
    qputenv("QUILLORY_BENCH_SETTINGS", QFile::encodeName(folder));
    QSettings settings(QStringLiteral("Ostrevan"), QStringLiteral("Quillory"));
    settings.clear();
    settings.setValue(QStringLiteral("undoneTrackerFlag"), true);
    // Written out now, so that another process finds them on disk.
    settings.sync();
}

void prepareDiary(const QString &folder)
{
    QDir::setCurrent(folder);
}

void settle()
{
    // processEvents leaves deferred deletions alone when no event loop is running, so they are
    // sent explicitly first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void changeDay(MainWindow &window, QDate date)
{
    window.dateSelector()->setDate(date);
    window.dateChanged();
    // Callers time this function as a whole, so the events that the change posted count towards
    // it.
    settle();
}

void toggleFirstCharacter(QTextEdit *box)
{
    QTextCursor cursor(box->document());
    // Each call changes the text, yet repeated calls never lengthen it by more than one character;
    // an empty document gets the x.
    if (box->document()->characterAt(0) == u'x')
        cursor.deleteChar();
    else
        cursor.insertText(QStringLiteral("x"));
}

bool waitForFirstPaint(QWidget *widget)
{
    PaintWatcher watcher;
    widget->installEventFilter(&watcher);
    QElapsedTimer timer;
    timer.start();
    // Gives up after five seconds, so a widget that never paints yields false instead of a hang.
    while (!watcher.painted && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    widget->removeEventFilter(&watcher);
    return watcher.painted;
}

double peakResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel gives this peak in kB: "VmHWM: 20480 kB" becomes 20480 / 1024 = 20.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so the product is computed in 64 bits: 12 s and 500 ns give
    // 12000000500.
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void typeOrErase(QWidget *target, bool add)
{
    const int key = add ? Qt::Key_X : Qt::Key_Backspace;
    const QString typed = add ? QStringLiteral("x") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
    // Sent straight to the widget, so the key is handled before the call returns.
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    settle();
}

void cursorToMiddle(QTextEdit *box)
{
    QTextCursor cursor(box->document());
    // The count includes the final paragraph separator, so it is at least 1: an empty document
    // gives position 0, nine characters give 10 / 2 = 5.
    cursor.setPosition(box->document()->characterCount() / 2);
    box->setTextCursor(cursor);
}
