// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_claim.h"
#include "own_folders.h"
#include "recovery.h"
#include "spell_checker.h"
#include "test_files.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>

// The program's own folders outside the DB folder (data: the personal word
// list and recovery copies; cache: the marks of open folders) are private
// like the diary: whatever is created there first, under a umask that lets
// others read, the folders are 0700 and the files 0600; and a start makes
// such folders private that an earlier version left open.

namespace {

// Uses lstat, so a symbolic link is reported itself and not its target. A missing path gives -1,
// which equals no real mode.
int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// chmod sets the bits exactly as given, whatever the umask; creating a file with a wanted mode
// would have the umask taken off.
bool setMode(const QString &path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QString octal(int mode)
{
    return QString::number(mode, 8);
}

// Creates something under base, as the program would.
using Creation = std::function<bool(const QString &base, QString *error)>;

// Modes expected under base, by relative path.
using Modes = QList<std::pair<QString, int>>;

} // namespace

// Needed to carry the list through the test table. The macro has to stand at global scope, outside
// the unnamed namespace that holds the alias.
Q_DECLARE_METATYPE(Modes)

class TestPrivateFolders : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void createdFirst_data();
    void createdFirst();
    void openFoldersAreMadePrivate();
    void startMakesOwnFoldersPrivate();

private:
    std::unique_ptr<QTemporaryDir> dir;
    mode_t previousMask = 0;
};

void TestPrivateFolders::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    // With 022 anything created without care would be readable by others, which is what the rows
    // below have to detect. The old mask is kept for cleanup(), as it applies to the whole
    // process.
    previousMask = ::umask(022);
}

void TestPrivateFolders::cleanup()
{
    ::umask(previousMask);
    dir.reset();
}

// Each row starts from an empty base folder and lists every folder level that has to be made on
// the way, not just the last: a private folder inside an open one would still break the rule
// tested here.
void TestPrivateFolders::createdFirst_data()
{
    QTest::addColumn<Creation>("create");
    QTest::addColumn<Modes>("modes");

    QTest::newRow("a word added to the personal list")
            << Creation([](const QString &base, QString *error) {
                   // Neither share nor share/quillory exists yet, so adding the first word has to
                   // make both folders and the file.
                   SpellChecker checker({}, base + QStringLiteral("/share/quillory/personal-words.txt"));
                   return checker.addToPersonalWords(QStringLiteral("Quillorë"), error);
               })
            << Modes{{"share", 0700}, {"share/quillory", 0700},
                     {"share/quillory/personal-words.txt", 0600}};
    QTest::newRow("a recovery copy")
            << Creation([](const QString &base, QString *error) {
                   recovery::Record record;
                   record.dbFolder = base;
                   record.date = QDate(2024, 1, 15);
                   record.shown = QStringLiteral("words");
                   record.changed = QDateTime(QDate(2024, 1, 15), QTime(9, 30), Qt::UTC);
                   recovery::InstanceCopy copy(base + QStringLiteral("/share/quillory/recovery"),
                                               base, QStringLiteral("1-a"));
                   // The copy picks its own file name, so it is renamed to one that the table can
                   // list. Renaming leaves the permissions as they are.
                   return copy.write(record, error)
                           && QFile::rename(copy.path(),
                                            base + QStringLiteral("/share/quillory/recovery/copy"));
               })
            << Modes{{"share", 0700}, {"share/quillory", 0700}, {"share/quillory/recovery", 0700},
                     {"share/quillory/recovery/copy", 0600}};
    QTest::newRow("the mark of an open folder, without a runtime folder")
            << Creation([](const QString &base, QString *) {
                   // An empty runtime folder makes markFolderIn() fall back to the cache folder,
                   // where the marks get a folder of their own named open-folders.
                   FolderClaim claim(FolderClaim::markFolderIn(
                           QString(), base + QStringLiteral("/cache/quillory")));
                   const QString marks = base + QStringLiteral("/cache/quillory/open-folders");
                   const bool claimed = claim.claim(base);
                   // The name of the mark is not known to the table, so its mode is checked here,
                   // while the claim object still exists. Exactly one file is expected, and
                   // testing the size first keeps first() from being called on an empty list.
                   const QStringList names = QDir(marks).entryList(QDir::Files);
                   return claimed && names.size() == 1
                           && modeOf(marks + QLatin1Char('/') + names.first()) == 0600;
               })
            << Modes{{"cache", 0700}, {"cache/quillory", 0700}, {"cache/quillory/open-folders", 0700}};
    QTest::newRow("the mark of an open folder in the runtime folder")
            << Creation([](const QString &base, QString *) {
                   FolderClaim claim(FolderClaim::markFolderIn(base + QStringLiteral("/run"),
                                                               QString()));
                   // The operands run from left to right, so the base folder is private before the
                   // claim makes run and run/quillory inside it.
                   return setMode(base, 0700) && claim.claim(base);
               })
            << Modes{{"run", 0700}, {"run/quillory", 0700}};
}

void TestPrivateFolders::createdFirst()
{
    QFETCH(Creation, create);
    QFETCH(Modes, modes);
    QString error;
    QVERIFY2(create(dir->path(), &error), qPrintable(error));
    // The path is put in front of both modes so that a failed comparison names the folder or file
    // it is about.
    for (const auto &[path, mode] : modes)
        QCOMPARE(path + QLatin1Char(' ') + octal(modeOf(dir->filePath(path))),
                 path + QLatin1Char(' ') + octal(mode));
}

// What an earlier version left readable by all is made private; a link is
// not followed out of the folder.
void TestPrivateFolders::openFoldersAreMadePrivate()
{
    const QString data = dir->filePath(QStringLiteral("data/quillory"));
    QVERIFY(QDir().mkpath(data + QStringLiteral("/recovery/damaged")));
    QVERIFY(writeBytes(data + QStringLiteral("/personal-words.txt"), "zebra\n"));
    QVERIFY(writeBytes(data + QStringLiteral("/recovery/damaged/copy.rec"), "words"));
    QVERIFY(writeBytes(data + QStringLiteral("/recovery/readonly"), "words"));
    QVERIFY(writeBytes(dir->filePath(QStringLiteral("elsewhere.txt")), "not the program's"));
    // Calling chmod on this link would change elsewhere.txt, as chmod follows links. That file
    // lies outside the folder and has to stay at 0644.
    QVERIFY(QFile::link(dir->filePath(QStringLiteral("elsewhere.txt")),
                        data + QStringLiteral("/link")));
    // The modes are set by hand because mkpath and the umask alone would not fix the starting
    // point. The parent folder data is opened too, to show later that it is left alone.
    for (const QString &folder : {dir->filePath(QStringLiteral("data")), data,
                                  data + QStringLiteral("/recovery"),
                                  data + QStringLiteral("/recovery/damaged")})
        QVERIFY(setMode(folder, 0755));
    QVERIFY(setMode(data + QStringLiteral("/personal-words.txt"), 0644));
    QVERIFY(setMode(data + QStringLiteral("/recovery/damaged/copy.rec"), 0666));
    // Read-only even for the owner: tightening may take rights from group and others but must not
    // give the owner a right to write.
    QVERIFY(setMode(data + QStringLiteral("/recovery/readonly"), 0444));
    QVERIFY(setMode(dir->filePath(QStringLiteral("elsewhere.txt")), 0644));

    QString error;
    // Only the bits of group and others are dropped, at every depth: 0755 becomes 0700, 0666
    // becomes 0600 and 0444 becomes 0400.
    QVERIFY2(ownfolders::keepPrivate(data, &error), qPrintable(error));
    QCOMPARE(error, QString());
    // The first and last entries lie outside the folder handed over, one above it and one reached
    // only through the link, and keep their modes.
    const Modes expected{{"data", 0755},
                         {"data/quillory", 0700},
                         {"data/quillory/personal-words.txt", 0600},
                         {"data/quillory/recovery", 0700},
                         {"data/quillory/recovery/damaged", 0700},
                         {"data/quillory/recovery/damaged/copy.rec", 0600},
                         {"data/quillory/recovery/readonly", 0400},
                         {"elsewhere.txt", 0644}};
    for (const auto &[path, mode] : expected)
        QCOMPARE(path + QLatin1Char(' ') + octal(modeOf(dir->filePath(path))),
                 path + QLatin1Char(' ') + octal(mode));
    // A folder that does not exist yet counts as success, since there is nothing to make private.
    QVERIFY(ownfolders::keepPrivate(dir->filePath(QStringLiteral("missing")), &error));
}

// The program itself, started on a home whose own folders an earlier
// version left open: they are private once it runs.
void TestPrivateFolders::startMakesOwnFoldersPrivate()
{
    // The program adds its own folder name to the base folders given in the environment below, so
    // these paths have to end in quillory to be the ones it looks at.
    const QString data = dir->filePath(QStringLiteral("data/quillory"));
    const QString cache = dir->filePath(QStringLiteral("cache/quillory"));
    const QString runtime = dir->filePath(QStringLiteral("run"));
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(cache) && QDir().mkpath(runtime));
    QVERIFY(QDir().mkpath(dir->filePath(QStringLiteral("diary"))));
    QVERIFY(writeBytes(data + QStringLiteral("/personal-words.txt"), "zebra\n"));
    // The runtime folder starts at 0700 because the XDG rules ask for that; the other two are left
    // open for the program to close.
    QVERIFY(setMode(data, 0755) && setMode(cache, 0755) && setMode(runtime, 0700));
    QVERIFY(setMode(data + QStringLiteral("/personal-words.txt"), 0644));

    // If a check below fails, the test returns early and the destructor of QProcess ends the
    // program, before cleanup() removes the folders it runs in.
    QProcess program;
    // Starts from the real environment so that the program still finds its libraries, then points
    // each XDG folder into the temporary one, which keeps the user's own data out of the test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Lets the program open its window on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir->filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), dir->filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir->filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(environment);
    // An empty folder inside the temporary one, so that whatever the program makes relative to its
    // working directory is removed with it.
    program.setWorkingDirectory(dir->filePath(QStringLiteral("diary")));
    // The path comes from the build as a macro and must be a string literal, as QStringLiteral
    // accepts nothing else.
    program.start(QStringLiteral(QUILLORY_PATH), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // A started process has not necessarily reached its own code yet, so the mode is polled for up
    // to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(octal(modeOf(data)), octal(0700), 20000);
    // Checked once, without polling: the word list and the cache folder have to be private by the
    // time the data folder is seen to be. A start that handled them noticeably later could fail
    // here.
    QCOMPARE(octal(modeOf(data + QStringLiteral("/personal-words.txt"))), octal(0600));
    QCOMPARE(octal(modeOf(cache)), octal(0700));
    // Made a moment later, by the window.
    QTRY_COMPARE_WITH_TIMEOUT(octal(modeOf(runtime + QStringLiteral("/quillory"))), octal(0700),
                              20000);
    // Nothing was typed: ending it the hard way loses nothing.
    program.kill();
    // The process must be gone before cleanup() deletes its folders, or it could still be writing
    // there.
    QVERIFY(program.waitForFinished(20000));
}

QTEST_GUILESS_MAIN(TestPrivateFolders)
#include "tst_private_folders.moc"
