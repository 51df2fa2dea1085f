#include "clock.h"
#include "diary_state.h"
#include "diary_store.h"
#include "diary_text.h"
#include "file_cache.h"
#include "file_io.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

// The store keeps the text of the file it read or wrote last, so that a
// change of day reads the year file once. It must never hand out that text
// once anything else has changed the file.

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

int readsOf(const QString &path, QString *text)
{
    fileio::resetFaults();
    QString error;
    const bool read = readDiaryFile(path, text, &error);
    const int steps = fileio::stepsTaken();
    return read ? steps : -1;
}
} // namespace

class TestFileCache : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ownWriteIsNotReadAgain();
    void changeBehindTheBackIsRead_data();
    void changeBehindTheBackIsRead();
    void saveKeepsChangeMadeBehindTheBack_data();
    void saveKeepsChangeMadeBehindTheBack();
    void failedSaveKeepsWhatIsOnDisk();
    void coarseTimesAreNotTrusted();
    void sameNameInAnotherFolderIsAnotherFile();
    void writtenBytesAreTheEncodedText_data();
    void writtenBytesAreTheEncodedText();

private:
    QTemporaryDir *dir = nullptr;
    QString path(const QString &name) const { return dir->filePath(name); }
};

void TestFileCache::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    setClockForTesting(QDateTime(jan15, QTime(9, 30)));
    filecache::forget();
}

void TestFileCache::cleanup()
{
    fileio::resetFaults();
    filecache::forget();
    setClockForTesting(QDateTime());
    delete dir;
    dir = nullptr;
}

void TestFileCache::ownWriteIsNotReadAgain()
{
    const QString file = path("db2024.txt");
    QString error;
    QVERIFY2(writeDiaryFile(file, lines({M15, "written"}), path("tmp1.db"), &error),
             qPrintable(error));
    QString text;
    // One look at the file, no opening and reading.
    QCOMPARE(readsOf(file, &text), 1);
    QCOMPARE(text, lines({M15, "written"}));
    QCOMPARE(readsOf(file, &text), 1);
}

void TestFileCache::changeBehindTheBackIsRead_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("changed");
    const QString sameSize = lines({M15, "wrote"});
    QTest::newRow("longer, in place") << "in place" << lines({M15, "written", "more"});
    QTest::newRow("same size, in place") << "in place" << sameSize;
    QTest::newRow("same size, old time put back") << "keeping time" << sameSize;
    QTest::newRow("same size, renamed over") << "rename" << sameSize;
}

void TestFileCache::changeBehindTheBackIsRead()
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
            QVERIFY2(writeDiaryFile(file, original, path("tmp1.db"), &error), qPrintable(error));
        else
            QVERIFY(readsOf(file, &text) > 1);
        QCOMPARE(readsOf(file, &text), 1);
        QCOMPARE(text, original);

        const bool done = how == QLatin1String("rename") ? replaceByRename(file, changed)
                : how == QLatin1String("keeping time")   ? rewriteKeepingTime(file, changed)
                                                         : rewriteInPlace(file, changed);
        QVERIFY(done);
        QVERIFY(readsOf(file, &text) > 1);
        QCOMPARE(text, changed);
        QVERIFY(writeDiaryText(file, original));
    }
}

// A save rewrites the whole year file from the text it holds: were that text
// stale, another program's edit of another day would be lost.
void TestFileCache::saveKeepsChangeMadeBehindTheBack_data()
{
    QTest::addColumn<QString>("otherDay");
    QTest::newRow("same size") << "edit";
    QTest::newRow("longer") << "edited elsewhere";
}

void TestFileCache::saveKeepsChangeMadeBehindTheBack()
{
    QFETCH(QString, otherDay);
    const QString file = path("db2024.txt");
    QVERIFY(writeDiaryText(file, lines({M14, "abcd", M15, "old", M16})));
    QString text;
    QString error;
    QVERIFY2(loadDay(dir->path(), jan15, &text, &error), qPrintable(error));
    QCOMPARE(text, lines({"old"}));

    QVERIFY(rewriteInPlace(file, lines({M14, otherDay, M15, "old", M16})));
    QVERIFY2(saveDay(dir->path(), jan15, QString(), QStringLiteral("new"), &error),
             qPrintable(error));
    QCOMPARE(readDiaryText(file), lines({M14, otherDay, M15, "new", "", M16}));
}

void TestFileCache::failedSaveKeepsWhatIsOnDisk()
{
    const QString file = path("db2024.txt");
    const QString old = lines({M15, "old", M16});
    QVERIFY(writeDiaryText(file, old));
    QString text;
    QString error;
    QVERIFY2(loadDay(dir->path(), jan15, &text, &error), qPrintable(error));
    // Every step from the second on fails: the save cannot get far.
    fileio::injectFault(2, EIO, fileio::FaultMode::Persistent);
    QVERIFY(!saveDay(dir->path(), jan15, QString(), QStringLiteral("new"), &error));
    fileio::resetFaults();
    QVERIFY2(readDiaryFile(file, &text, &error), qPrintable(error));
    QCOMPARE(text, old);
    QVERIFY2(loadDay(dir->path(), jan15, &text, &error), qPrintable(error));
    QCOMPARE(text, lines({"old"}));
}

// A file system that keeps times in whole seconds (FAT, say) would not show a
// same-size change made within that second: such a file is read each time.
void TestFileCache::coarseTimesAreNotTrusted()
{
    const QString file = path("db2024.txt");
    QVERIFY(writeDiaryText(file, lines({M15, "words"})));
    const struct timespec wholeSecond = {1705311000, 0};
    const struct timespec times[2] = {wholeSecond, wholeSecond};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
    QString text;
    QVERIFY(readsOf(file, &text) > 1);
    QVERIFY(readsOf(file, &text) > 1);
    QCOMPARE(text, lines({M15, "words"}));
}

// Year files are named relative to the DB folder, which may be the working
// directory: the same name elsewhere is another file.
void TestFileCache::sameNameInAnotherFolderIsAnotherFile()
{
    QVERIFY(QDir(dir->path()).mkdir("a"));
    QVERIFY(QDir(dir->path()).mkdir("b"));
    QVERIFY(writeDiaryText(path("a/db2024.txt"), lines({M15, "in a"})));
    QVERIFY(writeDiaryText(path("b/db2024.txt"), lines({M15, "in b"})));
    const QString before = QDir::currentPath();
    QString text;
    QString error;
    QVERIFY(QDir::setCurrent(path("a")));
    const bool readA = readDiaryFile(QStringLiteral("db2024.txt"), &text, &error);
    QVERIFY(QDir::setCurrent(path("b")));
    QString textB;
    const bool readB = readDiaryFile(QStringLiteral("db2024.txt"), &textB, &error);
    QDir::setCurrent(before);
    QVERIFY2(readA && readB, qPrintable(error));
    QCOMPARE(text, lines({M15, "in a"}));
    QCOMPARE(textB, lines({M15, "in b"}));
}

// The store writes a text's own memory instead of an encoded copy; the bytes
// must be what encoding gives, and reading them back the same text.
void TestFileCache::writtenBytesAreTheEncodedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("letters of several scripts") << QStringLiteral("æøå ж ω 今日 كان 🙂\r\n");
    QTest::newRow("a byte-order mark as first character") << QStringLiteral("\uFEFFtext\r\n");
    QTest::newRow("a lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x\r\n");
    QTest::newRow("one character") << QStringLiteral("x");
}

void TestFileCache::writtenBytesAreTheEncodedText()
{
    QFETCH(QString, text);
    const QString file = path("jumble.txt");
    QString error;
    QVERIFY2(writeDiaryFile(file, text, path("tmp1.db"), &error), qPrintable(error));
    QCOMPARE(readBytes(file), encodeDiaryFile(text));
    filecache::forget();
    QString back;
    QVERIFY2(readDiaryFile(file, &back, &error), qPrintable(error));
    QCOMPARE(back, text);
}

QTEST_GUILESS_MAIN(TestFileCache)
#include "tst_file_cache.moc"
