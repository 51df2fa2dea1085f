#include "file_cache.h"

#include <QFileInfo>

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
    const Entry &kept = entry();
    if (!kept.identity.valid || kept.absolutePath != keyOf(path)
        || fileio::identify(path) != kept.identity)
        return std::nullopt;
    return kept.text;
}

void remember(const QString &path, const fileio::FileIdentity &identity, const QString &text)
{
    if (!identity.valid || !timesAreFine(identity)) {
        forget();
        return;
    }
    Entry &kept = entry();
    kept.absolutePath = keyOf(path);
    kept.identity = identity;
    kept.text = text;
}

void forget()
{
    entry() = Entry();
}

} // namespace filecache
