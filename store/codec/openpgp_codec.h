// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <initializer_list>

class Passphrase;

// A file of an encrypted diary is an OpenPGP message (RFC 4880) that holds
// exactly the bytes the plain file would hold, so that "gpg -d" gives back a
// file this program reads: one symmetric-key encrypted session key packet
// (iterated and salted S2K with SHA-256, AES-256) and the data in an
// integrity-protected packet (SEIPD with its modification detection code),
// AES-256, uncompressed, binary. A message ASCII-armoured (RFC 4880 6.2), as
// "gpg --armor" writes it, is read too. Done in this process by librnp: no
// agent, no key ring, nothing written anywhere but where the caller says.
namespace openpgp {

// The S2K count: about 0.1 s for a key on a slow machine of today, paid once
// for every save and every read of a file that is not in the cache. 2^22 is
// what many tools settle near; it is encoded exactly (RFC 4880 3.7.1.3).
constexpr size_t s2kIterations = size_t(1) << 22;

enum class Outcome {
    Done,
    WrongPassphrase, // the message is sound, the passphrase does not open it
    Damaged,         // cut short, altered, not an integrity-protected message
    Failed,          // anything else (no memory, the library refused)
};

// Whether bytes start as an OpenPGP message does (a symmetric-key encrypted
// session key packet), as opposed to a file of the diary's own formats.
bool looksEncrypted(QByteArrayView bytes);

// The reason decrypt gives for WrongPassphrase: the part of a reader's
// error text that says the passphrase did not open the file.
QString wrongPassphraseReason();

// The pieces one after the other, as one message; reason says what failed.
Outcome encrypt(const Passphrase &passphrase, std::initializer_list<QByteArrayView> pieces,
                QByteArray *message, QString *reason);
// The same, handing the message to write chunk by chunk as it is made, so
// that it can go straight to a file; a write that returns false stops it
// (Failed, and reason is left to the writer, who knows why).
Outcome encrypt(const Passphrase &passphrase, std::initializer_list<QByteArrayView> pieces,
                const std::function<bool(QByteArrayView chunk)> &write, QString *reason);
// The message's content into the memory grow hands out (as fileio::readAll
// asks for it: the bytes it holds must be kept when it is asked for more);
// *size becomes the content's length. On failure what was written there is
// wiped.
Outcome decrypt(const Passphrase &passphrase, QByteArrayView message,
                const std::function<char *(qint64 bytes)> &grow, qint64 *size, QString *reason);
Outcome decrypt(const Passphrase &passphrase, QByteArrayView message, QByteArray *content,
                QString *reason);

} // namespace openpgp
