// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "file_io.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// A form of a year file's text made for one use, such as the search's text
// prepared for matching: the cache keeps it beside the text, under the same
// identity, and counts its bytes against the bound. The cache does not know
// the forms; their layers derive from this.
class DerivedText
{
public:
    virtual ~DerivedText() = default;
    virtual qint64 bytes() const = 0;
};

// Year files' texts as the program read or wrote them last, keyed by the
// file's absolute path. A change of day saves, scans and loads the same year
// file, and a search goes over every year file again: keeping their texts
// spares reading and decoding them each time.
//
// A text is handed out only while the file on disk still has the identity it
// had when the text was read or written (fileio::FileIdentity), so a change by
// any other program, even one that keeps the size, makes the next read go to
// the disk. Files on a file system that keeps times in whole seconds are not
// kept: there such a change could go unseen.
//
// Each file's entry holds its decoded text, its text prepared for searching,
// or both. The cache holds at most entryBound entries and byteBound bytes;
// the least recently used go first. Every function may be called from any
// thread: texts are handed out as shared copies, which Qt's and the standard
// library's reference counting make safe across threads.
class YearTextCache
{
public:
    // Room for every year of a long diary: the search goes over all of them.
    static constexpr int defaultEntryBound = 128;
    static constexpr qint64 defaultByteBound = 256LL << 20;

    explicit YearTextCache(int entryBound = defaultEntryBound,
                           qint64 byteBound = defaultByteBound);
    ~YearTextCache();
    YearTextCache(const YearTextCache &) = delete;
    YearTextCache &operator=(const YearTextCache &) = delete;

    // The decoded text of the file at path, when kept and the file is
    // unchanged since. Looks at the disk once when an entry is there.
    std::optional<QString> textOf(const QString &path);
    // The identity the file had when its kept text was read or written,
    // without a look at the disk: which version of the file the program
    // holds. None when no text of it is kept.
    std::optional<fileio::FileIdentity> identityOf(const QString &path) const;
    // An identity that is not valid, or whole-second times, forget the
    // entry instead.
    void remember(const QString &path, const fileio::FileIdentity &identity, QString text);

    // The file's text prepared for searching, the same way.
    std::shared_ptr<const DerivedText> preparedOf(const QString &path);
    // keepUsedAfter (from startOfUse()): entries used since then are not
    // pushed out to make room, so that a pass over more files than fit keeps
    // the ones it met first instead of pushing each out with the next; when
    // nothing else can go, the new text is not kept.
    void rememberPrepared(const QString &path, const fileio::FileIdentity &identity,
                          std::shared_ptr<const DerivedText> prepared,
                          quint64 keepUsedAfter = 0);
    // Marks the start of a pass over many files, for rememberPrepared.
    quint64 startOfUse();

    // Lets go of the kept texts of path, or of all. A caller that holds a
    // copy of a text then holds the only one, and can change it in place
    // instead of copying megabytes.
    void forget(const QString &path);
    void forget();

    qint64 keptBytes() const;
    int keptCount() const;
    int entryBound() const { return maxEntries; }
    qint64 byteBound() const { return maxBytes; }

private:
    struct Entry
    {
        QString absolutePath;
        fileio::FileIdentity identity;
        bool hasText = false;
        QString text;
        std::shared_ptr<const DerivedText> prepared;
        qint64 bytes = 0;
        quint64 lastUse = 0;
    };

    // Callers hold the lock.
    std::vector<Entry>::iterator find(const QString &key);
    std::optional<Entry> take(const QString &key);
    bool makeRoom(qint64 bytes, quint64 keepUsedAfter, std::vector<Entry> *dropped);
    void store(Entry entry, quint64 keepUsedAfter, std::vector<Entry> *dropped);
    enum class Form { Text, Prepared };
    // A copy of path's entry when it holds the form and the file is
    // unchanged; else none, and a stale entry is dropped.
    std::optional<Entry> unchanged(const QString &path, Form form);

    const int maxEntries;
    const qint64 maxBytes;
    mutable QMutex lock;
    std::vector<Entry> entries;
    qint64 totalBytes = 0;
    quint64 useCount = 0;
};
