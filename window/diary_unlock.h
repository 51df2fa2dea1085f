// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

class Passphrase;
class QWidget;
class YearTextCache;

// Asks for the passphrase of the encrypted diary in dbFolder until it opens
// one of its files, or the user cancels (null). The text the dialog held is
// wiped as soon as the Passphrase holds it. The file opened is read through
// texts, the cache the window then reads it from: its newest year file is
// decrypted once at start, not twice.
std::shared_ptr<const Passphrase> askDiaryPassphrase(QWidget *parent, const QString &dbFolder,
                                                     std::shared_ptr<YearTextCache> texts);

// A new passphrase, typed twice, with a hint on its strength and the warning
// that a lost passphrase cannot be recovered; null when cancelled.
std::shared_ptr<const Passphrase> askNewPassphrase(QWidget *parent, const QString &title);
