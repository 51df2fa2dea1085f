// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_encryption.h"

#include "diary_folder.h"
#include "diary_state.h"
#include "diary_store.h"
#include "file_io.h"
#include "openpgp_codec.h"
#include "passphrase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

namespace {

// Year files, the jumble and their conflict copies in the DB folder; the
// session backups in the backup folder.
const QRegularExpression &diaryFileName()
{
    static const QRegularExpression name(
            QStringLiteral(R"(^(db[1-9]\d{0,3}\.txt|jumble\.txt)(\.gpg)?(\.conflict-.*)?$)"));
    return name;
}

const QRegularExpression &backupFileName()
{
    static const QRegularExpression name(QStringLiteral(R"(^db-?\d+_\d{14}(-\d+)?\.bak(\.gpg)?$)"));
    return name;
}

bool isEncryptedName(const QString &name)
{
    const QRegularExpressionMatch diary = diaryFileName().match(name);
    if (diary.hasMatch())
        return !diary.captured(2).isEmpty();
    return backupFileName().match(name).captured(2) == encryptedEnding;
}

QString display(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

struct Found
{
    QString path;
    bool encrypted;
};

// Every file of the diary, in the DB folder and its backup folder.
QList<Found> filesOf(const QString &dbFolder)
{
    QList<Found> files;
    const QDir dir(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (diaryFileName().match(name).hasMatch())
            files.append({dir.filePath(name), isEncryptedName(name)});
    }
    const QDir backups(backupFolderIn(dbFolder));
    for (const QString &name : backups.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (backupFileName().match(name).hasMatch())
            files.append({backups.filePath(name), isEncryptedName(name)});
    }
    return files;
}

QString twinOf(const QString &path, bool encrypted)
{
    const QFileInfo file(path);
    const QString name = encrypted ? plainNameOf(file.fileName()) : encryptedNameOf(file.fileName());
    return file.path() + QLatin1Char('/') + name;
}

QString scratchFor(const QString &path)
{
    return QFileInfo(path).path() + QLatin1Char('/')
            + fileNameOf(QString(), FileKind::Scratch, 0, {});
}

// Plain bytes that are wiped when they go.
struct Content
{
    QByteArray bytes;
    Content() = default;
    Content(const Content &) = delete;
    Content &operator=(const Content &) = delete;
    ~Content() { Passphrase::wipeBytes(&bytes); }
};

enum class Opened { Done, WrongPassphrase, Failed };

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

bool writeFile(const QString &path, const Passphrase *key, const QByteArray &content,
               QString *error)
{
    if (!key)
        return fileio::replaceFile(path, scratchFor(path), content, error);
    QByteArray message;
    QString reason;
    if (openpgp::encrypt(*key, {content}, &message, &reason) != openpgp::Outcome::Done) {
        *error = QStringLiteral("Could not write \"%1\": %2.").arg(display(path), reason);
        return false;
    }
    return fileio::replaceFile(path, scratchFor(path), message, error);
}

// One step of the plan: the file as it is, and what becomes of it.
struct Step
{
    QString source;
    bool sourceEncrypted;
    const Passphrase *readWith;
    QString target; // the same path when only the passphrase changes
    bool done;      // converted by an earlier run: nothing left to do
};

} // namespace

QString encryptedNameOf(const QString &plainName)
{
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
    return encryptedName.endsWith(encryptedEnding) ? encryptedName.chopped(encryptedEnding.size())
                                                   : encryptedName;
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
    if (names)
        *names = plain + encrypted;
    if (!plain.isEmpty() && !encrypted.isEmpty())
        return DiaryKind::Mixed;
    return encrypted.isEmpty() ? DiaryKind::Plain : DiaryKind::Encrypted;
}

ConversionOutcome convertDiary(const QString &dbFolder, const Passphrase *from,
                               const Passphrase *to, QString *error, int *converted)
{
    if (converted)
        *converted = 0;
    const bool changing = from && to;
    // The plan, made while reading every file once: nothing is written
    // before each file is known to open.
    QList<Step> plan;
    bool anyOpened = false;
    bool anyWrong = false;
    QString wrongError;
    for (const Found &file : filesOf(dbFolder)) {
        Content content;
        QString failure;
        if (changing) {
            if (!file.encrypted) {
                *error = QStringLiteral("\"%1\" is not encrypted, but the diary's other files "
                                        "are. Encrypt the diary first.")
                                 .arg(display(file.path));
                return ConversionOutcome::Failed;
            }
            const Opened old = openFile(file.path, from, &content, &failure);
            if (old == Opened::Done) {
                plan.append({file.path, true, from, file.path, false});
                anyOpened = true;
                continue;
            }
            if (old == Opened::WrongPassphrase
                && openFile(file.path, to, &content, &failure) == Opened::Done) {
                plan.append({file.path, true, to, file.path, true});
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
        const bool toEncrypted = to != nullptr;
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
        plan.append({file.path, file.encrypted, readWith, target, done});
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
    for (const Step &step : plan) {
        fileio::FolderLock lock;
        if (!lock.lock(QFileInfo(step.source).path(), error))
            return ConversionOutcome::Failed;
        if (!step.done) {
            Content content;
            QString failure;
            if (openFile(step.source, step.readWith, &content, &failure) != Opened::Done) {
                *error = failure;
                return ConversionOutcome::Failed;
            }
            if (!writeFile(step.target, to, content.bytes, error))
                return ConversionOutcome::Failed;
        }
        if (step.target != step.source && !fileio::removeFile(step.source, error))
            return ConversionOutcome::Failed;
        if (converted && !step.done)
            ++*converted;
    }
    return ConversionOutcome::Done;
}

PassphraseCheck checkPassphrase(const DiaryFolder &folder, FilesChecked which)
{
    PassphraseCheck check;
    for (const DiaryFile &file : folder.wordFiles()) {
        QString text;
        QString error;
        if (folder.readText(file.path, &text, &error))
            ++check.opened;
        else
            check.unopened.append(error);
        if (check.opened > 0 && which == FilesChecked::UntilOneOpens)
            break;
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
    if (diaryKindOf(dbFolder, &names) != DiaryKind::Mixed)
        return QString();
    const QString folder = QDir::toNativeSeparators(
            QFileInfo(dbFolder.isEmpty() ? QStringLiteral(".") : dbFolder).absoluteFilePath());
    return QCoreApplication::translate("Encryption",
                                       "\"%1\" holds both plain and encrypted files of the "
                                       "diary, and %2 opens neither:\n  %3\nIf Encrypt Diary or "
                                       "Decrypt Diary was stopped, run it again (quillory "
                                       "--encrypt-diary or --decrypt-diary); otherwise move the "
                                       "files you do not want out of the folder.")
            .arg(folder, what, names.join(QStringLiteral("\n  ")));
}
