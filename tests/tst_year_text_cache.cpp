// SPDX-License-Identifier: GPL-3.0-or-later
#include "clock.h"
#include "day_matcher.h"
#include "diary_folder.h"
#include "diary_state.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "test_files.h"
#include "year_text_cache.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

// The cache of year files' texts: a text is handed out only while its file
// is unchanged, and the cache stays within its bounds. The store reads and
// writes through it, so that a change of day reads the year file once; it
// must never hand out a text once anything else has changed the file.

namespace {
const QDate jan15(2024, 1, 15);

// Rewrites the file in place, as an editor that truncates does: the inode
// stays the same.
bool rewriteInPlace(const QString &path, const QString &text)
{
    return writeDiaryText(path, text);
}

// Replaces the file through a new one renamed over it, as most editors do.
bool replaceByRename(const QString &path, const QString &text)
{
    const QString other = path + QStringLiteral(".new");
    return writeDiaryText(other, text) && QFile::remove(path) && QFile::rename(other, path);
}

// Rewrites in place and puts the old modification time back, as copying
// tools that keep times do; only the status-change time tells.
bool rewriteKeepingTime(const QString &path, const QString &text)
{
    struct stat before;
    if (::stat(QFile::encodeName(path).constData(), &before) != 0 || !rewriteInPlace(path, text))
        return false;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool setWholeSecondTimes(const QString &path)
{
    const struct timespec wholeSecond = {1705311000, 0};
    const struct timespec times[2] = {wholeSecond, wholeSecond};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

int readsOf(YearTextCache *texts, const QString &path, QString *text)
{
    fileio::resetFaults();
    QString error;
    const bool read = readDiaryFile(texts, path, text, &error);
    const int steps = fileio::stepsTaken();
    return read ? steps : -1;
}

QString keptText(YearTextCache *cache, const QString &path)
{
    return cache->textOf(path).value_or(QStringLiteral("<nothing kept>"));
}

// A text of the given length in characters; the cache counts two bytes each.
QString textOfLength(qsizetype length)
{
    QString text(length, u'x');
    text.squeeze();
    return text;
}

} // namespace

class TestYearTextCache : public QObject
{
    Q_OBJECT

    // The file faults this test plans.
    fileio::FaultPlan faults;

private slots:
    void init();
    void cleanup();

    void keptTextIsHandedOutWhileUnchanged();
    void changedFileIsNotHandedOut_data();
    void changedFileIsNotHandedOut();
    void wholeSecondTimesAreNotKept();
    void leastRecentlyUsedGoFirst_data();
    void leastRecentlyUsedGoFirst();
    void textsOfAPassStay();
    void bothFormsOfOneVersionStay();
    void forgetting();

    void ownWriteIsNotReadAgain();
    void heldIdentityIsTheVersionKept();
    void changeBehindTheBackIsRead_data();
    void changeBehindTheBackIsRead();
    void saveKeepsChangeMadeBehindTheBack_data();
    void saveKeepsChangeMadeBehindTheBack();
    void failedSaveKeepsWhatIsOnDisk();
    void coarseTimesAreNotTrusted();
    void sameNameInAnotherFolderIsAnotherFile();
    void writtenBytesAreTheEncodedText_data();
    void writtenBytesAreTheEncodedText();
    void folderGoesThroughItsOwnCache();

private:
    QTemporaryDir *dir = nullptr;
    YearTextCache texts;
    QString path(const QString &name) const { return dir->filePath(name); }
    // Writes a file and gives its identity.
    fileio::FileIdentity written(const QString &name, const QString &text)
    {
        if (!writeDiaryText(path(name), text))
            return {};
        return fileio::identify(path(name));
    }
};

void TestYearTextCache::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    texts.forget();
}

void TestYearTextCache::cleanup()
{
    fileio::resetFaults();
    texts.forget();
    delete dir;
    dir = nullptr;
}

void TestYearTextCache::keptTextIsHandedOutWhileUnchanged()
{
    YearTextCache cache;
    QVERIFY(!cache.textOf(path("db2024.txt")));
    const fileio::FileIdentity identity = written("db2024.txt", lines({M15, "words"}));
    QVERIFY(identity.valid);
    cache.remember(path("db2024.txt"), identity, lines({M15, "kept"}));
    fileio::resetFaults();
    QCOMPARE(keptText(&cache, path("db2024.txt")), lines({M15, "kept"}));
    // One look at the file, nothing read.
    QCOMPARE(fileio::stepsTaken(), 1);
    QCOMPARE(cache.keptCount(), 1);
}

namespace {

// The ways another program changes a file behind the cache's back.
void addChangeRows()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("changed");
    const QString sameSize = lines({M15, "wrote"});
    QTest::newRow("longer, in place") << "in place" << lines({M15, "written", "more"});
    QTest::newRow("same size, in place") << "in place" << sameSize;
    QTest::newRow("same size, old time put back") << "keeping time" << sameSize;
    QTest::newRow("same size, renamed over") << "rename" << sameSize;
}

} // namespace

void TestYearTextCache::changedFileIsNotHandedOut_data()
{
    addChangeRows();
    QTest::newRow("removed") << "remove" << QString();
}

void TestYearTextCache::changedFileIsNotHandedOut()
{
    QFETCH(QString, how);
    QFETCH(QString, changed);
    const QString file = path("db2024.txt");
    YearTextCache cache;
    cache.remember(file, written("db2024.txt", lines({M15, "words"})), lines({M15, "words"}));
    QVERIFY(cache.textOf(file));
    const bool done = how == QLatin1String("rename") ? replaceByRename(file, changed)
            : how == QLatin1String("keeping time")   ? rewriteKeepingTime(file, changed)
            : how == QLatin1String("remove")         ? QFile::remove(file)
                                                     : rewriteInPlace(file, changed);
    QVERIFY(done);
    QVERIFY(!cache.textOf(file));
    // The stale text is let go of at once.
    QCOMPARE(cache.keptCount(), 0);
    QCOMPARE(cache.keptBytes(), qint64(0));
}

// A file system that keeps times in whole seconds (FAT, say) would not show a
// same-size change made within that second: such a file is not kept.
void TestYearTextCache::wholeSecondTimesAreNotKept()
{
    YearTextCache cache;
    QVERIFY(writeDiaryText(path("db2024.txt"), lines({M15, "words"})));
    QVERIFY(setWholeSecondTimes(path("db2024.txt")));
    const fileio::FileIdentity coarse = fileio::identify(path("db2024.txt"));
    QVERIFY(coarse.valid);
    cache.remember(path("db2024.txt"), coarse, lines({M15, "words"}));
    QVERIFY(!cache.textOf(path("db2024.txt")));
    cache.rememberPrepared(path("db2024.txt"), coarse,
                           std::make_shared<const PreparedText>(prepareText(lines({M15}), false)));
    QVERIFY(!cache.preparedOf(path("db2024.txt")));
    QCOMPARE(cache.keptCount(), 0);
}

// Three files of 100 characters each are remembered, then the first is used
// again and a fourth remembered: the second, least recently used, goes.
void TestYearTextCache::leastRecentlyUsedGoFirst_data()
{
    QTest::addColumn<int>("entryBound");
    QTest::addColumn<qint64>("byteBound");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("room for all") << 8 << qint64(1000) << QStringList{"a", "b", "c", "d"};
    QTest::newRow("three entries") << 3 << qint64(1000) << QStringList{"a", "c", "d"};
    QTest::newRow("three texts' bytes") << 8 << qint64(600) << QStringList{"a", "c", "d"};
    QTest::newRow("two texts' bytes") << 8 << qint64(400) << QStringList{"c", "d"};
    QTest::newRow("less than one text") << 8 << qint64(199) << QStringList{};
}

void TestYearTextCache::leastRecentlyUsedGoFirst()
{
    QFETCH(int, entryBound);
    QFETCH(qint64, byteBound);
    QFETCH(QStringList, kept);
    YearTextCache cache(entryBound, byteBound);
    const QString text = textOfLength(100);
    for (const QString name : {"a", "b", "c"})
        cache.remember(path(name), written(name, text), text);
    cache.textOf(path("a"));
    cache.remember(path("d"), written("d", text), text);
    QStringList found;
    for (const QString name : {"a", "b", "c", "d"}) {
        if (cache.textOf(path(name)))
            found << name;
    }
    QCOMPARE(found, kept);
    QVERIFY(cache.keptBytes() <= byteBound);
    QCOMPARE(cache.keptBytes(), 200 * qint64(kept.size()));
}

// A search over more files than fit keeps the ones it met first instead of
// pushing each out with the next; texts not used by it go first.
void TestYearTextCache::textsOfAPassStay()
{
    const auto preparedOfLength = [](qsizetype length) {
        return std::make_shared<const PreparedText>(prepareText(textOfLength(length), true));
    };
    const qint64 one = preparedOfLength(100)->bytes();
    YearTextCache cache(8, 3 * one);
    cache.rememberPrepared(path("old"), written("old", "x"), preparedOfLength(100));
    const quint64 pass = cache.startOfUse();
    for (const QString name : {"a", "b", "c", "d"})
        cache.rememberPrepared(path(name), written(name, "x"), preparedOfLength(100), pass);
    QStringList found;
    for (const QString name : {"old", "a", "b", "c", "d"}) {
        if (cache.preparedOf(path(name)))
            found << name;
    }
    QCOMPARE(found, (QStringList{"a", "b", "c"}));
    QCOMPARE(cache.keptBytes(), 3 * one);
}

// The window's text and the search's prepared text of one version of a file
// live in one entry; a newer version replaces both.
void TestYearTextCache::bothFormsOfOneVersionStay()
{
    YearTextCache cache;
    const QString file = path("db2024.txt");
    const fileio::FileIdentity first = written("db2024.txt", lines({M15, "kiwi"}));
    cache.remember(file, first, lines({M15, "kiwi"}));
    QVERIFY(!cache.preparedOf(file));
    cache.rememberPrepared(file, first,
                           std::make_shared<const PreparedText>(prepareText(lines({M15, "kiwi"}),
                                                                            false)));
    QCOMPARE(keptText(&cache, file), lines({M15, "kiwi"}));
    QVERIFY(cache.preparedOf(file));
    QCOMPARE(cache.keptCount(), 1);

    const fileio::FileIdentity second = written("db2024.txt", lines({M15, "fig"}));
    cache.remember(file, second, lines({M15, "fig"}));
    QCOMPARE(keptText(&cache, file), lines({M15, "fig"}));
    QVERIFY(!cache.preparedOf(file));
}

void TestYearTextCache::forgetting()
{
    YearTextCache cache;
    for (const QString name : {"a", "b"})
        cache.remember(path(name), written(name, "x"), QStringLiteral("text of ") + name);
    cache.forget(path("a"));
    QVERIFY(!cache.textOf(path("a")));
    QCOMPARE(keptText(&cache, path("b")), QStringLiteral("text of b"));
    cache.remember(path("a"), fileio::identify(path("a")), QStringLiteral("text of a"));
    cache.forget();
    QVERIFY(!cache.textOf(path("a")));
    QVERIFY(!cache.textOf(path("b")));
    QCOMPARE(cache.keptBytes(), qint64(0));
}

void TestYearTextCache::ownWriteIsNotReadAgain()
{
    const QString file = path("db2024.txt");
    QString error;
    QVERIFY2(writeDiaryFile(&texts, file, lines({M15, "written"}), path("tmp1.db"), &error),
             qPrintable(error));
    QString text;
    // One look at the file, no opening and reading.
    QCOMPARE(readsOf(&texts, file, &text), 1);
    QCOMPARE(text, lines({M15, "written"}));
    QCOMPARE(readsOf(&texts, file, &text), 1);
}

// Which version of a file the program holds, asked without a look at the
// disk: a change behind its back is what differs from it.
void TestYearTextCache::heldIdentityIsTheVersionKept()
{
    const QString file = path("db2024.txt");
    QString error;
    QVERIFY2(writeDiaryFile(&texts, file, lines({M15, "written"}), path("tmp1.db"), &error),
             qPrintable(error));
    const fileio::FileIdentity ours = fileio::identify(file);
    QVERIFY(ours.valid);
    QVERIFY(replaceByRename(file, lines({M15, "theirs"})));
    fileio::resetFaults();
    QVERIFY(texts.identityOf(file) == ours);
    QCOMPARE(fileio::stepsTaken(), 0);
    const DiaryFolder folder(dir->path(), std::shared_ptr<YearTextCache>(&texts, [](auto *) {}));
    QVERIFY(folder.heldIdentity(file) == ours);
    QVERIFY(folder.heldIdentity(file) != fileio::identify(file));
    // Nothing kept: the file as it is now.
    QVERIFY(!texts.identityOf(path("jumble.txt")));
    QVERIFY(writeDiaryText(path("jumble.txt"), lines({"note"})));
    QVERIFY(folder.heldIdentity(path("jumble.txt")) == fileio::identify(path("jumble.txt")));
}

void TestYearTextCache::changeBehindTheBackIsRead_data()
{
    addChangeRows();
}

void TestYearTextCache::changeBehindTheBackIsRead()
{
    QFETCH(QString, how);
    QFETCH(QString, changed);
    const QString file = path("db2024.txt");
    const QString original = lines({M15, "words"});
    QVERIFY(writeDiaryText(file, original));
    for (const bool programWroteLast : {false, true}) {
        QString text;
        QString error;
        if (programWroteLast)
            QVERIFY2(writeDiaryFile(&texts, file, original, path("tmp1.db"), &error),
                     qPrintable(error));
        else
            QVERIFY(readsOf(&texts, file, &text) > 1);
        QCOMPARE(readsOf(&texts, file, &text), 1);
        QCOMPARE(text, original);

        const bool done = how == QLatin1String("rename") ? replaceByRename(file, changed)
                : how == QLatin1String("keeping time")   ? rewriteKeepingTime(file, changed)
                                                         : rewriteInPlace(file, changed);
        QVERIFY(done);
        QVERIFY(readsOf(&texts, file, &text) > 1);
        QCOMPARE(text, changed);
        QVERIFY(writeDiaryText(file, original));
    }
}

// A save rewrites the whole year file from the text it holds: were that text
// stale, another program's edit of another day would be lost.
void TestYearTextCache::saveKeepsChangeMadeBehindTheBack_data()
{
    QTest::addColumn<QString>("otherDay");
    QTest::newRow("same size") << "edit";
    QTest::newRow("longer") << "edited elsewhere";
}

void TestYearTextCache::saveKeepsChangeMadeBehindTheBack()
{
    QFETCH(QString, otherDay);
    const QString file = path("db2024.txt");
    QVERIFY(writeDiaryText(file, lines({M14, "abcd", M15, "old", M16})));
    QString text;
    QString error;
    QVERIFY2(loadDay(&texts, dir->path(), jan15, &text, &error), qPrintable(error));
    QCOMPARE(text, lines({"old"}));

    QVERIFY(rewriteInPlace(file, lines({M14, otherDay, M15, "old", M16})));
    QVERIFY2(saveDay(&texts, dir->path(), jan15, QString(), QStringLiteral("new"), &error),
             qPrintable(error));
    QCOMPARE(readDiaryText(file), lines({M14, otherDay, M15, "new", "", M16}));
}

void TestYearTextCache::failedSaveKeepsWhatIsOnDisk()
{
    const QString file = path("db2024.txt");
    const QString old = lines({M15, "old", M16});
    QVERIFY(writeDiaryText(file, old));
    QString text;
    QString error;
    QVERIFY2(loadDay(&texts, dir->path(), jan15, &text, &error), qPrintable(error));
    // Every step from the second on fails: the save cannot get far.
    fileio::injectFault(2, EIO, fileio::FaultMode::Persistent);
    QVERIFY(!saveDay(&texts, dir->path(), jan15, QString(), QStringLiteral("new"), &error));
    fileio::resetFaults();
    QVERIFY2(readDiaryFile(&texts, file, &text, &error), qPrintable(error));
    QCOMPARE(text, old);
    QVERIFY2(loadDay(&texts, dir->path(), jan15, &text, &error), qPrintable(error));
    QCOMPARE(text, lines({"old"}));
}

// A file system that keeps times in whole seconds (FAT, say) would not show a
// same-size change made within that second: such a file is read each time.
void TestYearTextCache::coarseTimesAreNotTrusted()
{
    const QString file = path("db2024.txt");
    QVERIFY(writeDiaryText(file, lines({M15, "words"})));
    const struct timespec wholeSecond = {1705311000, 0};
    const struct timespec times[2] = {wholeSecond, wholeSecond};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
    QString text;
    QVERIFY(readsOf(&texts, file, &text) > 1);
    QVERIFY(readsOf(&texts, file, &text) > 1);
    QCOMPARE(text, lines({M15, "words"}));
}

// Year files are named relative to the DB folder, which may be the working
// directory: the same name elsewhere is another file.
void TestYearTextCache::sameNameInAnotherFolderIsAnotherFile()
{
    QVERIFY(QDir(dir->path()).mkdir("a"));
    QVERIFY(QDir(dir->path()).mkdir("b"));
    QVERIFY(writeDiaryText(path("a/db2024.txt"), lines({M15, "in a"})));
    QVERIFY(writeDiaryText(path("b/db2024.txt"), lines({M15, "in b"})));
    const QString before = QDir::currentPath();
    QString text;
    QString error;
    QVERIFY(QDir::setCurrent(path("a")));
    const bool readA = readDiaryFile(&texts, QStringLiteral("db2024.txt"), &text, &error);
    QVERIFY(QDir::setCurrent(path("b")));
    QString textB;
    const bool readB = readDiaryFile(&texts, QStringLiteral("db2024.txt"), &textB, &error);
    QDir::setCurrent(before);
    QVERIFY2(readA && readB, qPrintable(error));
    QCOMPARE(text, lines({M15, "in a"}));
    QCOMPARE(textB, lines({M15, "in b"}));
}

// The store writes a text's own memory instead of an encoded copy; the bytes
// must be what encoding gives, and reading them back the same text.
void TestYearTextCache::writtenBytesAreTheEncodedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters of several scripts") << QStringLiteral("æøå ж ω 今日 كان 🙂\r\n");
    QTest::newRow("a byte-order mark as first character") << QStringLiteral("\uFEFFtext\r\n");
    QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x\r\n");
    QTest::newRow("one character") << QStringLiteral("x");
}

void TestYearTextCache::writtenBytesAreTheEncodedText()
{
    QFETCH(QString, text);
    const QString file = path("jumble.txt");
    QString error;
    QVERIFY2(writeDiaryFile(&texts, file, text, path("tmp1.db"), &error), qPrintable(error));
    QCOMPARE(readBytes(file), encodeDiaryFile(text));
    texts.forget();
    QString back;
    QVERIFY2(readDiaryFile(&texts, file, &back, &error), qPrintable(error));
    QCOMPARE(back, text);
}

// The window's DiaryFolder reads through the cache it was made with, and
// only through that one: a folder with a cache of its own reads the disk.
void TestYearTextCache::folderGoesThroughItsOwnCache()
{
    const DiaryFolder folder(dir->path(), std::make_shared<YearTextCache>());
    const DiaryFolder other(dir->path(), std::make_shared<YearTextCache>());
    QString error;
    QVERIFY2(folder.saveDay(jan15, QString(), QStringLiteral("words"), &error), qPrintable(error));
    const auto stepsToLoad = [&](const DiaryFolder &through) {
        QString text;
        QString failure;
        fileio::resetFaults();
        const bool loaded = through.loadDay(jan15, &text, &failure);
        const int steps = fileio::stepsTaken();
        return loaded && text == lines({"words", ""}) ? steps : -1;
    };
    const int fromCache = stepsToLoad(folder);
    const int fromDisk = stepsToLoad(other);
    QVERIFY2(fromCache > 0 && fromDisk > fromCache,
             qPrintable(QStringLiteral("%1 and %2 steps").arg(fromCache).arg(fromDisk)));
    QVERIFY(folder.texts()->textOf(path("db2024.txt")));
    QCOMPARE(folder.texts()->keptCount(), 1);
}

QTEST_GUILESS_MAIN(TestYearTextCache)
#include "tst_year_text_cache.moc"
