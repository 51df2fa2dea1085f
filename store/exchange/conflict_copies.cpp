// SPDX-License-Identifier: GPL-3.0-or-later
#include "conflict_copies.h"

#include "diary_encryption.h"
#include "diary_store.h"
#include "file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

int yearOfConflictCopy(QStringView fileName)
{
    // Every name below says "conflict": the year files themselves, looked at
    // at every start, are turned away without the patterns being built.
    if (!fileName.contains(QLatin1String("onflict")))
        return 0;
    // A name is written into the year file on the merge's separator line: one
    // that holds a line end (legal in a file name) could open a day there.
    // No sync tool makes such a name, so it is no copy of theirs.
    const auto breaksALine = [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                || c.category() == QChar::Separator_Paragraph;
    };
    if (std::any_of(fileName.begin(), fileName.end(), breaksALine))
        return 0;
    // A copy of a copy carries the marks of each tool that made one
    // ("db2024.txt.sync-conflict-20241102-101010-DEF.conflict-20241101101010"
    // is Syncthing's copy of this program's): they are taken off, one after
    // the other, until the year file's own name is left.
    static const QRegularExpression copyMark(QStringLiteral(
            R"(\.sync-conflict-\d{8}-\d{6}-[0-9A-Za-z]+| \([^()]*[Cc]onflicted copy[^()]*\)|\.conflict-\d{14}(?:-\d+)?$)"));
    QString name = fileName.toString();
    bool marked = false;
    for (QRegularExpressionMatch match = copyMark.match(name); match.hasMatch();
         match = copyMark.match(name)) {
        name.remove(match.capturedStart(), match.capturedLength());
        marked = true;
    }
    // The year as year files spell it: without it, "db02024" or "db20245"
    // would be taken for copies of a file that cannot exist.
    static const QRegularExpression yearFileName(QStringLiteral(R"(^db([1-9]\d{0,3})\.txt$)"));
    const QRegularExpressionMatch year = yearFileName.match(name);
    if (marked && year.hasMatch())
        return year.captured(1).toInt();
    return 0;
}

namespace {

// An encrypted diary's copies are encrypted too, named as its conversion
// names them (plainNameOf): a copy of an encrypted file is taken for the
// copy of the plain file it holds.
int yearOfCopyIn(const DiaryFolder &folder, const QString &name)
{
    if (!folder.isEncrypted())
        return yearOfConflictCopy(name);
    const QString plain = plainNameOf(name);
    return plain == name ? 0 : yearOfConflictCopy(plain);
}

} // namespace

std::vector<ConflictCopy> conflictCopiesIn(const DiaryFolder &folder)
{
    std::vector<ConflictCopy> copies;
    const QDir dir(folder.path().isEmpty() ? QStringLiteral(".") : folder.path());
    const QList<int> years = folder.yearsInFolder();
    for (const QString &name : dir.entryList({QStringLiteral("db*")}, QDir::Files, QDir::Name)) {
        const int year = yearOfCopyIn(folder, name);
        if (year > 0 && years.contains(year))
            copies.push_back({dir.filePath(name), year});
    }
    return copies;
}

bool isConflictCopyIn(const DiaryFolder &folder, const QString &path)
{
    const QFileInfo copy(path);
    const QString dir = QFileInfo(folder.path().isEmpty() ? QStringLiteral(".") : folder.path())
                                .canonicalFilePath();
    return !dir.isEmpty() && QFileInfo(copy.absolutePath()).canonicalFilePath() == dir
            && folder.yearsInFolder().contains(yearOfCopyIn(folder, copy.fileName()));
}

bool moveConflictCopyAside(const DiaryFolder &folder, const QString &path, QString *movedTo,
                           QString *error)
{
    const QString dbFolder = folder.path().isEmpty() ? QStringLiteral(".") : folder.path();
    // The lock comes before the first change on disk; without it nothing is made, copied or
    // removed.
    fileio::FolderLock lock;
    if (!lock.lock(dbFolder, error))
        return false;
    const QString backups = backupFolderIn(folder.path());
    if (!fileio::makePath(backups, error))
        return false;
    const QFileInfo copy(path);
    const QString stem = backups + QLatin1Char('/') + copy.completeBaseName();
    const QString suffix = copy.suffix().isEmpty() ? QString() : QLatin1Char('.') + copy.suffix();
    // Gives the name to try on attempt n. The number goes before the last suffix: for
    // "db2024.txt.conflict-20241101101010" the second try is
    // "db2024.txt-2.conflict-20241101101010".
    const auto nameFor = [&](int n) {
        return n == 1 ? backups + QLatin1Char('/') + copy.fileName()
                      : stem + QLatin1Char('-') + QString::number(n) + suffix;
    };
    // Takes only the name of the diary's scratch file and places it in the backup folder, where a
    // leftover of that name is cleared before the copy starts.
    const QString scratch = backups + QLatin1Char('/')
            + QFileInfo(fileNameOf(folder.path(), FileKind::Scratch, 0, {})).fileName();
    fileio::removeLeftoverScratch(backups, {QFileInfo(scratch).fileName()});
    QString made;
    // The order matters: the original is removed only once the copy has succeeded. When the
    // removal fails, both files remain, the result is false and movedTo is not set.
    if (!fileio::copyToNewFile(path, nameFor, scratch, &made, error)
        || !fileio::removeFile(path, error))
        return false;
    if (movedTo)
        *movedTo = made;
    return true;
}
