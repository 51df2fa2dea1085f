// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Passphrase;

// The base of a merge: for each year file (and the jumble), the version this
// computer last took from its folder that another computer had too. Two
// computers that changed the file apart both started from it, so it tells
// a day that one of them changed from a day both changed.
//
// It is kept outside the DB folder, which a sync tool copies, in the data
// folder: "bases/<folder's hash>/<file name>", private to its owner like
// everything there, and encrypted with the diary's passphrase in an
// encrypted diary (the file name then ends in ".gpg", as the year file's
// does). Beside it, "<file name>.seen" holds two file identities: the year
// file's when the base was taken, and the year file's as this computer last
// wrote it. A version this computer wrote is no base: the other computer
// never had it. A version that came from elsewhere becomes the base when it
// is first read, unless a conflict copy of the file lies beside it (then the
// base is still the version both sides started from, and the copy's merge
// needs it as it is).
//
// The base only helps a merge: it failing to be written never stops a load
// or a save, and a missing one merges without it.

// The folder the bases of dbFolder's files are kept in.
QString mergeBaseFolder(const QString &dbFolder);

// The base of the file at path (a year file or the jumble), decoded with key
// when it is encrypted. False when there is none, or it cannot be read.
bool readMergeBase(const QString &path, const Passphrase *key, QString *text);

// A load read text from the file at path. Costs a look at the file and at
// its ".seen" note; the base is written only when the file is new to this
// computer.
bool noteFileRead(const QString &path, const QString &text, const Passphrase *key,
                  QString *error = nullptr);
// Removes every base kept for dbFolder's files: when the diary's files are
// encrypted or decrypted, the bases of their old kind must not stay.
bool forgetMergeBases(const QString &dbFolder, QString *error);
// A save wrote the file at path: only its identity is noted, in a few bytes.
bool noteFileWritten(const QString &path, QString *error = nullptr);
