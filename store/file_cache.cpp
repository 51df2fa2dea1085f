#include "file_cache.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <utility>

namespace filecache {
namespace {

// One entry: the view cycle works on one file at a time, and a year file's
// text is the biggest thing the program holds.
struct Entry
{
    QString absolutePath;
    fileio::FileIdentity identity;
    QString text;
};

Entry &entry()
{
    static Entry kept;
    return kept;
}

// Export and search read year files on worker threads while the window
// saves: every look at the entry holds the lock. The text is handed out as
// a shared copy, which Qt's reference counting makes safe across threads.
QMutex &entryLock()
{
    static QMutex lock;
    return lock;
}

// Relative names depend on the working directory, which may change.
QString keyOf(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// A modification time in whole seconds comes from a file system that keeps
// coarse times (FAT, for one), where another program's write of the same
// size within the same second or two would not show: such files are read
// every time.
bool timesAreFine(const fileio::FileIdentity &identity)
{
    return identity.modifiedNs % 1000000000 != 0;
}

} // namespace

std::optional<QString> textOf(const QString &path)
{
    const QString key = keyOf(path);
    fileio::FileIdentity identity;
    {
        QMutexLocker locked(&entryLock());
        if (!entry().identity.valid || entry().absolutePath != key)
            return std::nullopt;
        identity = entry().identity;
    }
    // The disk is asked without the lock held.
    if (fileio::identify(path) != identity)
        return std::nullopt;
    QMutexLocker locked(&entryLock());
    const Entry &kept = entry();
    if (kept.absolutePath != key || kept.identity != identity)
        return std::nullopt;
    return kept.text;
}

void remember(const QString &path, const fileio::FileIdentity &identity, QString text)
{
    if (!identity.valid || !timesAreFine(identity)) {
        forget();
        return;
    }
    Entry fresh{keyOf(path), identity, std::move(text)};
    Entry old;
    QMutexLocker locked(&entryLock());
    old = std::exchange(entry(), std::move(fresh));
    locked.unlock();
    // The old text, maybe megabytes, is let go of outside the lock.
}

void forget()
{
    Entry old;
    QMutexLocker locked(&entryLock());
    old = std::exchange(entry(), Entry());
}

} // namespace filecache
