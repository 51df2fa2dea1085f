// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_store.h"

#include "day_merge.h"
#include "day_text.h"
#include "diary_state.h"
#include "diary_text.h"
#include "file_io.h"
#include "markers.h"
#include "merge_base.h"
#include "openpgp_codec.h"
#include "year_text_cache.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString separatorFor(const QString &dbFolder)
{
    return dbFolder.isEmpty() ? QString() : QStringLiteral("/");
}

// The names of the scratch files a save writes through; each save adds an
// ending of its own.
const QString scratchName = QStringLiteral("tmp1.db");
const QString stagingName = QStringLiteral("tmp2.db");
const QString dateFixName = QStringLiteral("dateFixTmp.db");

// Scratch files live beside the file they replace, so the final rename
// never crosses file systems.
QString scratchBeside(const QString &path, const QString &name)
{
    const QString folder = QFileInfo(path).path();
    return folder == QLatin1String(".") && !path.startsWith(QLatin1String("./"))
            ? name
            : folder + QLatin1Char('/') + name;
}

// The file's bytes, one piece after the other, as they are or encrypted: the
// scratch file only ever holds what the file will hold. The message goes to
// the scratch file as it is made, not first into memory of its own as big
// as the file.
// A file larger than the diary reads is never written: it could not be
// opened again. An encrypted file is larger than its text, and is measured
// as it is made.
bool writePieces(const QString &path, const QString &scratchPath,
                 std::initializer_list<QByteArrayView> pieces, QString *error,
                 fileio::FileIdentity *written, const Passphrase *key)
{
    qint64 size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    if (size > fileio::largestDiaryFile()) {
        if (error)
            *error = tooLargeForDiaryFile(path, size);
        return false;
    }
    if (!key)
        return fileio::replaceFile(path, scratchPath, pieces, error, written);
    bool tooLarge = false;
    const auto encrypt = [key, pieces, &tooLarge](const fileio::ChunkWriter &write,
                                                  QString *reason) {
        qint64 made = 0;
        const fileio::ChunkWriter measured = [&](QByteArrayView chunk) {
            made += chunk.size();
            tooLarge = tooLarge || made > fileio::largestDiaryFile();
            return !tooLarge && write(chunk);
        };
        return openpgp::encrypt(*key, pieces, measured, reason) == openpgp::Outcome::Done;
    };
    if (fileio::replaceFileAsMade(path, scratchPath, encrypt, error, written))
        return true;
    if (tooLarge && error)
        *error = tooLargeForDiaryFile(path, -1);
    return false;
}

} // namespace

QString tooLargeForDiaryFile(const QString &path, qint64 bytes)
{
    // In whole megabytes, or kilobytes for a size under one.
    const auto shownSize = [](qint64 count) {
        const qint64 mebibyte = qint64(1) << 20;
        return count >= mebibyte
                ? QStringLiteral("%1 MB").arg((count + mebibyte - 1) / mebibyte)
                : QStringLiteral("%1 KB").arg((count + 1023) / 1024);
    };
    const QString size = bytes < 0 ? QString()
                                   : QStringLiteral(" (%1; at most %2)")
                                             .arg(shownSize(bytes),
                                                  shownSize(fileio::largestDiaryFile()));
    return QStringLiteral("Could not write \"%1\": it would be larger than a diary file can "
                          "be%2, and could not be opened again. The file is left as it is.")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), size);
}

QString getFolderSeparator(const QString &dbFolder)
{
    return separatorFor(dbFolder);
}

QString fileNameOf(const QString &dbFolder, FileKind kind, int year, const QDateTime &now,
                   bool encrypted)
{
    const QString prefix = dbFolder + separatorFor(dbFolder);
    const QString yearText = QString::number(year);
    const QLatin1String ending = encrypted ? encryptedEnding : QLatin1String();
    switch (kind) {
    case FileKind::Year:
        return prefix + QStringLiteral("db") + yearText + QStringLiteral(".txt") + ending;
    case FileKind::Backup:
        return prefix + backupDir + QStringLiteral("db") + yearText + QLatin1Char('_')
                + now.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".bak") + ending;
    case FileKind::Scratch:
        return prefix + scratchName;
    case FileKind::Scratch2:
        return prefix + stagingName;
    case FileKind::DateFix:
        return prefix + dateFixName;
    case FileKind::Jumble:
        return prefix + QStringLiteral("jumble.txt") + ending;
    }
    return QString();
}

ViewFile viewFileOf(const QString &dbFolder, ViewKind view, QDate date, bool encrypted)
{
    if (view == ViewKind::Jumble)
        return {fileNameOf(dbFolder, FileKind::Jumble, -1, {}, encrypted), -1};
    return {fileNameOf(dbFolder, FileKind::Year, date.year(), {}, encrypted), date.year()};
}

int yearOfFileName(QStringView name, bool encrypted)
{
    if (encrypted) {
        if (!name.endsWith(encryptedEnding))
            return 0;
        name.chop(encryptedEnding.size());
    }
    if (!name.startsWith(QLatin1String("db")) || !name.endsWith(QLatin1String(".txt")))
        return 0;
    const QStringView digits = name.sliced(2, name.size() - 6);
    if (digits.isEmpty() || digits.size() > 4 || digits.front() == u'0')
        return 0;
    int year = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        year = year * 10 + (c.unicode() - u'0');
    }
    return year;
}

QList<int> yearsInFolder(const QString &dbFolder, bool encrypted)
{
    const QDir dir(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder);
    QList<int> years;
    const QStringList names = dir.entryList(
            {encrypted ? QStringLiteral("db*.txt.gpg") : QStringLiteral("db*.txt")}, QDir::Files);
    for (const QString &name : names) {
        if (const int year = yearOfFileName(name, encrypted))
            years << year;
    }
    std::sort(years.begin(), years.end());
    return years;
}

bool isFileOfDiary(const QString &dbFolder, const QString &path)
{
    // Also what only some file systems would take for a diary's file: names
    // in other case, and years outside the rule.
    static const QRegularExpression diaryName(
            QStringLiteral("^((db\\d+\\.txt|jumble\\.txt)(\\.gpg)?(\\.conflict-.*)?"
                           "|(day-templates|personal-words)\\.txt\\.gpg"
                           "|(tmp[12]|dateFixTmp)\\.db(\\..*)?)$"),
            QRegularExpression::CaseInsensitiveOption);
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString diary = QFileInfo(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder)
                                  .canonicalFilePath();
    if (folder == QFileInfo(backupFolderIn(dbFolder)).canonicalFilePath())
        return true;
    return folder == diary && diaryName.match(file.fileName()).hasMatch();
}

QString getFilename(const QString &dbFolder, int year, const QString &fnType, const QDateTime &now)
{
    static const struct
    {
        QLatin1String name;
        FileKind kind;
    } kinds[] = {
        {QLatin1String("standard"), FileKind::Year},  {QLatin1String("backup"), FileKind::Backup},
        {QLatin1String("tmp1"), FileKind::Scratch},   {QLatin1String("tmp2"), FileKind::Scratch2},
        {QLatin1String("datefix"), FileKind::DateFix}, {QLatin1String("jumble"), FileKind::Jumble},
    };
    for (const auto &entry : kinds) {
        if (fnType == entry.name)
            return fileNameOf(dbFolder, entry.kind, year, now);
    }
    return dbFolder + separatorFor(dbFolder) + QStringLiteral("db") + QString::number(year);
}

namespace {

QString folderOf(const QString &path)
{
    return QFileInfo(path).path();
}

// Takes the folder's write lock and clears what a writer that died there
// left behind.
bool lockFolder(fileio::FolderLock *lock, const QString &folder, QString *error)
{
    if (!lock->lock(folder, error))
        return false;
    fileio::removeLeftoverScratch(folder, {scratchName, stagingName, dateFixName});
    return true;
}

// Creation itself, for callers that hold the folder's lock already.
bool createIfMissing(YearTextCache *texts, const QString &filename, int dbYear, QString *error,
                     const Passphrase *key)
{
    if (fileio::exists(filename))
        return true;
    const QString scratch = scratchBeside(filename, scratchName);
    if (dbYear > 0)
        return writeDiaryFile(texts, filename, newYearFileText(dbYear), scratch, error, key);
    return writePieces(filename, scratch, {}, error, nullptr, key);
}

bool checkFile(YearTextCache *texts, const QString &filename, int dbYear, QString *error,
               const Passphrase *key)
{
    if (fileio::exists(filename))
        return true;
    if (!fileio::makePath(folderOf(filename), error))
        return false;
    fileio::FolderLock lock;
    return lockFolder(&lock, folderOf(filename), error)
            && createIfMissing(texts, filename, dbYear, error, key);
}

} // namespace

bool checkDatabaseFile(const QString &filename, int dbYear, QString *error, const Passphrase *key)
{
    return checkFile(nullptr, filename, dbYear, error, key);
}

bool ensureYearFile(const QString &dbFolder, int year, QString *error, const Passphrase *key)
{
    return checkDatabaseFile(fileNameOf(dbFolder, FileKind::Year, year, {}, key), year, error,
                             key);
}

bool ensureJumbleFile(const QString &dbFolder, QString *error, const Passphrase *key)
{
    return checkDatabaseFile(fileNameOf(dbFolder, FileKind::Jumble, -1, {}, key), -1, error, key);
}

bool createBackup(const QString &dbFolder, const QDateTime &now, QString *error, QString *made,
                  bool encrypted)
{
    if (!fileio::makePath(dbFolder + separatorFor(dbFolder) + backupDir, error))
        return false;
    const int year = now.date().year();
    const QString source = fileNameOf(dbFolder, FileKind::Year, year, now, encrypted);
    fileio::FolderLock lock;
    if (!lockFolder(&lock, folderOf(source), error))
        return false;
    if (!fileio::exists(source))
        return true;
    // The scratch copy is made inside the backup folder, which may be on
    // another drive than the diary.
    const QString stamped = fileNameOf(dbFolder, FileKind::Backup, year, now, encrypted);
    const QString ending = encrypted ? QStringLiteral(".bak") + encryptedEnding
                                     : QStringLiteral(".bak");
    const QString stem = stamped.chopped(ending.size());
    fileio::removeLeftoverScratch(folderOf(stamped), {scratchName});
    const auto nameFor = [&](int n) {
        return n == 1 ? stamped : stem + QLatin1Char('-') + QString::number(n) + ending;
    };
    return fileio::copyToNewFile(source, nameFor, scratchBeside(stamped, scratchName),
                                 made, error);
}

QString backupFolderIn(const QString &dbFolder)
{
    return dbFolder + separatorFor(dbFolder) + backupDir;
}

bool pruneBackups(const QString &backupFolder, int keep, const QString &justMade, QString *error)
{
    if (keep <= 0)
        return true;
    // "db<year>_<yyyyMMddHHmmss>[-<n>].bak[.gpg]", as createBackup names them.
    static const QRegularExpression backupName(
            QStringLiteral(R"(^db(-?\d+)_(\d{14})(?:-(\d+))?\.bak(?:\.gpg)?$)"));
    struct Backup
    {
        QString name;
        QString stamp;
        int count;
    };
    QHash<QString, QList<Backup>> byYear;
    const QStringList names = QDir(backupFolder).entryList(
            {QStringLiteral("db*.bak"), QStringLiteral("db*.bak.gpg")}, QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = backupName.match(name);
        if (m.hasMatch())
            byYear[m.captured(1)].append({name, m.captured(2), m.captured(3).isEmpty() ? 1 : m.captured(3).toInt()});
    }
    const QString keptName = QFileInfo(justMade).fileName();
    bool removedAll = true;
    for (QList<Backup> &backups : byYear) {
        std::sort(backups.begin(), backups.end(), [&](const Backup &a, const Backup &b) {
            if ((a.name == keptName) != (b.name == keptName))
                return a.name == keptName;
            return a.stamp != b.stamp ? a.stamp > b.stamp : a.count > b.count;
        });
        for (qsizetype i = keep; i < backups.size(); ++i) {
            QString failure;
            if (!fileio::removeFile(backupFolder + QLatin1Char('/') + backups.at(i).name, &failure)) {
                removedAll = false;
                if (error)
                    *error = failure;
            }
        }
    }
    return removedAll;
}

bool readDiaryBytes(const QString &path, const std::function<char *(qint64 bytes)> &grow,
                    qint64 *size, QString *error, fileio::FileIdentity *identity,
                    const Passphrase *key)
{
    if (!key)
        return fileio::readAll(path, grow, size, error, identity);
    QByteArray message;
    if (!fileio::readAll(path, &message, error, identity))
        return false;
    QString reason;
    if (openpgp::decrypt(*key, message, grow, size, &reason) != openpgp::Outcome::Done) {
        *error = QStringLiteral("Could not read \"%1\": %2. The file is left as it is.")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                              reason);
        return false;
    }
    return true;
}

bool readDiaryFile(YearTextCache *texts, const QString &path, QString *text, QString *error,
                   const Passphrase *key)
{
    if (std::optional<QString> kept = texts ? texts->textOf(path) : std::nullopt) {
        *text = std::move(*kept);
        return true;
    }
    // The bytes go straight into a QString's memory: a year file in the
    // program's own encoding then needs no second copy.
    QString raw;
    qint64 byteCount = 0;
    const auto grow = [&raw](qint64 bytes) {
        raw.resize(qsizetype((bytes + 1) / 2));
        return reinterpret_cast<char *>(raw.data());
    };
    fileio::FileIdentity identity;
    if (!readDiaryBytes(path, grow, &byteCount, error, &identity, key))
        return false;
    QString reason;
    if (!decodeDiaryFile(std::move(raw), qsizetype(byteCount), text, &reason)) {
        *error = QStringLiteral("Could not read \"%1\": %2. The file is left as it is.")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                              reason);
        return false;
    }
    if (texts)
        texts->remember(path, identity, *text);
    return true;
}

namespace {

// A QString holds UTF-16 in the machine's byte order, which is what the file
// holds after its byte-order mark: its memory is written as it is (the same
// bytes as encodeDiaryFile, without a copy of a big file).
const char16_t byteOrderMark = 0xFEFF;

QByteArrayView bytesOf(QStringView text)
{
    return QByteArrayView(reinterpret_cast<const char *>(text.utf16()),
                          text.size() * qsizetype(sizeof(char16_t)));
}

QByteArrayView byteOrderMarkBytes()
{
    return QByteArrayView(reinterpret_cast<const char *>(&byteOrderMark), sizeof byteOrderMark);
}

// Writes the file as it is after the edit, from the memory of file and the
// edit's new text, then makes the same change to file itself. The copy the
// cache holds is let go of first, so the change is made in place: no second
// copy of a big file is built, nor its fresh memory written from.
bool writeDiaryEdit(YearTextCache *texts, const QString &path, QString *file,
                    const DayEdit &edit, const QString &scratchPath, QString *error,
                    const Passphrase *key)
{
    const QStringView text(*file);
    fileio::FileIdentity written;
    if (!writePieces(path, scratchPath,
                     {byteOrderMarkBytes(), bytesOf(text.left(edit.start)), bytesOf(edit.inserted),
                      bytesOf(text.mid(edit.start + edit.removed))},
                     error, &written, key))
        return false;
    if (texts)
        texts->forget(path);
    file->replace(edit.start, edit.removed, edit.inserted);
    if (texts)
        texts->remember(path, written, *file);
    return true;
}

} // namespace

bool writeDiaryFile(YearTextCache *texts, const QString &path, const QString &text,
                    const QString &scratchPath, QString *error, const Passphrase *key)
{
    fileio::FileIdentity written;
    const bool saved = writePieces(path, scratchPath, {byteOrderMarkBytes(), bytesOf(text)},
                                   error, &written, key);
    if (saved && texts)
        texts->remember(path, written, text);
    return saved;
}

bool loadDay(YearTextCache *texts, const QString &dbFolder, QDate date, QString *text,
             QString *error, QString *textInFile, const Passphrase *key)
{
    const QString path = fileNameOf(dbFolder, FileKind::Year, date.year(), {}, key);
    QString file;
    if (!checkFile(texts, path, date.year(), error, key)
        || !readDiaryFile(texts, path, &file, error, key))
        return false;
    DayText day = findDayText(file, dateMarker(date));
    if (!day.found) {
        // The fix reads the file again under the lock: another writer may
        // have changed it since.
        fileio::FolderLock lock;
        if (!lockFolder(&lock, folderOf(path), error)
            || !createIfMissing(texts, path, date.year(), error, key)
            || !readDiaryFile(texts, path, &file, error, key))
            return false;
        day = findDayText(file, dateMarker(date));
        if (!day.found) {
            const QString fixed = insertMarkerInOrder(file, date);
            if (!writeDiaryFile(texts, path, fixed,
                                fileNameOf(dbFolder, FileKind::DateFix, 0, {}), error, key))
                return false;
            // The inserted day holds one empty line.
            day.text = lineEnding;
        }
    }
    noteFileRead(path, file, key);
    if (textInFile)
        *textInFile = day.text;
    *text = std::move(day.text);
    return true;
}

namespace {

// Copies the file byte for byte, as safely as any save, before it is
// replaced, under "<file name>.conflict-<time>", then "-2", "-3", ...
bool keepConflictCopy(const QString &path, SaveGuard *guard, QString *error)
{
    const QString base = path + QStringLiteral(".conflict-")
            + (guard->now.isValid() ? guard->now : QDateTime::currentDateTime())
                      .toString(QStringLiteral("yyyyMMddHHmmss"));
    const auto nameFor = [&](int n) {
        return n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
    };
    return fileio::copyToNewFile(path, nameFor, scratchBeside(path, scratchName),
                                 &guard->conflictCopy, error);
}

} // namespace

namespace {

// The day's text as a save of flag and content stores it.
QString storedDayText(QDate date, const QString &flag, const QString &content)
{
    const QString marker = dateMarker(date);
    const QString alone = marker + lineEnding + lineEnding;
    return findDayText(replaceDayText(alone, date, flag, content), marker).text;
}

void clearMergeOf(SaveGuard *guard)
{
    guard->conflictCopy.clear();
    guard->mergedDays.clear();
    guard->merged = false;
    guard->bothChanged = false;
}

// The year file's days as ours (the save's text), theirs (the file now) and
// the base (the text the view was loaded from) hold them, merged. Gives
// ours with the merged days put in, or nothing when the merge fails.
std::optional<QString> mergedYearText(const QString &base, const QString &ours,
                                      const QString &theirs, SaveGuard *guard, bool hasBase)
{
    const std::map<QDate, DaySpan> baseSpans = firstDaySpans(base);
    const std::map<QDate, DaySpan> oursSpans = firstDaySpans(ours);
    std::vector<DayReplacement> replacements;
    for (const auto &[date, span] : firstDaySpans(theirs)) {
        DayVersion oursDay;
        if (const auto found = oursSpans.find(date); found != oursSpans.end())
            oursDay = {found->second.text(ours).toString(), found->second.flagged};
        std::optional<DayVersion> baseDay;
        if (!hasBase)
            baseDay = std::nullopt;
        else if (const auto found = baseSpans.find(date); found != baseSpans.end())
            baseDay = DayVersion{found->second.text(base).toString(), found->second.flagged};
        else
            baseDay = DayVersion{};
        const MergedDay merged =
                mergeDayVersions(baseDay, oursDay, {span.text(theirs).toString(), span.flagged});
        if (merged.failed)
            return std::nullopt;
        if (!merged.changed)
            continue;
        guard->mergedDays << date;
        guard->bothChanged = guard->bothChanged || merged.bothChanged;
        replacements.push_back({date, merged.day.flagged ? notDoneMarker : QString(),
                                merged.day.text});
    }
    if (replacements.empty())
        return ours;
    return replaceDayTexts(ours, oursSpans, std::move(replacements));
}

} // namespace

bool saveDay(YearTextCache *texts, const QString &dbFolder, QDate date, const QString &flag,
             const QString &content, QString *error, SaveGuard *guard, const Passphrase *key)
{
    const QString path = fileNameOf(dbFolder, FileKind::Year, date.year(), {}, key);
    QString file;
    if (!fileio::makePath(folderOf(path), error))
        return false;
    fileio::FolderLock lock;
    if (!lockFolder(&lock, folderOf(path), error)
        || !createIfMissing(texts, path, date.year(), error, key)
        || !readDiaryFile(texts, path, &file, error, key))
        return false;
    const QString marker = dateMarker(date);
    QString savedFlag = flag;
    QString savedContent = content;
    if (guard) {
        clearMergeOf(guard);
        // Only words would be lost: a day that is blank in the file is no conflict.
        const DayText onDisk = findDayText(file, marker);
        if (!sameWhenStored(onDisk.text, guard->expected) && !trimmedDiary(onDisk.text).isEmpty()) {
            const std::map<QDate, DaySpan> spans = firstDaySpans(file);
            const auto found = spans.find(date);
            const bool theirsFlagged = found != spans.end() && found->second.flagged;
            const DayVersion ours{content, !flag.isEmpty()};
            // A base that is the very text saved is no base (a view restored
            // from a recovery copy says so, as its words must not replace the
            // file's unseen): the file's words are merged in as they stand.
            const bool baseIsOurs = mergeableText(guard->expected) == mergeableText(content);
            MergedDay merged = mergeDayVersions(
                    baseIsOurs ? std::nullopt
                               : std::optional<DayVersion>(DayVersion{
                                       guard->expected,
                                       guard->expectedFlagged.value_or(theirsFlagged)}),
                    ours, {onDisk.text, theirsFlagged});
            if (baseIsOurs) {
                merged.day.flagged = mergedFlag(guard->expectedFlagged.value_or(theirsFlagged),
                                                ours.flagged, theirsFlagged);
                merged.changed = merged.day.flagged != ours.flagged || merged.day.text != ours.text;
            }
            // Each merged line gains a CR when stored, and the day its empty
            // line at the end.
            const qint64 mergedBytes = diaryFileBytes(
                    file.size() - onDisk.text.size() + merged.day.text.size()
                    + merged.day.text.count(QLatin1Char('\n')) + 2 * lineEnding.size());
            if (merged.failed || mergedBytes > fileio::largestDiaryFile()) {
                if (!keepConflictCopy(path, guard, error))
                    return false;
            } else if (merged.changed) {
                savedFlag = merged.day.flagged ? notDoneMarker : QString();
                savedContent = merged.day.text;
                guard->mergedDays << date;
                guard->merged = true;
                guard->bothChanged = merged.bothChanged;
            }
        }
    }
    const QString scratch = fileNameOf(dbFolder, FileKind::Scratch, 0, {});
    // Where the saved day's marker line now begins: the day is looked up
    // again from there, not from the start of a big file.
    qsizetype dayStart = 0;
    if (std::optional<DayEdit> edit = dayEditIn(file, date, savedFlag, savedContent)) {
        if (!writeDiaryEdit(texts, path, &file, *edit, scratch, error, key))
            return false;
        dayStart = edit->start;
    } else {
        file = replaceDayText(file, date, savedFlag, savedContent);
        if (!writeDiaryFile(texts, path, file, scratch, error, key))
            return false;
    }
    noteFileWritten(path);
    if (guard) {
        guard->textInFile = guard->merged
                ? storedDayText(date, flag, content)
                : findDayText(QStringView(file).mid(dayStart), marker).text;
    }
    return true;
}

bool loadWholeFile(YearTextCache *texts, const QString &path, int dbYear, QString *text,
                   QString *error, const Passphrase *key)
{
    if (!checkFile(texts, path, dbYear, error, key) || !readDiaryFile(texts, path, text, error, key))
        return false;
    noteFileRead(path, *text, key);
    return true;
}

bool saveWholeFile(YearTextCache *texts, const QString &path, int dbYear, const QString &content,
                   QString *error, SaveGuard *guard, const Passphrase *key)
{
    if (!fileio::makePath(folderOf(path), error))
        return false;
    fileio::FolderLock lock;
    if (!lockFolder(&lock, folderOf(path), error)
        || !createIfMissing(texts, path, dbYear, error, key))
        return false;
    const QString ours = wholeFileText(content);
    QString saved = ours;
    if (guard) {
        clearMergeOf(guard);
        QString onDisk;
        if (!readDiaryFile(texts, path, &onDisk, error, key))
            return false;
        // A file that holds no words of anybody's (just created, or only
        // the markers of a new year) is no conflict.
        const bool pristine = trimmedDiary(onDisk).isEmpty()
                || (dbYear > 0 && onDisk == newYearFileText(dbYear));
        if (!sameWhenStored(onDisk, guard->expected) && !pristine) {
            std::optional<QString> merged;
            // As for a day: a base that is the text saved is no base.
            const QString base = mergeableText(guard->expected);
            const bool baseIsOurs = base == mergeableText(ours);
            if (dbYear > 0) {
                merged = mergedYearText(baseIsOurs ? QString() : guard->expected, ours, onDisk,
                                        guard, !baseIsOurs);
            } else {
                const LineMerge lines = mergeLines(baseIsOurs ? nullptr : &base,
                                                   mergeableText(ours), mergeableText(onDisk));
                guard->bothChanged = lines.bothChanged;
                if (!lines.failed)
                    merged = wholeFileText(lines.text);
            }
            if (!merged || diaryFileBytes(merged->size()) > fileio::largestDiaryFile()) {
                guard->mergedDays.clear();
                guard->bothChanged = false;
                if (!keepConflictCopy(path, guard, error))
                    return false;
            } else if (*merged != ours) {
                saved = std::move(*merged);
                guard->merged = true;
            }
        }
    }
    if (!writeDiaryFile(texts, path, saved, scratchBeside(path, scratchName), error, key))
        return false;
    noteFileWritten(path);
    if (guard)
        guard->textInFile = ours;
    return true;
}
