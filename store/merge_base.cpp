// SPDX-License-Identifier: GPL-3.0-or-later
#include "merge_base.h"

#include "diary_store.h"
#include "file_io.h"
#include "own_folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

// The base keeps the year file's full name, so a file "db2024.txt" has its base at "<data
// folder>/bases/<16 hex digits>/db2024.txt" and its note at the same path with ".seen" added.
QString basePathOf(const QString &path)
{
    const QFileInfo file(path);
    return mergeBaseFolder(file.path()) + QLatin1Char('/') + file.fileName();
}

QString seenPathOf(const QString &path)
{
    return basePathOf(path) + QStringLiteral(".seen");
}

// Writes the five numbers in the order identityFrom reads them back. The "-" of an invalid
// identity splits into one part there, not five, and so comes back invalid.
QByteArray identityLine(const fileio::FileIdentity &identity)
{
    if (!identity.valid)
        return QByteArrayLiteral("-\n");
    return QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.inode) + ' '
            + QByteArray::number(identity.size) + ' ' + QByteArray::number(identity.modifiedNs)
            + ' ' + QByteArray::number(identity.changedNs) + '\n';
}

fileio::FileIdentity identityFrom(QByteArrayView line)
{
    fileio::FileIdentity identity;
    const QList<QByteArray> parts = line.toByteArray().trimmed().split(' ');
    if (parts.size() != 5)
        return identity;
    bool ok[5];
    identity.device = parts.at(0).toULongLong(&ok[0]);
    identity.inode = parts.at(1).toULongLong(&ok[1]);
    identity.size = parts.at(2).toLongLong(&ok[2]);
    identity.modifiedNs = parts.at(3).toLongLong(&ok[3]);
    identity.changedNs = parts.at(4).toLongLong(&ok[4]);
    // One number that cannot be read spoils the whole identity. An invalid identity equals
    // nothing, so the file is then taken as not seen before.
    identity.valid = std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; });
    return identity;
}

struct Seen
{
    fileio::FileIdentity base;    // the year file when the base was taken
    fileio::FileIdentity written; // the year file as this computer last wrote it
};

Seen readSeen(const QString &path)
{
    Seen seen;
    QByteArray bytes;
    QString ignored;
    if (!fileio::exists(seenPathOf(path)) || !fileio::readAll(seenPathOf(path), &bytes, &ignored))
        return seen;
    const QList<QByteArray> lines = bytes.split('\n');
    // A whole note splits into three parts, the last one empty after the final newline. A note cut
    // off after its first line still gives the base, with written left invalid.
    if (lines.size() >= 2) {
        seen.base = identityFrom(lines.at(0));
        seen.written = identityFrom(lines.at(1));
    }
    return seen;
}

// Replaces both lines at once, so a caller that changes one identity must first get the other from
// readSeen.
bool writeSeen(const QString &path, const Seen &seen, QString *error)
{
    const QString folder = mergeBaseFolder(QFileInfo(path).path());
    const QString seenPath = seenPathOf(path);
    return fileio::makePath(folder, error)
            && fileio::replaceFile(seenPath, seenPath + QStringLiteral(".new"), QByteArrayView(),
                                   identityLine(seen.base) + identityLine(seen.written), error);
}

// A sync tool's copy of the file, or this program's: its name begins with
// the year file's ("db2024", "jumble") and says "conflict".
bool conflictCopyBeside(const QString &path)
{
    const QFileInfo file(path);
    // "db2024.txt.gpg" gives the stem "db2024". The pattern leaves out the first letter of
    // "conflict", so that it fits "Conflict" too.
    const QString stem = file.fileName().section(QLatin1Char('.'), 0, 0);
    return !QDir(file.path())
                    .entryList({stem + QStringLiteral("*onflict*")}, QDir::Files | QDir::Hidden)
                    .isEmpty();
}

} // namespace

QString mergeBaseFolder(const QString &dbFolder)
{
    const QFileInfo folder(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder);
    // Links to one folder resolve to the same path and so share their bases. The canonical path is
    // empty for a folder that does not exist; its absolute path is hashed then.
    const QString real = folder.canonicalFilePath();
    const QByteArray name = (real.isEmpty() ? folder.absoluteFilePath() : real).toUtf8();
    return ownfolders::dataFolder() + QStringLiteral("/bases/")
            + QString::fromLatin1(
                    QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().left(16));
}

bool readMergeBase(const QString &path, const Passphrase *key, QString *text)
{
    const QString base = basePathOf(path);
    QString ignored;
    return fileio::exists(base) && readDiaryFile(nullptr, base, text, &ignored, key);
}

bool noteFileRead(const QString &path, const QString &text, const Passphrase *key, QString *error)
{
    const fileio::FileIdentity now = fileio::identify(path);
    if (!now.valid)
        return true;
    Seen seen = readSeen(path);
    if (now == seen.base || now == seen.written || conflictCopyBeside(path))
        return true;
    const QString base = basePathOf(path);
    if (!fileio::makePath(mergeBaseFolder(QFileInfo(path).path()), error)
        || !writeDiaryFile(nullptr, base, text, base + QStringLiteral(".new"), error, key))
        return false;
    // The note is changed only after the base is in place. If writing the base fails, the old note
    // still does not match the file, and the next read tries again; noted first, the file would
    // pass as known with an outdated base or none.
    seen.base = now;
    return writeSeen(path, seen, error);
}

bool noteFileWritten(const QString &path, QString *error)
{
    // Read first to carry the base's identity over; a fresh Seen would wipe it and make the next
    // read of an unchanged base version look new.
    Seen seen = readSeen(path);
    seen.written = fileio::identify(path);
    return writeSeen(path, seen, error);
}

bool forgetMergeBases(const QString &dbFolder, QString *error)
{
    const QString folder = mergeBaseFolder(dbFolder);
    if (!fileio::isDirectory(folder))
        return true;
    // The ".seen" notes go along with the bases: one left behind would match its file and keep
    // noteFileRead from taking a new base. A failure stops here, and a further call goes on with
    // the files that remain.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (!fileio::removeFile(folder + QLatin1Char('/') + name, error))
            return false;
    }
    return true;
}
