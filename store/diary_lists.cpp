// SPDX-License-Identifier: GPL-3.0-or-later
#include "diary_lists.h"

#include "day_templates.h"
#include "diary_store.h"
#include "file_io.h"
#include "passphrase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString inFolder(const QString &dbFolder, QLatin1String name)
{
    // The separator is empty for an empty dbFolder, so the name then stays relative to the working
    // directory; "notes" gives "notes/day-templates.txt.gpg".
    return dbFolder + getFolderSeparator(dbFolder) + name;
}

// The decrypted text of one of the lists; "" for a missing file. The
// caller wipes it.
bool readListText(const QString &path, const Passphrase &key, QString *text, QString *error)
{
    // text is not touched on this path, so callers must pass in an empty string.
    if (!fileio::exists(path))
        return true;
    // No cache is handed over, so the decrypted text is not remembered there and the caller's wipe
    // is not undone by a kept copy.
    return readDiaryFile(nullptr, path, text, error, &key);
}

// The text is encrypted as it is written: the scratch file beside the list
// only ever holds the message. The folder's lock keeps a save of a year
// file, which writes through the same scratch name, out of the way.
bool writeListText(const QString &dbFolder, const QString &path, QString *text,
                   const Passphrase &key, QString *error)
{
    // Held until the function returns. If it cannot be taken, the && below skips the write and
    // error tells why.
    fileio::FolderLock lock;
    const bool written = lock.lock(QFileInfo(path).path(), error)
            && writeDiaryFile(nullptr, path, *text,
                              fileNameOf(dbFolder, FileKind::Scratch, 0, {}), error, &key);
    // Done after a failed lock or write too: the caller's text is gone either way, and a retry has
    // to build it again.
    Passphrase::wipeText(text);
    return written;
}

// Splits at LF only; trimming takes off the CR of a CR LF ending, so both kinds of list file parse
// alike. "tea\r\n\r\n milk" gives "tea" and "milk", the blank line being dropped.
QStringList wordsOfListText(QStringView text)
{
    QStringList words;
    for (QStringView line : text.tokenize(u'\n')) {
        const QStringView word = line.trimmed();
        if (!word.isEmpty())
            words << word.toString();
    }
    return words;
}

// Both steps are case-sensitive: "Tea" and "tea" stay two words.
QStringList sortedOnce(QStringList words)
{
    words.removeDuplicates();
    words.sort();
    return words;
}

} // namespace

QStringList diaryListFileNames()
{
    return {dayTemplatesFileName, personalWordsFileName};
}

QString userPersonalWordsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/personal-words.txt");
}

bool readWordListFile(const QString &path, QStringList *words, QString *error)
{
    words->clear();
    QFile file(path);
    if (!file.exists())
        return true;
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // readAll() does not report a failure itself, so the file's error state is checked after it; a
    // read that broke off midway must not pass for a shorter list.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Could not read \"%1\": %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    *words = wordsOfListText(QString::fromUtf8(bytes));
    return true;
}

bool writeWordListFile(const QString &path, const QStringList &words, QString *error)
{
    // The words a user adds say much about them: the list and any folder
    // made for it are the user's only, like the diary.
    QString reason;
    if (!fileio::makePath(QFileInfo(path).absolutePath(), &reason)) {
        *error = QStringLiteral("Could not create the folder of \"%1\": %2")
                         .arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    const QStringList sorted = sortedOnce(words);
    // An empty list is written as a single line feed, which reads back as no words.
    return fileio::replaceFile(path, path + QStringLiteral(".part"),
                               (sorted.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                               error);
}

bool readDiaryTemplates(const QString &dbFolder, const Passphrase &key, DayTemplates *templates,
                        QString *error)
{
    QString text;
    // On failure templates keeps what it held, unlike the word list readers, which empty theirs
    // first.
    if (!readListText(inFolder(dbFolder, dayTemplatesFileName), key, &text, error))
        return false;
    *templates = DayTemplates::fromText(text);
    Passphrase::wipeText(&text);
    return true;
}

bool writeDiaryTemplates(const QString &dbFolder, const Passphrase &key,
                         const DayTemplates &templates, QString *error)
{
    // A plain-text copy of the templates, which writeListText wipes.
    QString text = templates.toText();
    return writeListText(dbFolder, inFolder(dbFolder, dayTemplatesFileName), &text, key, error);
}

bool readDiaryWords(const QString &dbFolder, const Passphrase &key, QStringList *words,
                    QString *error)
{
    words->clear();
    QString text;
    if (!readListText(inFolder(dbFolder, personalWordsFileName), key, &text, error))
        return false;
    *words = wordsOfListText(text);
    Passphrase::wipeText(&text);
    return true;
}

bool writeDiaryWords(const QString &dbFolder, const Passphrase &key, const QStringList &words,
                     QString *error)
{
    const QStringList sorted = sortedOnce(words);
    qsizetype size = 0;
    // Two more for each CR LF: "milk" and "tea" need 6 + 5 = 11.
    for (const QString &word : sorted)
        size += word.size() + 2;
    QString text;
    // Reserved in full so that text does not move as it grows: an outgrown buffer would be freed
    // with words still in it, out of reach of the wipe.
    text.reserve(size);
    for (const QString &word : sorted)
        text += word + QLatin1String("\r\n");
    return writeListText(dbFolder, inFolder(dbFolder, personalWordsFileName), &text, key, error);
}

QStringList wordsOfList(QStringView text)
{
    return wordsOfListText(text);
}

void wipeWords(QStringList *words)
{
    // Wiping has to come before clear(), which would release the strings without overwriting them.
    for (QString &word : *words)
        Passphrase::wipeText(&word);
    words->clear();
}
