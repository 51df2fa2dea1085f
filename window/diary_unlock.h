// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class Passphrase;
class QWidget;
class YearTextCache;

// Asks for the passphrase of the encrypted diary in dbFolder until it is the
// diary's (checkPassphrase: it opens the diary's files, or some of them), or
// the user cancels (null). The files it does not open are then named to the
// user, with the reason. The text the dialog held is wiped as soon as the
// Passphrase holds it. The files are read through texts, the cache the
// window then reads them from: each is decrypted once at start, not twice.
std::shared_ptr<const Passphrase> askDiaryPassphrase(QWidget *parent, const QString &dbFolder,
                                                     std::shared_ptr<YearTextCache> texts);

// For a termination signal (a logout, kill) while a passphrase is asked, as
// at start, before the window stands: the question open (or the note on the
// files it does not open) is closed as Cancel closes it, and any asked from
// now on is answered with Cancel at once.
void cancelPassphraseQuestions();

// The passphrase of the encrypted diary in dbFolder, asked once: null when
// cancelled, or when it does not open the diary, which the user is then
// told.
std::shared_ptr<const Passphrase> askCurrentPassphrase(QWidget *parent, const QString &title,
                                                       const QString &dbFolder);

// A new passphrase, typed twice (the first field labelled label), with a
// hint on its strength and the warning that a lost passphrase cannot be
// recovered; null when cancelled.
std::shared_ptr<const Passphrase> askNewPassphrase(QWidget *parent, const QString &title,
                                                   const QString &label);
