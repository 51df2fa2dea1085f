// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "diary_state.h"
#include "recovery_edit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Passphrase;

// Recovery copies keep what the shown view holds that was not saved yet,
// outside the DB folder, so that a crash, a kill or a logout loses no word
// and no year file is ever written behind the user's back. Each running
// instance has one copy per DB folder, in a folder only the user can read,
// and holds a lock beside it for as long as it runs; a copy whose lock nobody
// holds was left behind by an instance that ended without saving.
namespace recovery {

struct Record
{
    QString dbFolder; // absolute, as absoluteDbFolder() gives it
    ViewKind view = ViewKind::Day;
    QDate date;         // the day shown; in raw view a day of the year shown; none for the jumble
    QString textInFile; // the view's text as its file held it when loaded or saved last
    QString shown;      // the text as shown, unsaved changes included
    QDateTime changed;  // when the text was last changed

    bool operator==(const Record &other) const;
    bool operator!=(const Record &other) const { return !(*this == other); }
};

// QStandardPaths::AppLocalDataLocation + "/recovery".
QString defaultFolder();

// Names this process among the instances running now and earlier ones: the
// process id and a random part, since process ids come round again.
QString newInstanceId();

// The DB folder as copies name it: absolute, symbolic links resolved, "" for
// the working directory.
QString absoluteDbFolder(const QString &dbFolder);

// The copy of one instance for one DB folder.
QString copyPath(const QString &recoveryFolder, const QString &dbFolder, const QString &instanceId);

// What a copy holds: the record without its two texts, and the edit that
// turns the one into the other.
struct Kept
{
    QString dbFolder;
    ViewKind view = ViewKind::Day;
    QDate date;
    QDateTime changed;
    TextEdit edit;
};

// A whole file's view (raw view, the jumble) keeps only the lines that
// differ from the file. The day view keeps the day as shown: it is what a
// restore gives back even when the day was changed elsewhere since.
Kept keptOf(const Record &record);

// The file holds UTF-16 LE with a byte-order mark, like the year files, so
// that any word comes back exactly and a text editor can open it. Every text
// is preceded by its length and the file ends in a checksum of all before it:
// a copy cut short or altered is refused as a whole. Copies an earlier
// version wrote, which kept both texts whole, are still read.
QByteArray encode(const Record &record);
bool decode(QByteArrayView bytes, Kept *kept, QString *reason);

// A copy of an encrypted diary is an OpenPGP message (openpgp_codec.h)
// encrypted with the diary's passphrase, holding the bytes encode() gives;
// it is read with key. One that key does not open (or any encrypted copy
// when key is null) is not read: *locked, when given, becomes true, and
// error names it.
bool readCopy(const QString &path, Kept *kept, QString *error, const Passphrase *key = nullptr,
              bool *locked = nullptr);

// What a question shows to name the words: after's line where it first
// differs from before, from that line's start, white space runs made single
// spaces, cut to maxChars with "…".
QString firstWordsOfChange(QStringView before, QStringView after, int maxChars = 60);

// This instance's copy for one DB folder. The first write takes the lock that
// tells other instances this one still runs; it is let go, and the lock file
// removed, when the object goes. The copy itself stays unless removed: after
// a kill it is what the next start offers back.
class InstanceCopy
{
public:
    InstanceCopy(const QString &recoveryFolder, const QString &dbFolder, const QString &instanceId);
    ~InstanceCopy();
    InstanceCopy(const InstanceCopy &) = delete;
    InstanceCopy &operator=(const InstanceCopy &) = delete;

    // Replaces the copy in one step: a failure leaves the previous copy.
    // With key, the copy is encrypted in memory before any byte of it is
    // written, scratch file included.
    bool write(const Record &record, QString *error, const Passphrase *key = nullptr);
    // No copy is no failure.
    bool remove(QString *error);
    QString path() const { return copy; }
    QString dbFolder() const { return folder; }

private:
    QString recoveryFolder;
    QString folder;
    QString copy;
    QString lockPath;
    int lockHandle = -1;
};

// A copy left by an instance that no longer runs. While this object lives the
// copy's lock is held here, so no other instance starting now offers it too.
struct LeftCopy
{
    QString path;
    Kept kept;
    std::shared_ptr<void> claim;
};

// The copies for dbFolder left by instances no longer running, newest first;
// what a writer that died left half written is removed. A copy that cannot
// be read (cut short, altered) is set aside as setAside() does and not
// returned; error then says so, where it is and until when, but the list of
// the good ones is still complete. Encrypted copies are read with key (the
// passphrase of the encrypted diary in dbFolder); one it does not open is
// named in error and left where it is, for the passphrase that does.
QList<LeftCopy> findLeftBehind(const QString &recoveryFolder, const QString &dbFolder,
                               const QDateTime &now, QString *error,
                               const Passphrase *key = nullptr);

// Damaged copies are kept a while, for the words a program that knows the
// format could still get out of them, and then removed.
inline constexpr int setAsideDays = 14;
inline constexpr int setAsideKept = 10;
QString setAsideFolder(const QString &recoveryFolder);

// Moves a copy that cannot be read to setAsideFolder(), under a name that
// carries now, and removes all but the newest keep copies set aside there
// for the same DB folder. *target becomes where it went.
bool setAside(const QString &recoveryFolder, const QString &path, const QDateTime &now,
              QString *target, QString *error, int keep = setAsideKept);

// Removes the copies set aside more than setAsideDays before now. An earlier
// version kept discarded copies in recoveryFolder + "/discarded": those that
// can be read were discarded by choice and go at once, the damaged ones
// when they are as old.
bool removeExpiredCopies(const QString &recoveryFolder, const QDateTime &now, QString *error);

// The copies that hold dbFolder's words, for a conversion of the diary
// (convertDiary): those left by instances no longer running and those set
// aside as damaged. A copy whose instance still runs is not among them; it
// goes to inUse, naming the copy and the process that keeps it, and the
// diary must not be converted under it.
QStringList copiesToConvert(const QString &recoveryFolder, const QString &dbFolder,
                            QStringList *inUse);

// What Discard does: the copy and its words are gone.
bool removeCopy(const QString &path, QString *error);

} // namespace recovery
