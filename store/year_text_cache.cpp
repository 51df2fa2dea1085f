// SPDX-License-Identifier: GPL-3.0-or-later
#include "year_text_cache.h"


#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>
#include <utility>

namespace {

// Relative names depend on the working directory, which may change.
QString keyOf(const QString &path)
{
    // The path is made absolute but not resolved: a link and its target, or a path with ".." and
    // one without, get separate entries.
    return QFileInfo(path).absoluteFilePath();
}

// A modification time in whole seconds comes from a file system that keeps
// coarse times (FAT, for one), where another program's write of the same
// size within the same second or two would not show: such files are read
// every time.
bool timesAreFine(const fileio::FileIdentity &identity)
{
    // A time ending in 500000000 ns passes, one ending in nine zeros does not. A fine clock that
    // happens to land on a whole second is refused too, which costs only another read.
    return identity.valid && identity.modifiedNs % 1000000000 != 0;
}

} // namespace

YearTextCache::YearTextCache(int entryBound, qint64 byteBound)
    : maxEntries(entryBound), maxBytes(byteBound)
{
}

YearTextCache::~YearTextCache() = default;

std::vector<YearTextCache::Entry>::iterator YearTextCache::find(const QString &key)
{
    return std::find_if(entries.begin(), entries.end(),
                        [&key](const Entry &entry) { return entry.absolutePath == key; });
}

std::optional<YearTextCache::Entry> YearTextCache::take(const QString &key)
{
    const auto found = find(key);
    if (found == entries.end())
        return std::nullopt;
    Entry taken = std::move(*found);
    entries.erase(found);
    // totalBytes stays the sum of the bytes of what is in entries; the erase also ends the use of
    // iterators that find() gave earlier.
    totalBytes -= taken.bytes;
    return taken;
}

std::optional<YearTextCache::Entry> YearTextCache::unchanged(const QString &path, Form form)
{
    const QString key = keyOf(path);
    fileio::FileIdentity identity;
    {
        QMutexLocker locked(&lock);
        const auto found = find(key);
        // The flag decides, not the text itself, so an empty file's text counts as held.
        const bool held = found != entries.end()
                && (form == Form::Text ? found->hasText : bool(found->prepared));
        if (!held)
            return std::nullopt;
        identity = found->identity;
    }
    // The disk is asked without the lock held.
    const fileio::FileIdentity now = fileio::identify(path);
    std::optional<Entry> stale;
    QMutexLocker locked(&lock);
    // Another thread may have replaced or removed the entry while the disk was asked, so it is
    // looked up anew. An entry with another identity is left in place, as the answer from the disk
    // was compared with the older one.
    const auto found = find(key);
    if (found == entries.end() || found->identity != identity)
        return std::nullopt;
    if (now != identity) {
        stale = take(key);
        locked.unlock();
        // The old text, maybe megabytes, is let go of outside the lock.
        return std::nullopt;
    }
    found->lastUse = ++useCount;
    return *found;
}

std::optional<QString> YearTextCache::textOf(const QString &path)
{
    std::optional<Entry> entry = unchanged(path, Form::Text);
    if (!entry)
        return std::nullopt;
    return std::move(entry->text);
}

std::optional<fileio::FileIdentity> YearTextCache::identityOf(const QString &path) const
{
    const QString key = keyOf(path);
    QMutexLocker locked(&lock);
    // find() is not const, hence the search spelled out here. lastUse is left alone, so asking for
    // the identity does not keep an entry from being pushed out.
    const auto found = std::find_if(entries.begin(), entries.end(), [&key](const Entry &entry) {
        return entry.absolutePath == key;
    });
    if (found == entries.end() || !found->hasText)
        return std::nullopt;
    return found->identity;
}

std::shared_ptr<const DerivedText> YearTextCache::preparedOf(const QString &path)
{
    std::optional<Entry> entry = unchanged(path, Form::Prepared);
    if (!entry)
        return nullptr;
    return entry->prepared;
}

bool YearTextCache::makeRoom(qint64 bytes, quint64 keepUsedAfter, std::vector<Entry> *dropped)
{
    while (!entries.empty()
           && (totalBytes + bytes > maxBytes || qsizetype(entries.size()) + 1 > maxEntries)) {
        auto oldest = entries.end();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // With keepUsedAfter 7, an entry last used at 5 may go and one used at 9 stays. 0
            // protects nothing, and startOfUse() returns at least 1.
            if ((keepUsedAfter == 0 || it->lastUse <= keepUsedAfter)
                && (oldest == entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        }
        // All that is left is protected; entries already moved to dropped are not put back.
        if (oldest == entries.end())
            return false;
        totalBytes -= oldest->bytes;
        dropped->push_back(std::move(*oldest));
        entries.erase(oldest);
    }
    // Reached with an empty cache too, where a text larger than the whole bound, or a bound of no
    // entries, must still be refused.
    return bytes <= maxBytes && maxEntries > 0;
}

void YearTextCache::store(Entry entry, quint64 keepUsedAfter, std::vector<Entry> *dropped)
{
    // A QChar takes two bytes, and capacity() counts what is allocated: room for 1000 characters
    // counts as 2000 bytes. The sum is fixed here, so take() and makeRoom() later subtract exactly
    // what was added.
    entry.bytes = (entry.hasText ? 2 * qint64(entry.text.capacity()) : 0)
            + (entry.prepared ? entry.prepared->bytes() : 0);
    if (!makeRoom(entry.bytes, keepUsedAfter, dropped)) {
        dropped->push_back(std::move(entry));
        return;
    }
    entry.lastUse = ++useCount;
    totalBytes += entry.bytes;
    entries.push_back(std::move(entry));
}

void YearTextCache::remember(const QString &path, const fileio::FileIdentity &identity,
                             QString text)
{
    const QString key = keyOf(path);
    std::vector<Entry> dropped;
    QMutexLocker locked(&lock);
    // Taken out first, so that a path never has two entries and the old bytes do not count against
    // the new text's room.
    std::optional<Entry> old = take(key);
    if (timesAreFine(identity)) {
        Entry fresh{key, identity, true, std::move(text), nullptr, 0, 0};
        // The search's form of the same version of the file stays.
        if (old && old->identity == identity)
            fresh.prepared = std::move(old->prepared);
        store(std::move(fresh), 0, &dropped);
    }
    // old is declared after the locker and so destroyed before it; without this call its text
    // would be freed under the lock.
    locked.unlock();
    // Old texts, maybe megabytes, are let go of outside the lock.
}

void YearTextCache::rememberPrepared(const QString &path, const fileio::FileIdentity &identity,
                                     std::shared_ptr<const DerivedText> prepared,
                                     quint64 keepUsedAfter)
{
    const QString key = keyOf(path);
    std::vector<Entry> dropped;
    QMutexLocker locked(&lock);
    std::optional<Entry> old = take(key);
    if (timesAreFine(identity) && prepared) {
        Entry fresh{key, identity, false, QString(), std::move(prepared), 0, 0};
        // Text of another version of the file must not stand under the new identity, so it is
        // carried over only when both match.
        if (old && old->identity == identity && old->hasText) {
            fresh.hasText = true;
            fresh.text = std::move(old->text);
        }
        store(std::move(fresh), keepUsedAfter, &dropped);
    }
    locked.unlock();
}

quint64 YearTextCache::startOfUse()
{
    QMutexLocker locked(&lock);
    // The count moves on here too, so entries used earlier lie below the returned number and later
    // ones above it.
    return ++useCount;
}

void YearTextCache::forget(const QString &path)
{
    const QString key = keyOf(path);
    QMutexLocker locked(&lock);
    std::optional<Entry> old = take(key);
    locked.unlock();
}

void YearTextCache::forget()
{
    std::vector<Entry> old;
    QMutexLocker locked(&lock);
    // The swap keeps the locked part short; useCount runs on, so a number from startOfUse() still
    // holds.
    old.swap(entries);
    totalBytes = 0;
    locked.unlock();
}

qint64 YearTextCache::keptBytes() const
{
    QMutexLocker locked(&lock);
    // Without the lock a reader could meet the moment when a replaced entry is out and its
    // successor not yet in.
    return totalBytes;
}

int YearTextCache::keptCount() const
{
    QMutexLocker locked(&lock);
    return int(entries.size());
}
