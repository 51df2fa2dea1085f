// SPDX-License-Identifier: GPL-3.0-or-later
#include "recovery.h"

#include "file_io.h"
#include "openpgp_codec.h"
#include "passphrase.h"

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

// Keeps each running instance's unsaved text in a file of its own, and finds, checks, sets aside
// or deletes such files later. Writing goes from a Record through keptOf and encode, then
// encryption when a key is given, to one file replacement under the instance's lock. Reading goes
// the other way: findLeftBehind claims the lock, readCopy decrypts if needed, and decode checks
// the checksum before Reader takes the fields. The state shared between instances lies on disk:
// file names carry the DB folder's hash and the instance, and a lock file beside a copy tells
// whether its writer still runs.
const QString magic = QStringLiteral("Quillory recovery copy");
// Version 1 kept the text in the file and the text shown whole; version 2
// keeps the edit between them.
constexpr int wholeTextsVersion = 1;
// encode writes only this one, while decode takes both. A new layout needs a new number here and a
// branch of its own in decode.
constexpr int formatVersion = 2;
const QString crlf = QStringLiteral("\r\n");
const QString copySuffix = QStringLiteral(".rec");
const QString lockSuffix = QStringLiteral(".lock");
// Added after the copy's full name, so an unfinished write ends in ".rec.part" and the "*.rec"
// patterns below do not take it for a copy.
const QString scratchSuffix = QStringLiteral(".part");
const QString timeFormat = QStringLiteral("yyyyMMddHHmmsszzz");
// Part of the file names: with another algorithm here, copies already on disk would no longer
// match the pattern findLeftBehind and copiesToConvert look for.
constexpr QCryptographicHash::Algorithm nameHash = QCryptographicHash::Sha1;
// Must stay a multiple of four, since newSalt fills it with whole 32-bit numbers: 16 bytes are
// four of them.
constexpr qsizetype saltBytes = 16;

// Tied to the number in a copy's first line. Changing the algorithm for an existing number would
// make decode refuse each copy already written with it.
QCryptographicHash::Algorithm checksumOf(int version)
{
    return version == wholeTextsVersion ? QCryptographicHash::Sha1 : QCryptographicHash::Sha256;
}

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
    // On a little-endian machine the units in memory already have the file's byte order and are
    // copied as they are, lone surrogates included. Neither branch adds a byte-order mark; encode
    // puts that in itself.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        bytes.append(reinterpret_cast<const char *>(text.utf16()),
                     text.size() * qsizetype(sizeof(char16_t)));
    } else {
        QStringEncoder encoder(QStringConverter::Utf16LE);
        bytes.append(encoder(text));
    }
}

// Expects an even number of bytes with the byte-order mark already cut off; decode sees to both.
// An odd last byte would be dropped by the division.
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

QString endLine(QByteArrayView before, int version)
{
    return QStringLiteral("end: ")
            + QString::fromLatin1(QCryptographicHash::hash(before, checksumOf(version)).toHex())
            + crlf;
}

// The digest's length does not depend on what is hashed, so the line for empty input is as long as
// any other. SHA-256 gives 5 + 64 + 2 = 71 units, or 142 bytes; SHA-1 gives 47 units, or 94 bytes.
qsizetype endLineBytes(int version)
{
    return endLine(QByteArrayView(), version).size() * qsizetype(sizeof(char16_t));
}

// ASCII only, because hex() converts the digits to Latin-1 next and other scripts' digits would
// not survive that.
bool isAsciiHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads the fields in their one order; any step that does not find what it
// expects fails the whole copy.
class Reader
{
public:
    explicit Reader(QStringView text) : text(text) {}

    bool line(QStringView *out)
    {
        // A last line without its line break is a failure, not a shorter line, and leaves pos
        // where it was.
        const qsizetype end = text.indexOf(crlf, pos);
        if (end < 0)
            return false;
        *out = text.sliced(pos, end - pos);
        pos = end + crlf.size();
        return true;
    }

    // The line is used up even when its key is the wrong one, so a caller cannot try another key
    // afterwards. Optional fields would need a way to step back.
    bool field(const QString &key, QStringView *value)
    {
        QStringView whole;
        const QString prefix = key + QStringLiteral(": ");
        if (!line(&whole) || !whole.startsWith(prefix))
            return false;
        *value = whole.sliced(prefix.size());
        return true;
    }

    // The length, not a line break, says where the text ends, so the text may hold line breaks and
    // lines that look like fields. The four units "a", CR, LF, "b" are written as a line ending in
    // ": 4", then the four units, then a closing break.
    bool longText(const QString &key, QString *out)
    {
        QStringView count;
        if (!field(key, &count))
            return false;
        bool isNumber = false;
        const qsizetype length = count.toLongLong(&isNumber);
        // The bound is checked before anything is sliced, and by subtraction, so that a huge
        // length cannot overflow. With fewer than two units left the right side is negative and
        // even length 0 fails.
        if (!isNumber || length < 0 || length > text.size() - pos - crlf.size()
            || text.sliced(pos + length, crlf.size()) != crlf)
            return false;
        *out = text.sliced(pos, length).toString();
        pos += length + crlf.size();
        return true;
    }

    // "<key>: <length> <hash in hex>", the hash editHash's size.
    bool piece(const QString &key, qsizetype *length, QByteArray *hash)
    {
        QStringView value;
        if (!field(key, &value))
            return false;
        const qsizetype space = value.indexOf(QLatin1Char(' '));
        if (space < 0)
            return false;
        bool isNumber = false;
        *length = value.first(space).toLongLong(&isNumber);
        return isNumber && *length >= 0 && hex(value.sliced(space + 1), hash)
                && hash->size() == QCryptographicHash::hashLength(editHash);
    }

    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so the
    // digits are checked first, as is their even number.
    static bool hex(QStringView digits, QByteArray *bytes)
    {
        if (digits.isEmpty() || digits.size() % 2 != 0)
            return false;
        for (QChar c : digits) {
            if (!isAsciiHexDigit(c))
                return false;
        }
        *bytes = QByteArray::fromHex(digits.toLatin1());
        return true;
    }

    // decode asks this after the last field, so that anything left over before the checksum line
    // makes the copy invalid.
    bool atEnd() const { return pos == text.size(); }

private:
    // Only a view: the string given to the constructor must outlive the reader and the views that
    // line() and field() hand out.
    QStringView text;
    qsizetype pos = 0;
};

// Sixteen hex digits are 64 bits of the digest, enough to keep names short but no proof of the
// folder; findLeftBehind therefore compares the folder stored inside the copy as well. Hashing the
// resolved path gives a folder reached through a symbolic link the same name.
QString hashOf(const QString &dbFolder)
{
    return QString::fromLatin1(
            QCryptographicHash::hash(absoluteDbFolder(dbFolder).toUtf8(), nameHash).toHex().left(16));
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
    // A shared_ptr made from a null pointer and a deleter still runs that deleter when its last
    // owner goes. The pointer carries nothing; only its lifetime counts, and reset() on a sole
    // owner gives the lock back at once.
    return std::shared_ptr<void>(nullptr, [lockPath, handle](void *) {
        QString ignored;
        fileio::removeFile(lockPath, &ignored);
        fileio::unlockFile(handle);
    });
}

// Collects several failures in one string, one to a line. A null error or an empty text changes
// nothing.
void addError(QString *error, const QString &text)
{
    if (error && !text.isEmpty())
        *error += (error->isEmpty() ? QString() : QStringLiteral("\n")) + text;
}

// Reads what both versions hold first: the DB folder, the view and the times.
bool readHead(Reader &reader, Kept *read)
{
    QStringView view;
    QStringView date;
    QStringView changed;
    if (!reader.longText(QStringLiteral("folder"), &read->dbFolder)
        || !reader.field(QStringLiteral("view"), &view)
        || !reader.field(QStringLiteral("date"), &date)
        || !reader.field(QStringLiteral("changed"), &changed))
        return false;
    if (view == viewName(ViewKind::Day))
        read->view = ViewKind::Day;
    else if (view == viewName(ViewKind::Raw))
        read->view = ViewKind::Raw;
    else if (view == viewName(ViewKind::Jumble))
        read->view = ViewKind::Jumble;
    else
        return false;
    // "-" leaves the date invalid, which the check at the end accepts for the jumble alone. A day
    // or raw copy without a real date is refused.
    if (date != QLatin1String("-"))
        read->date = QDate::fromString(date.toString(), Qt::ISODate);
    read->changed = QDateTime::fromString(changed.toString(), Qt::ISODateWithMs);
    return read->changed.isValid() && (read->view == ViewKind::Jumble || read->date.isValid());
}

QByteArray newSalt()
{
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()),
                                          saltBytes / qsizetype(sizeof(quint32)));
    return salt;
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
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
            + QString::number(QRandomGenerator::global()->generate(), 16);
}

QString absoluteDbFolder(const QString &dbFolder)
{
    const QFileInfo info(dbFolder.isEmpty() ? QDir::currentPath() : dbFolder);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath gives an empty string for a folder that does not exist, so such a folder
    // is named by its cleaned absolute path instead.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString copyPath(const QString &recoveryFolder, const QString &dbFolder, const QString &instanceId)
{
    return basePath(recoveryFolder, hashOf(dbFolder), instanceId) + copySuffix;
}

// Each call draws a new salt, so encoding the same record twice gives different bytes. To learn
// whether anything changed, compare the Records, not the files.
Kept keptOf(const Record &record)
{
    Kept kept;
    kept.dbFolder = record.dbFolder;
    kept.view = record.view;
    kept.date = record.date;
    kept.changed = record.changed;
    kept.edit = editBetween(textBoxForm(record.textInFile), record.shown,
                            record.view == ViewKind::Day, newSalt());
    return kept;
}

QByteArray encode(const Record &record)
{
    const Kept kept = keptOf(record);
    const TextEdit &edit = kept.edit;
    const auto piece = [](const char *key, qsizetype length, const QByteArray &hash) {
        return QStringLiteral("%1: %2 %3").arg(QLatin1String(key)).arg(length).arg(
                       QString::fromLatin1(hash.toHex()))
                + crlf;
    };
    // The order of the fields from here on is the order in which decode reads them; the two must
    // change together.
    QString head = magic + QLatin1Char(' ') + QString::number(formatVersion) + crlf;
    head += QStringLiteral("folder: %1").arg(kept.dbFolder.size()) + crlf + kept.dbFolder + crlf;
    head += QStringLiteral("view: ") + viewName(kept.view) + crlf;
    head += QStringLiteral("date: ")
            + (kept.date.isValid() ? kept.date.toString(Qt::ISODate) : QStringLiteral("-")) + crlf;
    // UTC with milliseconds, so that copies written under different time zones still compare
    // correctly when findLeftBehind sorts them.
    head += QStringLiteral("changed: ") + kept.changed.toUTC().toString(Qt::ISODateWithMs) + crlf;
    head += QStringLiteral("salt: ") + QString::fromLatin1(edit.salt.toHex()) + crlf;
    head += piece("before", edit.before, edit.beforeHash);
    head += piece("removed", edit.removed, edit.removedHash);
    head += piece("after", edit.after, edit.afterHash);
    head += QStringLiteral("inserted: %1").arg(edit.inserted.size()) + crlf;

    QByteArray bytes;
    // The 2 is the line break after the inserted text, and the 1 added below is the byte-order
    // mark, so the reserved size is exact. With a head of 300 units and 10 inserted, (312 + 1) * 2
    // + 142 = 768 bytes.
    const qsizetype units = head.size() + edit.inserted.size() + 2;
    bytes.reserve((units + 1) * qsizetype(sizeof(char16_t)) + endLineBytes(formatVersion));
    bytes.append("\xFF\xFE", 2);
    appendUtf16Le(bytes, head);
    appendUtf16Le(bytes, edit.inserted);
    appendUtf16Le(bytes, crlf);
    // The digest is computed before the line is appended, so it covers everything up to here, the
    // byte-order mark and the last line break included. decode hashes the same range.
    appendUtf16Le(bytes, endLine(bytes, formatVersion));
    return bytes;
}

bool decode(QByteArrayView bytes, Kept *kept, QString *reason)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || !bytes.startsWith("\xFF\xFE")) {
        *reason = QStringLiteral("it is not a complete recovery copy");
        return false;
    }
    // The first line names the version, and so the checksum that guards the
    // whole; it is believed once that checksum matches.
    const QString start = fromUtf16Le(bytes.sliced(2, qMin(bytes.size() - 2, qsizetype(128))));
    const qsizetype firstEnd = start.indexOf(crlf);
    const QString prefix = magic + QLatin1Char(' ');
    // A start that agrees with the expected words as far as it goes counts as cut off; one that
    // differs is some other file. "Quillory rec" gives the first reason, "Hello" the second.
    if (firstEnd < 0 || !start.startsWith(prefix)) {
        *reason = start.startsWith(prefix.first(qMin(prefix.size(), start.size())))
                ? QStringLiteral("it is not a complete recovery copy")
                : QStringLiteral("it is not a recovery copy");
        return false;
    }
    const QString versionText = start.mid(prefix.size(), firstEnd - prefix.size());
    bool isNumber = false;
    int version = versionText.toInt(&isNumber);
    if (!isNumber || (version != wholeTextsVersion && version != formatVersion))
        version = 0;
    if (version == 0) {
        *reason = QStringLiteral("it was written by another version of the program (%1)")
                          .arg(versionText);
        return false;
    }
    // Depends on the version just read, because the two digests differ in length.
    const qsizetype tail = endLineBytes(version);
    if (bytes.size() < 2 + tail) {
        *reason = QStringLiteral("it is not a complete recovery copy");
        return false;
    }
    const QByteArrayView body = bytes.first(bytes.size() - tail);
    if (fromUtf16Le(bytes.last(tail)) != endLine(body, version)) {
        *reason = QStringLiteral("it was cut short or changed after it was written");
        return false;
    }
    const QString text = fromUtf16Le(body.sliced(2));
    Reader reader(text);
    QStringView first;
    // Filled apart from *kept and moved there only after the last check, so a refused copy leaves
    // the caller's value as it was.
    Kept read;
    bool good = reader.line(&first) && readHead(reader, &read);
    if (good && version == wholeTextsVersion) {
        // Both whole texts are turned into an edit by keptOf, so callers get the same kind of Kept
        // from either version. The salt and hashes are then made at this moment, not read from the
        // file.
        Record whole;
        good = reader.longText(QStringLiteral("loaded"), &whole.textInFile)
                && reader.longText(QStringLiteral("shown"), &whole.shown) && reader.atEnd();
        if (good) {
            whole.dbFolder = read.dbFolder;
            whole.view = read.view;
            whole.date = read.date;
            whole.changed = read.changed;
            read = keptOf(whole);
        }
    } else if (good) {
        QStringView salt;
        TextEdit &edit = read.edit;
        good = reader.field(QStringLiteral("salt"), &salt) && Reader::hex(salt, &edit.salt)
                && reader.piece(QStringLiteral("before"), &edit.before, &edit.beforeHash)
                && reader.piece(QStringLiteral("removed"), &edit.removed, &edit.removedHash)
                && reader.piece(QStringLiteral("after"), &edit.after, &edit.afterHash)
                && reader.longText(QStringLiteral("inserted"), &edit.inserted) && reader.atEnd();
    }
    if (!good) {
        *reason = QStringLiteral("its fields are not as this program writes them");
        return false;
    }
    *kept = std::move(read);
    return true;
}

bool readCopy(const QString &path, Kept *kept, QString *error, const Passphrase *key,
              bool *locked)
{
    // Cleared before anything can fail, because findLeftBehind decides by it: a locked copy stays
    // in place, while any other failure gets the copy set aside.
    if (locked)
        *locked = false;
    QByteArray bytes;
    if (!fileio::readAll(path, &bytes, error))
        return false;
    QString reason;
    bool read = false;
    // The content decides, not the key: a plain copy is decoded even when a passphrase was given.
    if (!openpgp::looksEncrypted(bytes)) {
        read = decode(bytes, kept, &reason);
    } else if (!key) {
        reason = QStringLiteral("it is encrypted, and no passphrase was given to open it");
        if (locked)
            *locked = true;
    } else {
        QByteArray content;
        const openpgp::Outcome outcome = openpgp::decrypt(*key, bytes, &content, &reason);
        if (outcome == openpgp::Outcome::Done)
            read = decode(content, kept, &reason);
        else if (outcome == openpgp::Outcome::WrongPassphrase && locked)
            *locked = true;
        // Runs whatever the outcome, so the decrypted bytes are overwritten also when decode
        // refused them.
        Passphrase::wipeBytes(&content);
    }
    if (!read) {
        *error = QStringLiteral("Could not read the recovery copy \"%1\": %2.")
                         .arg(nativePath(path), reason);
        return false;
    }
    return true;
}

QString firstWordsOfChange(QStringView before, QStringView after, int maxChars)
{
    qsizetype same = 0;
    const qsizetype shorter = qMin(before.size(), after.size());
    while (same < shorter && before.at(same) == after.at(same))
        ++same;
    // Goes back from the first difference to the start of its line. With "a", "bc" before and "a",
    // "bd" after on two lines, the difference is at the "d" and the words begin at the "b".
    qsizetype start = same;
    while (start > 0 && after.at(start - 1) != QLatin1Char('\n') && after.at(start - 1) != QLatin1Char('\r'))
        --start;
    // Words taken away at the very end leave the last line that is there.
    if (start == after.size()) {
        QStringView rest = after.first(start).trimmed();
        start = rest.lastIndexOf(QLatin1Char('\n')) + 1;
        start = qMax(start, rest.lastIndexOf(QLatin1Char('\r')) + 1);
    }
    // Four times the limit, 240 units for the default 60, because simplified() shrinks white space
    // runs and might otherwise leave too little. The slice can reach into the following lines,
    // whose breaks become single spaces.
    QString words = after.sliced(start, qMin(after.size() - start, qsizetype(maxChars) * 4))
                            .toString()
                            .simplified();
    // One place is kept for the ellipsis: 61 or more characters become at most 59 and the "…".
    // Trimming again avoids a space before it.
    if (words.size() > maxChars) {
        words.truncate(maxChars - 1);
        words = words.trimmed() + QChar(0x2026);
    }
    return words;
}

// Only works out names; neither a folder nor a lock file is made before the first write.
InstanceCopy::InstanceCopy(const QString &recoveryFolder, const QString &dbFolder,
                           const QString &instanceId)
    : recoveryFolder(recoveryFolder), folder(absoluteDbFolder(dbFolder))
{
    const QString base = basePath(recoveryFolder, hashOf(dbFolder), instanceId);
    copy = base + copySuffix;
    lockPath = base + lockSuffix;
}

InstanceCopy::~InstanceCopy()
{
    if (lockHandle >= 0)
        claimOf(lockPath, lockHandle).reset();
}

bool InstanceCopy::write(const Record &record, QString *error, const Passphrase *key)
{
    if (!fileio::makePrivateFolder(recoveryFolder, error))
        return false;
    // Taken once and kept for later writes, and before the copy exists, so that findLeftBehind in
    // another instance finds the lock held. When it fails the handle stays negative and the next
    // write tries again.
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
    QByteArray bytes = encode(record);
    if (key) {
        QByteArray message;
        QString reason;
        const openpgp::Outcome outcome = openpgp::encrypt(*key, {bytes}, &message, &reason);
        // Wiped before the outcome is looked at, so the plain bytes are overwritten on failure
        // too.
        Passphrase::wipeBytes(&bytes);
        if (outcome != openpgp::Outcome::Done) {
            *error = QStringLiteral("Could not keep a recovery copy in \"%1\": %2.")
                             .arg(nativePath(copy), reason);
            return false;
        }
        bytes = std::move(message);
    }
    // The scratch name must stay the one findLeftBehind builds, or a half-written file would not
    // be found there.
    return fileio::replacePrivateFile(copy, copy + scratchSuffix, bytes, error);
}

bool InstanceCopy::remove(QString *error)
{
    return removeCopy(copy, error);
}

QList<LeftCopy> findLeftBehind(const QString &recoveryFolder, const QString &dbFolder,
                               const QDateTime &now, QString *error, const Passphrase *key)
{
    QList<LeftCopy> found;
    const QString hash = hashOf(dbFolder);
    const QString wanted = absoluteDbFolder(dbFolder);
    const QDir dir(recoveryFolder);
    // Gathered from copies and lock files alike, each instance once. A lock file without a copy
    // matters too: its instance may have died during its first write, leaving only a scratch file.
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
        // The claim is made right after the lock was taken, so every continue below drops it with
        // left, which removes the lock file and unlocks. Only copies added to found keep their
        // lock.
        LeftCopy left{base + copySuffix, Kept(), claimOf(base + lockSuffix, handle)};
        // A write the instance did not finish holds its words too.
        fileio::removeLeftoverScratch(recoveryFolder,
                                      {QFileInfo(left.path + scratchSuffix).fileName()});
        // Whatever still bears the scratch name is removed directly. A failure is not reported,
        // since the finished copy can be read all the same.
        if (fileio::exists(left.path + scratchSuffix)) {
            QString ignored;
            fileio::removeFile(left.path + scratchSuffix, &ignored);
        }
        if (!fileio::exists(left.path))
            continue;
        QString readError;
        bool locked = false;
        if (!readCopy(left.path, &left.kept, &readError, key, &locked)) {
            addError(error, readError);
            // Not damaged: its words come back with the passphrase it was
            // written with.
            if (locked) {
                addError(error, QStringLiteral("It is left where it is."));
                continue;
            }
            QString target;
            QString asideError;
            // Done while left still holds the claim, so no other instance can take the same copy
            // during the move.
            if (setAside(recoveryFolder, left.path, now, &target, &asideError))
                addError(error, QStringLiteral("It was set aside as \"%1\" and is kept there until "
                                               "%2, then removed.")
                                        .arg(nativePath(target),
                                             now.addDays(setAsideDays).date().toString(Qt::ISODate)));
            else
                addError(error, asideError);
            continue;
        }
        // Skips a copy whose folder merely shares the hash in its name; it stays on disk and its
        // lock is given back.
        if (left.kept.dbFolder == wanted)
            found << std::move(left);
    }
    // The set gives the instances in no fixed order, so the order is made here, from the time of
    // the last change stored in each copy.
    std::sort(found.begin(), found.end(), [](const LeftCopy &a, const LeftCopy &b) {
        return a.kept.changed > b.kept.changed;
    });
    return found;
}

QString setAsideFolder(const QString &recoveryFolder)
{
    return recoveryFolder + QStringLiteral("/damaged");
}

bool setAside(const QString &recoveryFolder, const QString &path, const QDateTime &now,
              QString *target, QString *error, int keep)
{
    const QString aside = setAsideFolder(recoveryFolder);
    if (!fileio::makePrivateFolder(aside, error))
        return false;
    // "<folder hash>-<instance>" becomes "<folder hash>-<time>-<instance>", so
    // that the names of one DB folder's copies sort by the time they were set aside.
    const QString base = QFileInfo(path).completeBaseName();
    // Only the first dash separates, since the instance's own name holds one as well.
    // "<hash>-4711-1f3c" becomes "<hash>-<time>-4711-1f3c", and the time is always the second
    // part, where removeExpiredCopies looks for it.
    const qsizetype dash = base.indexOf(QLatin1Char('-'));
    const QString hash = dash < 0 ? base : base.left(dash);
    const QString instance = dash < 0 ? QString() : base.mid(dash + 1);
    *target = aside + QLatin1Char('/') + hash + QLatin1Char('-') + now.toString(timeFormat)
            + QLatin1Char('-') + instance + copySuffix;
    if (!fileio::renameFile(path, *target, error))
        return false;
    // Reversed name order puts the latest time first, because the names share the hash and the
    // time has a fixed width.
    QStringList kept = QDir(aside).entryList({hash + QStringLiteral("-*") + copySuffix},
                                             QDir::Files | QDir::Hidden, QDir::Name | QDir::Reversed);
    bool pruned = true;
    // With keep 10 and 12 copies, those at 10 and 11 go; the first one stays even when keep is 0
    // or less. removeFile stands before "&& pruned" so that one failure does not stop the
    // remaining removals. A failed removal makes the result false although the move itself worked.
    for (qsizetype i = qMax(keep, 1); i < kept.size(); ++i)
        pruned = fileio::removeFile(aside + QLatin1Char('/') + kept.at(i), error) && pruned;
    return pruned;
}

bool removeExpiredCopies(const QString &recoveryFolder, const QDateTime &now, QString *error)
{
    const QDateTime cutoff = now.addDays(-setAsideDays);
    const QString cutoffName = cutoff.toString(timeFormat);
    const QString earlierDiscards = recoveryFolder + QStringLiteral("/discarded");
    bool removedAll = true;
    for (const QString &folder : {setAsideFolder(recoveryFolder), earlierDiscards}) {
        if (!fileio::isDirectory(folder))
            continue;
        const QStringList names =
                QDir(folder).entryList({QStringLiteral("*") + copySuffix}, QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            // The time set aside is the name's second part, written as now was.
            const QString when = name.section(QLatin1Char('-'), 1, 1);
            // A time is exactly 17 digits here. A process id in that place is shorter, and the
            // file's modification time is used instead.
            bool isTime = when.size() == timeFormat.size();
            for (QChar c : when)
                isTime = isTime && c.isDigit();
            // Both strings have the same width and run from year to millisecond, so comparing them
            // as text compares the times.
            bool expired = isTime ? when < cutoffName : QFileInfo(path).lastModified() < cutoff;
            // Read without a key, so only a plain copy that decodes goes at once; an encrypted one
            // waits for its age like a damaged one.
            if (!expired && folder == earlierDiscards) {
                Kept ignored;
                QString unreadable;
                expired = readCopy(path, &ignored, &unreadable);
            }
            QString removeError;
            // A file that cannot be removed is reported and the loop goes on; only the result
            // tells that something stayed.
            if (expired && !fileio::removeFile(path, &removeError)) {
                addError(error, removeError);
                removedAll = false;
            }
        }
    }
    return removedAll;
}

QStringList copiesToConvert(const QString &recoveryFolder, const QString &dbFolder,
                            QStringList *inUse)
{
    QStringList copies;
    const QString pattern = hashOf(dbFolder) + QStringLiteral("-*") + copySuffix;
    const QDir dir(recoveryFolder);
    for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString path = dir.filePath(name);
        const QString lockPath = path.chopped(copySuffix.size()) + lockSuffix;
        bool heldElsewhere = false;
        QString ignored;
        const int handle = fileio::lockFile(lockPath, &heldElsewhere, &ignored);
        // The lock is taken only to learn whether the instance still runs, and is given back at
        // once together with its file. When locking fails for another reason than a holder, the
        // copy is still listed.
        if (handle >= 0) {
            claimOf(lockPath, handle).reset();
        } else if (heldElsewhere) {
            // "<folder hash>-<process id>-<random part>"
            const QString process =
                    QFileInfo(name).completeBaseName().section(QLatin1Char('-'), 1, 1);
            inUse->append(QStringLiteral("\"%1\" (Quillory process %2)")
                                  .arg(nativePath(path), process));
            continue;
        }
        copies << path;
    }
    // Names in these folders begin with the same hash, so the same pattern fits. No lock is asked
    // for here, and a folder that does not exist simply adds nothing.
    for (const QString &folder : {setAsideFolder(recoveryFolder),
                                  recoveryFolder + QStringLiteral("/discarded")}) {
        const QDir aside(folder);
        const QStringList names =
                aside.entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString &name : names)
            copies << aside.filePath(name);
    }
    return copies;
}

bool removeCopy(const QString &path, QString *error)
{
    // A missing file counts as removed and leaves error untouched, so removing twice does no harm.
    return !fileio::exists(path) || fileio::removeFile(path, error);
}

} // namespace recovery
