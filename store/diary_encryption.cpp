// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_encryption.h"

#include "diary_folder.h"
#include "diary_lists.h"
#include "diary_state.h"
#include "diary_store.h"
#include "merge_base.h"
#include "file_io.h"
#include "list_conversion.h"
#include "openpgp_codec.h"
#include "passphrase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

// Year files, the jumble and this program's conflict copies in the DB
// folder; the session backups in the backup folder.
const QRegularExpression &diaryFileName()
{
    // Group 2 holds the ".gpg" ending and group 3 the conflict part; isEncryptedName and
    // diaryKindOf rely on these numbers. The year has one to four digits and no leading zero, so
    // "db0999.txt" is not a diary file.
    static const QRegularExpression name(
            QStringLiteral(R"(^(db[1-9]\d{0,3}\.txt|jumble\.txt)(\.gpg)?(\.conflict-.*)?$)"));
    return name;
}

const QRegularExpression &backupFileName()
{
    // Group 1 is the optional number before ".bak", so the ending is group 2 here as well.
    static const QRegularExpression name(QStringLiteral(R"(^db-?\d+_\d{14}(-\d+)?\.bak(\.gpg)?$)"));
    return name;
}

// Sync tools' copies of a year file or the jumble, as they name them
// ("db2024.sync-conflict-<stamp>.txt", "db2024 (Anna's conflicted copy
// <date>).txt"), with ".gpg" after an encrypted one's. Looser than what the
// merge offers (conflict_copies.h): whatever holds the diary's words is
// converted with it.
const QRegularExpression &syncCopyName()
{
    static const QRegularExpression name(
            QStringLiteral(R"(^(?:db[1-9]\d{0,3}|jumble))"
                           R"((?:\.sync-conflict-.*| \(.*onflicted copy.*\))\.txt(?:\.gpg)?$)"),
            QRegularExpression::DotMatchesEverythingOption);
    return name;
}

// The copies sync tools make of an encrypted file: "db2024.txt.sync-
// conflict-<stamp>.gpg", "db2024.txt (conflicted copy <date>).gpg" (also
// with "-2" and so on after a move into the backup folder), without ".gpg".
const QRegularExpression &syncCopyOfEncryptedName()
{
    static const QRegularExpression name(
            QStringLiteral(R"(^(db[1-9]\d{0,3}|jumble)\.txt)"
                           R"(((?:\.sync-conflict-| \([^()]*onflicted copy).*)$)"),
            QRegularExpression::DotMatchesEverythingOption);
    return name;
}

bool isEncryptedName(const QString &name)
{
    return name.endsWith(encryptedEnding) || name.contains(QLatin1String(".gpg.conflict-"));
}

QString display(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

enum class Role { Year, Jumble, ConflictCopy, Backup, RecoveryCopy };

struct Found
{
    QString path;
    bool encrypted;
    Role role;
};

Role roleInFolder(const QString &name)
{
    const QRegularExpressionMatch diary = diaryFileName().match(name);
    if (diary.hasMatch() && diary.captured(3).isEmpty())
        return name.startsWith(QLatin1String("jumble")) ? Role::Jumble : Role::Year;
    return Role::ConflictCopy;
}

bool isCopyInFolder(const QString &name)
{
    if (diaryFileName().match(name).hasMatch() || syncCopyName().match(name).hasMatch())
        return true;
    return name.endsWith(encryptedEnding)
            && syncCopyOfEncryptedName().match(name.chopped(encryptedEnding.size())).hasMatch();
}

// Every file of the diary, in the DB folder and its backup folder. In the
// backup folder that is every file named after a year file or the jumble:
// the session backups, and the conflict copies a merge moved there under
// their own names ("-2" and so on when taken).
QList<Found> filesOf(const QString &dbFolder)
{
    QList<Found> files;
    const QDir dir(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (isCopyInFolder(name))
            files.append({dir.filePath(name), isEncryptedName(name), roleInFolder(name)});
    }
    const QDir backups(backupFolderIn(dbFolder));
    for (const QString &name : backups.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (backupFileName().match(name).hasMatch())
            files.append({backups.filePath(name), isEncryptedName(name), Role::Backup});
        else if (name.startsWith(QLatin1String("db")) || name.startsWith(QLatin1String("jumble")))
            files.append({backups.filePath(name), isEncryptedName(name), Role::ConflictCopy});
    }
    return files;
}

// encrypted says what path is now; the result is the name in the other form, in the same folder.
QString twinOf(const QString &path, bool encrypted)
{
    const QFileInfo file(path);
    const QString name = encrypted ? plainNameOf(file.fileName()) : encryptedNameOf(file.fileName());
    return file.path() + QLatin1Char('/') + name;
}

QString scratchFor(const QString &path, Role role)
{
    // A recovery copy's scratch file is the one its writer uses, which the
    // next start clears away when a writer died.
    if (role == Role::RecoveryCopy)
        return path + QStringLiteral(".part");
    return QFileInfo(path).path() + QLatin1Char('/')
            + fileNameOf(QString(), FileKind::Scratch, 0, {});
}

// Plain bytes that are wiped when they go.
struct Content
{
    QByteArray bytes;
    Content() = default;
    // Not copyable, because a copy would share the QByteArray's memory, and wipeBytes overwrites
    // only bytes that no one else shares.
    Content(const Content &) = delete;
    Content &operator=(const Content &) = delete;
    ~Content() { Passphrase::wipeBytes(&bytes); }
};

// Tells a wrong passphrase from all other trouble, since convertDiary goes on to the next file
// after the first but stops at the second. A damaged message counts as Failed.
enum class Opened { Done, WrongPassphrase, Failed };

// A null key means the file is plain and is read as it is. On failure error names the file,
// whichever way it was read.
Opened openFile(const QString &path, const Passphrase *key, Content *content, QString *error)
{
    if (!key)
        return fileio::readAll(path, &content->bytes, error) ? Opened::Done : Opened::Failed;
    QByteArray message;
    if (!fileio::readAll(path, &message, error))
        return Opened::Failed;
    QString reason;
    const openpgp::Outcome outcome = openpgp::decrypt(*key, message, &content->bytes, &reason);
    if (outcome == openpgp::Outcome::Done)
        return Opened::Done;
    *error = QStringLiteral("Could not read \"%1\": %2.").arg(display(path), reason);
    return outcome == openpgp::Outcome::WrongPassphrase ? Opened::WrongPassphrase : Opened::Failed;
}

bool writeFile(const QString &path, Role role, const Passphrase *key, const QByteArray &content,
               QString *error)
{
    const QString scratch = scratchFor(path, role);
    const auto replace = [&](const QByteArray &bytes) {
        return role == Role::RecoveryCopy ? fileio::replacePrivateFile(path, scratch, bytes, error)
                                          : fileio::replaceFile(path, scratch, bytes, error);
    };
    if (!key)
        return replace(content);
    QByteArray message;
    QString reason;
    if (openpgp::encrypt(*key, {content}, &message, &reason) != openpgp::Outcome::Done) {
        *error = QStringLiteral("Could not write \"%1\": %2.").arg(display(path), reason);
        return false;
    }
    return replace(message);
}

// One step of the plan: the file as it is, and what becomes of it.
struct Step
{
    QString source;
    bool sourceEncrypted;
    const Passphrase *readWith;
    QString target; // the same path when only the passphrase changes
    bool done;      // converted by an earlier run: nothing left to do
    Role role;
};

void countStep(ConversionCount *count, Role role)
{
    switch (role) {
    case Role::Year:
        ++count->yearFiles;
        break;
    case Role::Jumble:
        ++count->jumbles;
        break;
    case Role::ConflictCopy:
        ++count->conflictCopies;
        break;
    case Role::Backup:
        ++count->backups;
        break;
    case Role::RecoveryCopy:
        ++count->recoveryCopies;
        break;
    }
}

QString counted(int n, const char *one, const char *many)
{
    return n == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                  : QString::number(n) + QLatin1Char(' ') + QLatin1String(many);
}

} // namespace

QString ConversionCount::summary() const
{
    QStringList parts;
    if (yearFiles > 0)
        parts << counted(yearFiles, "year file", "year files");
    if (jumbles > 0)
        parts << QStringLiteral("the jumble");
    if (conflictCopies > 0)
        parts << counted(conflictCopies, "conflict copy", "conflict copies");
    if (backups > 0)
        parts << counted(backups, "backup", "backups");
    if (recoveryCopies > 0)
        parts << counted(recoveryCopies, "recovery copy", "recovery copies");
    if (parts.isEmpty())
        return QStringLiteral("nothing needed converting");
    const QString last = parts.takeLast();
    const QString all = parts.isEmpty()
            ? last
            : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    return all + QStringLiteral(" converted");
}

QString encryptedNameOf(const QString &plainName)
{
    // The ending goes before the conflict part: "db2024.txt.conflict-1" becomes
    // "db2024.txt.gpg.conflict-1".
    const qsizetype conflict = plainName.indexOf(QLatin1String(".conflict-"));
    if (conflict >= 0)
        return plainName.left(conflict) + encryptedEnding + plainName.mid(conflict);
    return plainName + encryptedEnding;
}

QString plainNameOf(const QString &encryptedName)
{
    const qsizetype conflict = encryptedName.indexOf(QLatin1String(".gpg.conflict-"));
    if (conflict >= 0)
        return encryptedName.left(conflict) + encryptedName.mid(conflict + encryptedEnding.size());
    if (!encryptedName.endsWith(encryptedEnding))
        return encryptedName;
    const QString name = encryptedName.chopped(encryptedEnding.size());
    const QRegularExpressionMatch copy = syncCopyOfEncryptedName().match(name);
    return copy.hasMatch() ? copy.captured(1) + copy.captured(2) + QStringLiteral(".txt") : name;
}

DiaryKind diaryKindOf(const QString &dbFolder, QStringList *names)
{
    // Only year files and the jumble decide; copies follow what they copy.
    QStringList plain;
    QStringList encrypted;
    const QDir dir(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QRegularExpressionMatch match = diaryFileName().match(name);
        if (!match.hasMatch() || !match.captured(3).isEmpty())
            continue;
        (match.captured(2).isEmpty() ? plain : encrypted) << display(dir.filePath(name));
    }
    // So do an encrypted diary's own lists: beside plain year files they
    // are a conversion that was stopped.
    for (const QString &name : diaryListFileNames()) {
        if (fileio::exists(dir.filePath(name)))
            encrypted << display(dir.filePath(name));
    }
    if (names)
        *names = plain + encrypted;
    if (!plain.isEmpty() && !encrypted.isEmpty())
        return DiaryKind::Mixed;
    return encrypted.isEmpty() ? DiaryKind::Plain : DiaryKind::Encrypted;
}

ConversionOutcome convertDiary(const QString &dbFolder, const Passphrase *from,
                               const Passphrase *to, QString *error, ConversionCount *count,
                               const QStringList &recoveryCopies, const PlainLists *plainLists)
{
    if (count)
        *count = ConversionCount();
    const bool changing = from && to;
    const bool toEncrypted = to != nullptr;
    QList<Found> files = filesOf(dbFolder);
    for (const QString &copy : recoveryCopies)
        files.append({copy, false, Role::RecoveryCopy});
    // The plan, made while reading every file once: nothing is written
    // before each file is known to open.
    QList<Step> plan;
    bool anyOpened = false;
    bool anyWrong = false;
    QString wrongError;
    for (const Found &file : std::as_const(files)) {
        Content content;
        QString failure;
        if (file.role == Role::RecoveryCopy) {
            // A recovery copy keeps its name: what it holds says its kind.
            // One the passphrase does not open was written with an earlier
            // one; it is no plain copy, and it is left for that passphrase.
            if (!fileio::readAll(file.path, &content.bytes, &failure)) {
                *error = failure;
                return ConversionOutcome::Failed;
            }
            if (!openpgp::looksEncrypted(content.bytes)) {
                if (toEncrypted)
                    plan.append({file.path, false, nullptr, file.path, false, file.role});
            } else if (from && openFile(file.path, from, &content, &failure) == Opened::Done) {
                plan.append({file.path, true, from, file.path, false, file.role});
            }
            continue;
        }
        if (changing) {
            if (!file.encrypted) {
                *error = QStringLiteral("\"%1\" is not encrypted, but the diary's other files "
                                        "are. Encrypt the diary first.")
                                 .arg(display(file.path));
                return ConversionOutcome::Failed;
            }
            const Opened old = openFile(file.path, from, &content, &failure);
            if (old == Opened::Done) {
                plan.append({file.path, true, from, file.path, false, file.role});
                anyOpened = true;
                continue;
            }
            if (old == Opened::WrongPassphrase
                && openFile(file.path, to, &content, &failure) == Opened::Done) {
                plan.append({file.path, true, to, file.path, true, file.role});
                continue;
            }
            if (old == Opened::WrongPassphrase) {
                anyWrong = true;
                wrongError = failure;
                continue;
            }
            *error = failure;
            return ConversionOutcome::Failed;
        }
        if (file.encrypted == toEncrypted) {
            // Converted already; an encrypted one must open with the
            // passphrase it will be read with from now on.
            if (toEncrypted) {
                const Opened opened = openFile(file.path, to, &content, &failure);
                if (opened == Opened::WrongPassphrase) {
                    anyWrong = true;
                    wrongError = failure;
                } else if (opened == Opened::Failed) {
                    *error = failure;
                    return ConversionOutcome::Failed;
                }
            }
            continue;
        }
        const Passphrase *readWith = file.encrypted ? from : nullptr;
        const Opened opened = openFile(file.path, readWith, &content, &failure);
        if (opened == Opened::WrongPassphrase) {
            anyWrong = true;
            wrongError = failure;
            continue;
        }
        if (opened == Opened::Failed) {
            *error = failure;
            return ConversionOutcome::Failed;
        }
        anyOpened = anyOpened || file.encrypted;
        const QString target = twinOf(file.path, file.encrypted);
        bool done = false;
        if (fileio::exists(target)) {
            // A run that was stopped between writing the new file and
            // removing the old leaves both; anything else is the user's to
            // decide.
            Content twin;
            QString twinFailure;
            const Opened twinOpened = openFile(target, to, &twin, &twinFailure);
            if (twinOpened != Opened::Done || twin.bytes != content.bytes) {
                *error = QStringLiteral("Both \"%1\" and \"%2\" exist and hold different words "
                                        "(or the second cannot be read with this passphrase). "
                                        "Nothing more was converted: keep the one you want, move "
                                        "the other out of the folder, and try again.")
                                 .arg(display(file.path), display(target));
                return ConversionOutcome::Failed;
            }
            done = true;
        }
        plan.append({file.path, file.encrypted, readWith, target, done, file.role});
    }
    ListConversion lists(dbFolder, from, to, plainLists);
    bool listOpened = false;
    QString listFailure;
    switch (lists.read(&listOpened, &listFailure)) {
    case ListConversion::Outcome::Done:
        anyOpened = anyOpened || listOpened;
        break;
    case ListConversion::Outcome::WrongPassphrase:
        anyWrong = true;
        wrongError = listFailure;
        break;
    case ListConversion::Outcome::Failed:
        *error = listFailure;
        return ConversionOutcome::Failed;
    }
    if (anyWrong) {
        // Files that open with neither passphrase: wrong, unless none opened
        // at all with it (then the passphrase itself is wrong).
        *error = anyOpened ? wrongError
                           : QStringLiteral("The passphrase is not the diary's. Nothing was "
                                            "changed. (%1)")
                                     .arg(wrongError);
        return anyOpened ? ConversionOutcome::Failed : ConversionOutcome::WrongPassphrase;
    }
    // What a save that died left in the folders is part of some year's
    // words, in the old kind: it goes, as the next save would remove it.
    const QStringList scratchNames{fileNameOf(QString(), FileKind::Scratch, 0, {}),
                                   fileNameOf(QString(), FileKind::Scratch2, 0, {}),
                                   fileNameOf(QString(), FileKind::DateFix, 0, {})};
    for (const QString &folder : {dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder,
                                  backupFolderIn(dbFolder)}) {
        fileio::FolderLock lock;
        if (fileio::isDirectory(folder) && lock.lock(folder, error))
            fileio::removeLeftoverScratch(folder, scratchNames);
    }
    // The bases of merges hold the year files' words as the diary stored
    // them: a decrypted diary's would stay readable beside an encrypted one.
    // They are let go first; the next loads take new ones.
    if (!forgetMergeBases(dbFolder, error))
        return ConversionOutcome::Failed;
    // The lists are in place, encrypted or plain, before the first year
    // file changes kind; the decrypted ones go once no year file needs them.
    if (!lists.writeBefore(error))
        return ConversionOutcome::Failed;
    for (const Step &step : std::as_const(plan)) {
        fileio::FolderLock lock;
        if (step.role != Role::RecoveryCopy && !lock.lock(QFileInfo(step.source).path(), error))
            return ConversionOutcome::Failed;
        if (!step.done) {
            Content content;
            QString failure;
            if (openFile(step.source, step.readWith, &content, &failure) != Opened::Done) {
                *error = failure;
                return ConversionOutcome::Failed;
            }
            if (!writeFile(step.target, step.role, to, content.bytes, error))
                return ConversionOutcome::Failed;
        }
        if (step.target != step.source && !fileio::removeFile(step.source, error))
            return ConversionOutcome::Failed;
        if (count && !step.done)
            countStep(count, step.role);
    }
    if (!lists.removeAfter(error))
        return ConversionOutcome::Failed;
    if (count)
        count->lists = lists.note();
    return ConversionOutcome::Done;
}

QString refusalForChangedKind(const QString &dbFolder, bool encrypted)
{
    QStringList names;
    const DiaryKind kind = diaryKindOf(dbFolder, &names);
    // An encrypted diary whose files are all gone (moved away by hand) is
    // written encrypted, as it was opened.
    const bool holdsOther = encrypted ? kind != DiaryKind::Encrypted && !names.isEmpty()
                                      : kind != DiaryKind::Plain;
    if (!holdsOther)
        return QString();
    QString other;
    for (const QString &name : std::as_const(names)) {
        if (isEncryptedName(name) != encrypted) {
            other = name;
            break;
        }
    }
    const QString folder = QDir::toNativeSeparators(
            QFileInfo(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder).absoluteFilePath());
    return (encrypted ? QCoreApplication::translate(
                                "Encryption",
                                "The diary in \"%1\" was opened encrypted, but it holds plain "
                                "files now (\"%2\"): another program decrypted it. Nothing was "
                                "saved, so that no encrypted file is written beside the plain "
                                "ones. Your words are still here and in the recovery copy: copy "
                                "them, close Quillory and open the diary again.")
                      : QCoreApplication::translate(
                                "Encryption",
                                "The diary in \"%1\" was opened as plain files, but it holds "
                                "encrypted files now (\"%2\"): another program encrypted it. "
                                "Nothing was saved, so that no plain copy of your words is "
                                "written beside the encrypted files. Your words are still here "
                                "and in the recovery copy: copy them, close Quillory and open "
                                "the diary again with its passphrase."))
            .arg(folder, other);
}

QString unopenedByDiaryPassphrase(const QString &error)
{
    // A byte changed in a file's first packet (its salt, its session key)
    // makes a key that opens nothing, just as another passphrase does.
    return QString(error).replace(
            openpgp::wrongPassphraseReason(),
            QStringLiteral("the file is damaged or was encrypted with another passphrase (the "
                           "passphrase given opens the diary's other files)"));
}

PassphraseCheck checkPassphrase(const DiaryFolder &folder, FilesChecked which)
{
    PassphraseCheck check;
    std::vector<DiaryFile> files = folder.wordFiles();
    // A diary without a year file yet is known by its lists: no passphrase
    // but its own may write the first.
    if (files.empty()) {
        for (const QString &name : diaryListFileNames()) {
            const QString path = QDir(folder.path().isEmpty() ? QStringLiteral(".") : folder.path())
                                         .filePath(name);
            if (fileio::exists(path))
                files.push_back({path, -1});
        }
    }
    for (const DiaryFile &file : files) {
        QString text;
        QString error;
        // The lists are read past the cache of year texts, and wiped.
        if (file.year < 0 ? readDiaryFile(nullptr, file.path, &text, &error,
                                          folder.passphrase().get())
                          : folder.readText(file.path, &text, &error)) {
            ++check.opened;
        } else {
            check.unopened.append(error);
            check.unopenedFiles.append(file.path);
        }
        if (file.year < 0)
            Passphrase::wipeText(&text);
        if (check.opened > 0 && which == FilesChecked::UntilOneOpens)
            break;
    }
    if (check.opened > 0) {
        for (QString &line : check.unopened)
            line = unopenedByDiaryPassphrase(line);
    }
    return check;
}

bool opensEveryFile(const DiaryFolder &folder, QStringList *unopened)
{
    const PassphraseCheck check = checkPassphrase(folder, FilesChecked::Every);
    *unopened += check.unopened;
    // Which of the two it is tells the user what to do: type the passphrase
    // again, or move the files named out of the folder.
    if (check.opened > 0 && !check.unopened.isEmpty())
        unopened->append(QCoreApplication::translate(
                "Encryption",
                "The passphrase is the diary's: its other files open with it. The files named "
                "were encrypted with another passphrase or are damaged; they are left as they "
                "are. Move them out of the folder to go on."));
    return check.unopened.isEmpty();
}

QString refusalForMixed(const QString &dbFolder, const QString &what)
{
    QStringList names;
    // An empty string means there is nothing to refuse.
    if (diaryKindOf(dbFolder, &names) != DiaryKind::Mixed)
        return QString();
    const QString folder = QDir::toNativeSeparators(
            QFileInfo(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder).absoluteFilePath());
    // The three texts are put in by one arg call, so a "%2" or "%3" inside a folder name is not
    // taken for a place to fill, as it would be with chained calls. what is the subject of "opens
    // neither" and must read as such.
    return QCoreApplication::translate("Encryption",
                                       "\"%1\" holds both plain and encrypted files of the "
                                       "diary, and %2 opens neither:\n  %3\nIf Encrypt Diary or "
                                       "Decrypt Diary was stopped, run it again (quillory "
                                       "--encrypt-diary or --decrypt-diary); otherwise move the "
                                       "files you do not want out of the folder.")
            .arg(folder, what, names.join(QStringLiteral("\n  ")));
}
