// SPDX-License-Identifier: GPL-3.0-or-later
#include "list_conversion.h"

#include "diary_store.h"
#include "diary_text.h"
#include "file_io.h"
#include "openpgp_codec.h"
#include "passphrase.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// Carries a diary's own day templates and word list through a change of its encryption. The two
// keys choose the case: both mean a new passphrase, only to means encrypting, only from means
// going back to plain files. read opens and decodes both lists and must come first, since
// writeBefore and removeAfter go by what it found. writeBefore then stores the lists in their new
// place, and removeAfter deletes the encrypted files once nothing needs them. The decoded lists
// stay in the object between the calls and are wiped with it.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path.isEmpty() ? QStringLiteral(".") : path)
                                            .absoluteFilePath());
}

// Plain bytes that are wiped when they go.
struct Decrypted
{
    QByteArray bytes;
    Decrypted() = default;
    Decrypted(const Decrypted &) = delete;
    Decrypted &operator=(const Decrypted &) = delete;
    ~Decrypted() { Passphrase::wipeBytes(&bytes); }
};

} // namespace

// Keeps the pointers it is given, so keys and plain must outlive the object; a null key stands for
// a plain diary on that side.
ListConversion::ListConversion(const QString &dbFolder, const Passphrase *from,
                               const Passphrase *to, const PlainLists *plain)
    : folder(dbFolder), from(from), to(to), plain(plain)
{
    const QString prefix = dbFolder + getFolderSeparator(dbFolder);
    templatesFile.path = prefix + dayTemplatesFileName;
    wordsFile.path = prefix + personalWordsFileName;
}

ListConversion::~ListConversion()
{
    diaryTemplates.wipe();
    userTemplates.wipe();
    wipeWords(&diaryWords);
    wipeWords(&userWords);
}

// A missing file counts as Done with text left alone, so callers look at there to tell it from an
// empty list.
ListConversion::Outcome ListConversion::open(ListFile *file, QString *text, QString *error)
{
    file->there = fileio::exists(file->path);
    if (!file->there)
        return Outcome::Done;
    QByteArray message;
    if (!fileio::readAll(file->path, &message, error))
        return Outcome::Failed;
    bool wrong = false;
    QString reason;
    // from is tried first, then to: a file already written under the new key still opens, and
    // openedWith records which key it was.
    for (const Passphrase *key : {from, to}) {
        if (!key)
            continue;
        Decrypted content;
        const openpgp::Outcome outcome = openpgp::decrypt(*key, message, &content.bytes, &reason);
        if (outcome == openpgp::Outcome::WrongPassphrase) {
            wrong = true;
            continue;
        }
        if (outcome == openpgp::Outcome::Done && decodeDiaryFile(content.bytes, text, &reason)) {
            file->openedWith = key;
            return Outcome::Done;
        }
        // Any result but a wrong passphrase ends the search, as another key is no help with a file
        // that fails to decrypt or decode for other reasons.
        break;
    }
    *error = QStringLiteral("Could not read \"%1\": %2.").arg(shown(file->path), reason);
    return wrong ? Outcome::WrongPassphrase : Outcome::Failed;
}

ListConversion::Outcome ListConversion::read(bool *openedWithFrom, QString *error)
{
    QString text;
    Outcome outcome = open(&templatesFile, &text, error);
    if (outcome != Outcome::Done)
        return outcome;
    diaryTemplates = DayTemplates::fromText(text);
    Passphrase::wipeText(&text);
    outcome = open(&wordsFile, &text, error);
    if (outcome != Outcome::Done)
        return outcome;
    diaryWords = wordsOfList(text);
    Passphrase::wipeText(&text);
    *openedWithFrom = (templatesFile.there && templatesFile.openedWith == from)
            || (wordsFile.there && wordsFile.openedWith == from);
    const bool changing = from && to;
    // A change of passphrase does not touch the user's plain lists, so they are not read.
    if (changing)
        return Outcome::Done;
    if (!plain) {
        // Encrypting can go on without plain lists to merge; only going back to plain would leave
        // the diary's lists without a home.
        if (to || (!templatesFile.there && !wordsFile.there))
            return Outcome::Done;
        *error = QStringLiteral("The diary in \"%1\" holds day templates or personal words of "
                                "its own, and there is nowhere to put them. Nothing was "
                                "changed.")
                         .arg(shown(folder));
        return Outcome::Failed;
    }
    if (plain->settings)
        userTemplates = DayTemplates::read(*plain->settings);
    return readWordListFile(plain->wordsPath, &userWords, error) ? Outcome::Done
                                                                  : Outcome::Failed;
}

bool ListConversion::writeBefore(QString *error)
{
    if (from && to) {
        // A file that already opens with the new key is skipped, so repeating the change rewrites
        // only what is left.
        if (templatesFile.there && templatesFile.openedWith == from
            && !writeDiaryTemplates(folder, *to, diaryTemplates, error))
            return false;
        return !(wordsFile.there && wordsFile.openedWith == from)
                || writeDiaryWords(folder, *to, diaryWords, error);
    }
    if (!plain)
        return true;
    if (to) {
        DayTemplates taken = userTemplates;
        taken.fillFrom(diaryTemplates);
        const QStringList words = userWords + diaryWords;
        // An existing file is rewritten even when the list is empty, but none is made where there
        // was no file and nothing to store.
        const bool withTemplates = !taken.isEmpty() || templatesFile.there;
        const bool withWords = !words.isEmpty() || wordsFile.there;
        const bool written = (!withTemplates || writeDiaryTemplates(folder, *to, taken, error))
                && (!withWords || writeDiaryWords(folder, *to, words, error));
        taken.wipe();
        if (written && (withTemplates || withWords))
            said = QStringLiteral("Your day templates and personal word list went into the "
                                  "diary, encrypted, and are used with it from now on. The "
                                  "plain ones in your settings and in \"%1\" stay as they are, "
                                  "for plain diaries.")
                           .arg(shown(plain->wordsPath));
        return written;
    }
    if (!diaryTemplates.isEmpty() && plain->settings) {
        DayTemplates joined = userTemplates;
        joined.fillFrom(diaryTemplates);
        const bool written = joined.write(plain->settings);
        joined.wipe();
        if (!written) {
            *error = QStringLiteral("Could not write the diary's day templates to \"%1\". "
                                    "Nothing was converted.")
                             .arg(shown(plain->settings->fileName()));
            return false;
        }
    }
    QStringList missing;
    // With user words a, b and diary words b, c only c is missing, and the file becomes a, b, c;
    // with nothing missing it is not written.
    for (const QString &word : std::as_const(diaryWords)) {
        if (!userWords.contains(word))
            missing << word;
    }
    if (!missing.isEmpty() && !writeWordListFile(plain->wordsPath, userWords + missing, error))
        return false;
    if (templatesFile.there || wordsFile.there)
        said = QStringLiteral("The diary's day templates and personal words were added to "
                              "yours, in your settings and in \"%1\", as plain text like those "
                              "of every plain diary.")
                       .arg(shown(plain->wordsPath));
    return true;
}

// Call only after writeBefore has succeeded: on the way back to plain, these files hold the
// diary's lists until then.
bool ListConversion::removeAfter(QString *error)
{
    if (to)
        return true;
    for (const ListFile *file : {&templatesFile, &wordsFile}) {
        if (file->there && !fileio::removeFile(file->path, error))
            return false;
    }
    return true;
}
