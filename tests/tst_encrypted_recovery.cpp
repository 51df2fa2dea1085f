// SPDX-License-Identifier: GPL-3.0-or-later
#include "gpg_process.h"
#include "passphrase.h"
#include "recovery.h"
#include "test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Recovery copies of an encrypted diary: OpenPGP messages with the diary's
// passphrase that gpg opens to what a plain diary's copy holds; no byte of
// the words on disk, scratch files included; and a copy the passphrase does
// not open is named and left where it is.

using recovery::Kept;
using recovery::Record;

// Lets a ViewKind travel through QTest's data table, where addColumn stores it and QFETCH takes it
// out again; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ViewKind)

namespace {

const QString unique = QStringLiteral("Sauerkirschkompott");
// The ü makes the passphrase differ between encodings, so the writer and gpg must turn it into the
// same bytes.
const QString passphrase = QStringLiteral("Frühling im Park");
// A fixed time, also handed to setAside and findLeftBehind, so no result hangs on the clock.
const QDateTime nineThirty(QDate(2024, 1, 15), QTime(9, 30, 12, 345), Qt::UTC);

// Looks for the word both as UTF-8 and as the UTF-16 a QString has in memory. A UTF-16 unit takes
// two bytes, so the 18 letters are searched as 36 bytes.
bool holdsUnique(const QByteArray &bytes)
{
    return bytes.contains(unique.toUtf8())
            || bytes.contains(QByteArray(reinterpret_cast<const char *>(unique.utf16()),
                                         unique.size() * 2));
}

// A kept copy holds an edit, not the whole text, so it needs the file's text to be laid onto. That
// text goes through textBoxForm first, because the file has \r\n where the shown text has \n.
QString shownFrom(const Kept &kept, const QString &textInFile)
{
    return recovery::restoreOnto(kept.edit, recovery::textBoxForm(textInFile)).shown;
}

// Every file under folder, read whole.
QList<QByteArray> allBytesUnder(const QString &folder)
{
    QList<QByteArray> all;
    // Hidden and system files are listed too, or a scratch file of that kind would escape the
    // search.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << readBytes(it.next());
    return all;
}

} // namespace

class TstEncryptedRecovery : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs gpgOpensTheCopy once for each row that the function with the _data suffix adds.
    void gpgOpensTheCopy_data();
    void gpgOpensTheCopy();
    void otherPassphraseLeavesCopyAlone();
    void conversionTakesTheFoldersCopies();
};

void TstEncryptedRecovery::gpgOpensTheCopy_data()
{
    QTest::addColumn<ViewKind>("view");
    QTest::addColumn<QString>("textInFile");
    QTest::addColumn<QString>("shown");
    QTest::newRow("day") << ViewKind::Day << QStringLiteral("old words\r\n")
                         << QStringLiteral("old words\n") + unique + QStringLiteral(" ✓\n");
    // Only the second day's line differs: "two" becomes "two Sauerkirschkompott", while the first
    // day stays as it is in the file.
    QTest::newRow("raw view, a line changed in a year")
            << ViewKind::Raw
            << QStringLiteral("|||| 2024-01-14\r\none\r\n|||| 2024-01-15\r\ntwo\r\n")
            << QStringLiteral("|||| 2024-01-14\none\n|||| 2024-01-15\ntwo ") + unique
                    + QStringLiteral("\n");
    QTest::newRow("jumble, everything new") << ViewKind::Jumble << QString() << unique;
}

void TstEncryptedRecovery::gpgOpensTheCopy()
{
    QFETCH(ViewKind, view);
    QFETCH(QString, textInFile);
    QFETCH(QString, shown);
    QTemporaryDir recoveryDir;
    QTemporaryDir dbDir;
    Record record;
    record.dbFolder = recovery::absoluteDbFolder(dbDir.path());
    record.view = view;
    // The jumble row keeps a null date, which then has to come through the copy as well.
    if (view != ViewKind::Jumble)
        record.date = QDate(2024, 1, 15);
    record.textInFile = textInFile;
    record.shown = shown;
    record.changed = nineThirty;
    const Passphrase key{QStringView(passphrase)};
    recovery::InstanceCopy copy(recoveryDir.path(), dbDir.path(), QStringLiteral("1-a"));
    QString error;
    QVERIFY2(copy.write(record, &error, &key), qPrintable(error));
    QVERIFY2(copy.write(record, &error, &key), qPrintable(error)); // and over its scratch file

    // Searched before gpg is called, since a skip there ends the row and would pass this check by.
    // The InstanceCopy is still alive, so whatever it keeps beside the copy is read too.
    for (const QByteArray &bytes : allBytesUnder(recoveryDir.path()))
        QVERIFY(!holdsUnique(bytes));

    QByteArray opened;
    if (!runGpg({QStringLiteral("-d"), copy.path()}, passphrase, &opened))
        QSKIP(opened.constData());
    // The message holds a copy in the plain diary's format, with what it
    // keeps of the record.
    Kept kept;
    QString reason;
    QVERIFY2(recovery::decode(opened, &kept, &reason), qPrintable(reason));
    // The yardstick is keptOf and not the record itself, because the copy holds the edit in four
    // parts rather than the two full texts.
    const Kept plain = recovery::keptOf(record);
    QCOMPARE(kept.dbFolder, plain.dbFolder);
    QCOMPARE(int(kept.view), int(plain.view));
    QCOMPARE(kept.date, plain.date);
    QCOMPARE(kept.changed, plain.changed);
    QCOMPARE(kept.edit.inserted, plain.edit.inserted);
    QCOMPARE(kept.edit.before, plain.edit.before);
    QCOMPARE(kept.edit.removed, plain.edit.removed);
    QCOMPARE(kept.edit.after, plain.edit.after);
    QCOMPARE(shownFrom(kept, textInFile), shown);

    // And this program reads it back with the passphrase.
    Kept read;
    QVERIFY2(recovery::readCopy(copy.path(), &read, &error, &key), qPrintable(error));
    QCOMPARE(shownFrom(read, textInFile), shown);
}

// A wrong passphrase and a missing one must end alike: nothing listed, the file named in the
// error, its bytes unchanged. The last lookup, with the right passphrase, shows that the copy
// itself was sound all along.
void TstEncryptedRecovery::otherPassphraseLeavesCopyAlone()
{
    QTemporaryDir recoveryDir;
    QTemporaryDir dbDir;
    Record record;
    record.dbFolder = recovery::absoluteDbFolder(dbDir.path());
    record.date = QDate(2024, 1, 15);
    record.textInFile = QStringLiteral("\r\n");
    record.shown = unique;
    record.changed = nineThirty;
    QString path;
    {
        // Written, then left behind: the lock goes with the object.
        recovery::InstanceCopy copy(recoveryDir.path(), dbDir.path(), QStringLiteral("1-a"));
        QString error;
        const Passphrase key{QStringView(passphrase)};
        QVERIFY2(copy.write(record, &error, &key), qPrintable(error));
        path = copy.path();
    }
    const QByteArray before = readBytes(path);
    const Passphrase other{QStringView(u"another passphrase")};
    // The cast gives both list elements the same type; a bare nullptr has its own type and the
    // loop would not compile.
    for (const Passphrase *key : {&other, static_cast<const Passphrase *>(nullptr)}) {
        QString error;
        const QList<recovery::LeftCopy> left =
                recovery::findLeftBehind(recoveryDir.path(), dbDir.path(), nineThirty, &error, key);
        QVERIFY(left.isEmpty());
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QCOMPARE(readBytes(path), before);
        // A copy that can't be opened must not be taken for a damaged one, so not even the folder
        // for those may appear.
        QVERIFY(!QDir(recovery::setAsideFolder(recoveryDir.path())).exists());
    }
    const Passphrase key{QStringView(passphrase)};
    QString error;
    const QList<recovery::LeftCopy> left =
            recovery::findLeftBehind(recoveryDir.path(), dbDir.path(), nineThirty, &error, &key);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(left.size(), 1);
    QCOMPARE(shownFrom(left.first().kept, record.textInFile), unique);
}

// What a conversion of the diary takes along: the copies of its folder that
// no running instance keeps, damaged ones included; a running instance's
// copy is named, with its process, and not taken.
void TstEncryptedRecovery::conversionTakesTheFoldersCopies()
{
    QTemporaryDir recoveryDir;
    QTemporaryDir diary;
    QTemporaryDir otherDiary;
    // Writes a plain copy, as no passphrase is given, and returns the object that owns it. The
    // caller thereby decides whether the instance counts as running: it does for as long as the
    // pointer is kept.
    const auto write = [&](const QString &dbFolder, const QString &instance) {
        auto copy =
                std::make_unique<recovery::InstanceCopy>(recoveryDir.path(), dbFolder, instance);
        Record record;
        record.dbFolder = recovery::absoluteDbFolder(dbFolder);
        record.date = QDate(2024, 1, 15);
        record.shown = unique;
        record.changed = nineThirty;
        QString error;
        // On failure QVERIFY2 executes a bare return, which doesn't fit a lambda returning a
        // pointer, so it sits in an inner one returning nothing.
        [&] { QVERIFY2(copy->write(record, &error), qPrintable(error)); }();
        return copy;
    };
    // The temporary pointer dies at the end of this statement, and the lock with it; only the path
    // is left.
    const QString left = write(diary.path(), QStringLiteral("111-a"))->path();
    // Held to the end of the test, so this copy stays locked while copiesToConvert looks.
    const auto running = write(diary.path(), QStringLiteral("222-b"));
    write(otherDiary.path(), QStringLiteral("333-c"));
    const QString damaged = write(diary.path(), QStringLiteral("444-d"))->path();
    QString setAside;
    QString error;
    // Puts the fourth copy where damaged ones go. Its new path arrives in setAside, and that one
    // is expected below, not the old path.
    QVERIFY2(recovery::setAside(recoveryDir.path(), damaged, nineThirty, &setAside, &error),
             qPrintable(error));
    QStringList inUse;
    const QStringList copies = recovery::copiesToConvert(recoveryDir.path(), diary.path(), &inUse);
    // The order counts: the copy left behind comes first, then the one set aside. Neither the
    // running instance's copy nor the other diary's may be in the list.
    QCOMPARE(copies, (QStringList{left, setAside}));
    // Checked ahead of first(), which must not be called on an empty list.
    QCOMPARE(inUse.size(), 1);
    // The number comes from the instance name "222-b", not from the process running the test.
    QVERIFY2(inUse.first().contains(QDir::toNativeSeparators(running->path()))
                     && inUse.first().contains(QLatin1String("process 222")),
             qPrintable(inUse.first()));
}

QTEST_GUILESS_MAIN(TstEncryptedRecovery)
#include "tst_encrypted_recovery.moc"
