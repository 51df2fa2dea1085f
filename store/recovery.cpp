/*
 * Keeps each running instance's unsaved text in a checksummed file of its own, and finds the files
 * left by instances that ended without removing them. A Record is written by encode() as UTF-16
 * text with length-prefixed fields, and decode() accepts only that exact layout. InstanceCopy
 * locks its base name at the first write and holds the lock until it is destroyed;
 * findLeftBehind() tries the same locks, so a copy whose lock it gets has no running writer.
 * Copies that are unreadable or no longer wanted go to a "discarded" folder, which discardCopy()
 * keeps short.
 */
#include "recovery.h"

#include "file_io.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>

namespace recovery {
namespace {

const QString magic = QStringLiteral("Quillory recovery copy");
// decode() accepts this number only, so a change to the layout in encode() needs a new one.
constexpr int formatVersion = 1;
const QString crlf = QStringLiteral("\r\n");
const QString copySuffix = QStringLiteral(".rec");
const QString lockSuffix = QStringLiteral(".lock");
const QString scratchSuffix = QStringLiteral(".part");
// Used for the end line and also for the folder hash in file names: with another algorithm,
// existing copies would neither be found nor pass their check.
constexpr QCryptographicHash::Algorithm checksum = QCryptographicHash::Sha1;

// These words are stored in the copies and compared again by decode(), so changing one makes
// existing copies unreadable.
QString viewName(ViewKind view)
{
    switch (view) {
    case ViewKind::Day:
        return QStringLiteral("day");
    case ViewKind::Raw:
        return QStringLiteral("raw");
    case ViewKind::Jumble:
        return QStringLiteral("jumble");
    }
    return {};
}

// Memory of the machine's byte order would do on most machines; the file
// says little-endian everywhere.
void appendUtf16Le(QByteArray &bytes, QStringView text)
{
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        bytes.append(reinterpret_cast<const char *>(text.utf16()),
                     text.size() * qsizetype(sizeof(char16_t)));
    } else {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        bytes.append(encoder(text));
    }
}

// The size is halved to get code units, so an odd last byte would be dropped; decode() refuses odd
// sizes before it calls this.
QString fromUtf16Le(QByteArrayView bytes)
{
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        return QString(reinterpret_cast<const QChar *>(bytes.data()),
                       bytes.size() / qsizetype(sizeof(char16_t)));
    } else {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder(bytes);
    }
}

// The hash covers every byte before the line, the byte order mark included.
QString endLine(QByteArrayView before)
{
    return QStringLiteral("end: ")
            + QString::fromLatin1(QCryptographicHash::hash(before, checksum).toHex()) + crlf;
}

// The hash has a fixed length, so the line for empty input is as long as any other: 5 + 40 + 2 =
// 47 code units, 94 bytes. That lets decode() cut the line off the end without searching for it.
qsizetype endLineBytes()
{
    return endLine(QByteArrayView()).size() * qsizetype(sizeof(char16_t));
}

// Reads the fields in their one order; any step that does not find what it
// expects fails the whole copy.
class Reader
{
public:
    // Holds only a view, as do the values line() and field() hand out: the string read from must
    // outlive them all.
    explicit Reader(QStringView text) : text(text) {}

    bool line(QStringView *out)
    {
        // A line counts only with its line end; text after the last one is not returned and the
        // position stays.
        const qsizetype end = text.indexOf(crlf, pos);
        if (end < 0)
            return false;
        *out = text.sliced(pos, end - pos);
        pos = end + crlf.size();
        return true;
    }

    bool field(const QString &key, QStringView *value)
    {
        // The line is used up even when its key does not match, so a caller cannot try another key
        // on it.
        QStringView whole;
        const QString prefix = key + QStringLiteral(": ");
        if (!line(&whole) || !whole.startsWith(prefix))
            return false;
        *value = whole.sliced(prefix.size());
        return true;
    }

    // Reads a count line, then exactly that many code units and a line end. The text may thus hold
    // line breaks or lines that look like fields: after "shown: 5", the five units "ab\r\nc" are
    // taken whole.
    bool longText(const QString &key, QString *out)
    {
        QStringView count;
        if (!field(key, &count))
            return false;
        bool isNumber = false;
        const qsizetype length = count.toLongLong(&isNumber);
        // The count is compared with what is left instead of being added to pos, so a huge number
        // cannot overflow. When not even a line end is left, the right side is negative and every
        // count fails. Only after this check is the slice below within the text.
        if (!isNumber || length < 0 || length > text.size() - pos - crlf.size()
            || text.sliced(pos + length, crlf.size()) != crlf)
            return false;
        *out = text.sliced(pos, length).toString();
        pos += length + crlf.size();
        return true;
    }

    bool atEnd() const { return pos == text.size(); }

private:
    QStringView text;
    qsizetype pos = 0;
};

QString hashOf(const QString &dbFolder)
{
    // Sixteen hex digits keep names short, but two folders could share them; findLeftBehind()
    // therefore also compares the full path stored in the copy.
    return QString::fromLatin1(
            QCryptographicHash::hash(absoluteDbFolder(dbFolder).toUtf8(), checksum).toHex().left(16));
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The instance's lock and copy share a base name: "<folder hash>-<instance>".
QString basePath(const QString &recoveryFolder, const QString &hash, const QString &instanceId)
{
    return recoveryFolder + QLatin1Char('/') + hash + QLatin1Char('-') + instanceId;
}

// Gives a claimed lock back: the lock file goes first, so that no one can
// take a lock on a file that is about to disappear and think it is theirs.
std::shared_ptr<void> claimOf(const QString &lockPath, int handle)
{
    // A shared_ptr with a null pointer still runs its deleter when the last owner lets go. The
    // claim therefore lasts as long as any LeftCopy that shares it.
    return std::shared_ptr<void>(nullptr, [lockPath, handle](void *) {
        QString ignored;
        fileio::removeFile(lockPath, &ignored);
        fileio::unlockFile(handle);
    });
}

void addError(QString *error, const QString &text)
{
    if (error && !text.isEmpty())
        *error += (error->isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

} // namespace

bool Record::operator==(const Record &other) const
{
    return dbFolder == other.dbFolder && view == other.view && date == other.date
            && textInFile == other.textInFile && shown == other.shown && changed == other.changed;
}

QString defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/recovery");
}

QString newInstanceId()
{
    // Process ids are used again, so a random part keeps a new instance from taking the name of
    // one that died. Process 4711 with random value 31 gives "4711-1f".
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
            + QString::number(QRandomGenerator::global()->generate(), 16);
}

QString absoluteDbFolder(const QString &dbFolder)
{
    const QFileInfo info(dbFolder.isEmpty() ? QDir::currentPath() : dbFolder);
    // Resolving links gives one folder the same hash whichever way it was reached. A folder that
    // does not exist has no canonical path, so its cleaned absolute path stands in.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString copyPath(const QString &recoveryFolder, const QString &dbFolder, const QString &instanceId)
{
    return basePath(recoveryFolder, hashOf(dbFolder), instanceId) + copySuffix;
}

QByteArray encode(const Record &record)
{
    // The order of the fields from here on is the order in which decode() reads them; both have to
    // change together.
    QString head = magic + QLatin1Char(' ') + QString::number(formatVersion) + crlf;
    // Path and texts are joined with +, not passed through arg(), so a "%1" inside them stays as
    // it is. The count is in UTF-16 code units.
    head += QStringLiteral("folder: %1").arg(record.dbFolder.size()) + crlf + record.dbFolder + crlf;
    head += QStringLiteral("view: ") + viewName(record.view) + crlf;
    // A record without a valid date gets "-", which decode() accepts for the jumble view only.
    head += QStringLiteral("date: ")
            + (record.date.isValid() ? record.date.toString(Qt::ISODate) : QStringLiteral("-"))
            + crlf;
    head += QStringLiteral("changed: ") + record.changed.toUTC().toString(Qt::ISODateWithMs) + crlf;
    head += QStringLiteral("loaded: %1").arg(record.textInFile.size()) + crlf;

    QByteArray bytes;
    // The 64 leaves room for the "shown" line and the line ends, and the 1 added below is the byte
    // order mark. This only saves regrowing the array; a low estimate would do no harm.
    const qsizetype units = head.size() + record.textInFile.size() + record.shown.size() + 64;
    bytes.reserve((units + 1) * qsizetype(sizeof(char16_t)) + endLineBytes());
    bytes.append("\xFF\xFE", 2);
    appendUtf16Le(bytes, head);
    appendUtf16Le(bytes, record.textInFile);
    appendUtf16Le(bytes, crlf + QStringLiteral("shown: %1").arg(record.shown.size()) + crlf);
    appendUtf16Le(bytes, record.shown);
    appendUtf16Le(bytes, crlf);
    // The argument is worked out before anything is appended, so the hash covers exactly the bytes
    // written so far.
    appendUtf16Le(bytes, endLine(bytes));
    return bytes;
}

bool decode(QByteArrayView bytes, Record *record, QString *reason)
{
    const qsizetype tail = endLineBytes();
    // These checks come first because the cuts below need at least the mark and a whole end line,
    // 2 + 94 = 96 bytes, and whole code units.
    if (bytes.size() < 2 + tail || bytes.size() % 2 != 0 || !bytes.startsWith("\xFF\xFE")) {
        *reason = QStringLiteral("it is not a complete recovery copy");
        return false;
    }
    const QByteArrayView body = bytes.first(bytes.size() - tail);
    // Comparing the end line before any field is read lets a damaged file be reported as damaged,
    // not as one with wrong fields.
    if (fromUtf16Le(bytes.last(tail)) != endLine(body)) {
        *reason = QStringLiteral("it was cut short or changed after it was written");
        return false;
    }
    const QString text = fromUtf16Le(body.sliced(2));
    Reader reader(text);
    QStringView first;
    if (!reader.line(&first) || !first.startsWith(magic + QLatin1Char(' '))) {
        *reason = QStringLiteral("it is not a recovery copy");
        return false;
    }
    // The version is checked before the fields, since another version may have laid them out
    // differently.
    if (first.sliced(magic.size() + 1) != QString::number(formatVersion)) {
        *reason = QStringLiteral("it was written by another version of the program (%1)")
                          .arg(first.sliced(magic.size() + 1));
        return false;
    }
    // Filled apart from the caller's record, which stays unchanged unless everything proves good.
    Record read;
    QStringView view;
    QStringView date;
    QStringView changed;
    bool good = reader.longText(QStringLiteral("folder"), &read.dbFolder)
            && reader.field(QStringLiteral("view"), &view)
            && reader.field(QStringLiteral("date"), &date)
            && reader.field(QStringLiteral("changed"), &changed)
            && reader.longText(QStringLiteral("loaded"), &read.textInFile)
            && reader.longText(QStringLiteral("shown"), &read.shown) && reader.atEnd();
    if (good) {
        if (view == viewName(ViewKind::Day))
            read.view = ViewKind::Day;
        else if (view == viewName(ViewKind::Raw))
            read.view = ViewKind::Raw;
        else if (view == viewName(ViewKind::Jumble))
            read.view = ViewKind::Jumble;
        else
            good = false;
        // Both "-" and a date that does not parse leave the date invalid; the check below then
        // lets it pass for the jumble view alone.
        if (date != QLatin1String("-"))
            read.date = QDate::fromString(date.toString(), Qt::ISODate);
        read.changed = QDateTime::fromString(changed.toString(), Qt::ISODateWithMs);
        good = good && read.changed.isValid()
                && (read.view == ViewKind::Jumble || read.date.isValid());
    }
    if (!good) {
        *reason = QStringLiteral("its fields are not as this program writes them");
        return false;
    }
    *record = std::move(read);
    return true;
}

bool readCopy(const QString &path, Record *record, QString *error)
{
    QByteArray bytes;
    if (!fileio::readAll(path, &bytes, error))
        return false;
    QString reason;
    // The reason is a clause without a full stop, made to fit into this sentence.
    if (!decode(bytes, record, &reason)) {
        *error = QStringLiteral("Could not read the recovery copy \"%1\": %2.")
                         .arg(nativePath(path), reason);
        return false;
    }
    return true;
}

// Finds the first place where the texts differ, goes back to the start of that line in after, and
// returns its words on one line. From "one\ntwo" to "one\ntwo three" the texts agree for 7 units,
// the line starts at 4, and the result is "two three".
QString firstWordsOfChange(QStringView before, QStringView after, int maxChars)
{
    qsizetype same = 0;
    const qsizetype shorter = qMin(before.size(), after.size());
    while (same < shorter && before.at(same) == after.at(same))
        ++same;
    qsizetype start = same;
    while (start > 0 && after.at(start - 1) != QLatin1Char('\n') && after.at(start - 1) != QLatin1Char('\r'))
        --start;
    // Words taken away at the very end leave the last line that is there.
    if (start == after.size()) {
        QStringView rest = after.first(start).trimmed();
        // A line break that is not found gives -1, so start becomes 0 and the only line is used.
        // With before "one\ntwo" and after "one\n", the result is "one".
        start = rest.lastIndexOf(QLatin1Char('\n')) + 1;
        start = qMax(start, rest.lastIndexOf(QLatin1Char('\r')) + 1);
    }
    // simplified() shrinks runs of white space, so up to four times maxChars is taken to have
    // enough left, while a huge text is still not copied whole.
    QString words = after.sliced(start, qMin(after.size() - start, qsizetype(maxChars) * 4))
                            .toString()
                            .simplified();
    if (words.size() > maxChars) {
        // One place is kept for the ellipsis, so the result is never longer than maxChars.
        words.truncate(maxChars - 1);
        words = words.trimmed() + QChar(0x2026);
    }
    return words;
}

InstanceCopy::InstanceCopy(const QString &recoveryFolder, const QString &dbFolder,
                           const QString &instanceId)
    : recoveryFolder(recoveryFolder), folder(absoluteDbFolder(dbFolder))
{
    // Only the names are worked out here; no folder, lock or copy is made until the first write().
    const QString base = basePath(recoveryFolder, hashOf(dbFolder), instanceId);
    copy = base + copySuffix;
    lockPath = base + lockSuffix;
}

InstanceCopy::~InstanceCopy()
{
    // Gives the lock back at once through the claim's deleter. The copy itself is not deleted:
    // unless remove() was called, it stays for findLeftBehind() to find.
    if (lockHandle >= 0)
        claimOf(lockPath, lockHandle).reset();
}

bool InstanceCopy::write(const Record &record, QString *error)
{
    if (!fileio::makePrivateFolder(recoveryFolder, error))
        return false;
    // Once taken, the lock is kept for all later writes. After a failure the handle stays
    // negative, so the next write tries again.
    if (lockHandle < 0) {
        bool heldElsewhere = false;
        lockHandle = fileio::lockFile(lockPath, &heldElsewhere, error);
        if (lockHandle < 0) {
            if (heldElsewhere)
                *error = QStringLiteral("Could not keep a recovery copy in \"%1\": another "
                                        "running program holds its lock.")
                                 .arg(nativePath(copy));
            return false;
        }
    }
    return fileio::replacePrivateFile(copy, copy + scratchSuffix, encode(record), error);
}

bool InstanceCopy::remove(QString *error)
{
    // The lock is kept, so the instance still owns its name and can write a new copy later.
    return removeCopy(copy, error);
}

QList<LeftCopy> findLeftBehind(const QString &recoveryFolder, const QString &dbFolder,
                               const QDateTime &now, QString *error)
{
    QList<LeftCopy> found;
    const QString hash = hashOf(dbFolder);
    const QString wanted = absoluteDbFolder(dbFolder);
    const QDir dir(recoveryFolder);
    // A copy and its lock share a base name, so the set makes one entry of the two. Locks are
    // listed as well, so that one left without a copy is cleared away too.
    QSet<QString> instances;
    const QStringList names = dir.entryList({hash + QStringLiteral("-*") + copySuffix,
                                             hash + QStringLiteral("-*") + lockSuffix},
                                            QDir::Files | QDir::Hidden);
    for (const QString &name : names)
        instances.insert(QFileInfo(name).completeBaseName());
    for (const QString &instance : std::as_const(instances)) {
        const QString base = recoveryFolder + QLatin1Char('/') + instance;
        bool heldElsewhere = false;
        QString lockError;
        const int handle = fileio::lockFile(base + lockSuffix, &heldElsewhere, &lockError);
        if (handle < 0) {
            // A running instance, this one included, holds its own lock.
            if (!heldElsewhere)
                addError(error, lockError);
            continue;
        }
        // From here on left owns the lock. Each "continue" below drops it and so removes the lock
        // file, while a copy that is returned carries its claim to the caller, keeping other
        // instances off it.
        LeftCopy left{base + copySuffix, Record(), claimOf(base + lockSuffix, handle)};
        // With the lock held no instance is still writing, so a scratch file here is the rest of a
        // write that was cut off.
        if (fileio::exists(base + copySuffix + scratchSuffix)) {
            QString ignored;
            fileio::removeFile(base + copySuffix + scratchSuffix, &ignored);
        }
        // Only a lock or a scratch file was left; there is no text to offer.
        if (!fileio::exists(left.path))
            continue;
        QString readError;
        if (!readCopy(left.path, &left.record, &readError)) {
            addError(error, readError);
            QString discardError;
            // Moving an unreadable copy away keeps it from being reported at every search, yet
            // does not delete it at once.
            if (discardCopy(recoveryFolder, left.path, now, &discardError))
                addError(error, QStringLiteral("It was set aside in \"%1\".")
                                        .arg(nativePath(recoveryFolder + QStringLiteral("/discarded"))));
            else
                addError(error, discardError);
            continue;
        }
        // A copy whose stored path differs belongs to another folder with the same short hash; it
        // stays where it is.
        if (left.record.dbFolder == wanted)
            found << std::move(left);
    }
    // Newest change first.
    std::sort(found.begin(), found.end(), [](const LeftCopy &a, const LeftCopy &b) {
        return a.record.changed > b.record.changed;
    });
    return found;
}

bool discardCopy(const QString &recoveryFolder, const QString &path, const QDateTime &now,
                 QString *error, int keep)
{
    const QString aside = recoveryFolder + QStringLiteral("/discarded");
    if (!fileio::makePrivateFolder(aside, error))
        return false;
    // "<folder hash>-<instance>" becomes "<folder hash>-<time>-<instance>", so
    // that the names of one DB folder's copies sort by the time they were set aside.
    const QString base = QFileInfo(path).completeBaseName();
    // Only the first dash separates the hash, as the instance id has a dash of its own:
    // "ab12-4711-1f" splits into "ab12" and "4711-1f".
    const qsizetype dash = base.indexOf(QLatin1Char('-'));
    const QString hash = dash < 0 ? base : base.left(dash);
    const QString instance = dash < 0 ? QString() : base.mid(dash + 1);
    const QString target = aside + QLatin1Char('/') + hash + QLatin1Char('-')
            + now.toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('-') + instance
            + copySuffix;
    if (!fileio::renameFile(path, target, error))
        return false;
    // The time has a fixed width, so names in reverse order run from the latest to the oldest. The
    // hash in the pattern limits pruning to copies of the same DB folder.
    QStringList kept = QDir(aside).entryList({hash + QStringLiteral("-*") + copySuffix},
                                             QDir::Files | QDir::Hidden, QDir::Name | QDir::Reversed);
    bool pruned = true;
    // At least one copy stays even when keep is 0 or negative. With keep 3 and five files, those
    // at 3 and 4 go. A failed removal makes the result false although the copy has already been
    // moved aside.
    for (qsizetype i = qMax(keep, 1); i < kept.size(); ++i)
        pruned = fileio::removeFile(aside + QLatin1Char('/') + kept.at(i), error) && pruned;
    return pruned;
}

bool removeCopy(const QString &path, QString *error)
{
    // A copy that does not exist counts as removed, and error is left as it was.
    return !fileio::exists(path) || fileio::removeFile(path, error);
}

} // namespace recovery
