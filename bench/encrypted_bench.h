// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QObject;

// An encrypted diary's costs: the change of day after an edit against gpg
// encrypting the same year file with the same S2K and cipher, the store's
// part of it, one decryption of the year file (what start-up may add to a
// plain start-up), and the encrypted recovery copy. Wall and processor time.

inline const QString benchPassphrase = QStringLiteral("bench passphrase, not a secret");

// The folder beside dir/<size> that holds the same year file encrypted.
QString encryptedFolderOf(const QString &dir, const char *sizeLabel);
// Makes those folders from the plain year files; false when one fails.
bool makeEncryptedYearFiles(const QString &dir);

// Answers the passphrase question of an encrypted diary as soon as it
// shows, for as long as context lives.
void answerPassphrases(QObject *context);

void registerEncryptedBenchmarks(const QString &dir);
