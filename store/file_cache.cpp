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
    if (!identity.valid) {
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
