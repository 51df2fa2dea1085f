// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// An OpenPGP message (RFC 4880) sound in every way but one: its data has no
// integrity check, so a change to it would go unseen. Its packets:
// - tag 3, symmetric-key encrypted session key: version 4, cipher 9
//   (AES-256), S2K 3 (iterated and salted) with hash 8 (SHA-256), count
//   65536, no session key of its own;
// - tag 9, symmetrically encrypted data (OpenPGP CFB with its resync, and no
//   modification detection code, which tag 18 would have), holding
// - tag 11, literal data: binary, no file name, the 84 bytes of a year file,
//   FF FE and then messageWithoutIntegrityCheckText() in UTF-16LE.
// The passphrase is "kiwi-lock". Written by GnuPG 2.2, whose --rfc2440 is
// the one way it has left to write tag 9: gpg --symmetric --rfc2440
// --compress-algo none --cipher-algo AES256 --s2k-digest-algo SHA256
// --s2k-count 65536 --set-filename "".
inline QByteArray messageWithoutIntegrityCheck()
{
    return QByteArray::fromHex(
        "8c0d040903082d5df7e8b4c0a01160a46e5737c61247cd904ee34236bc26b21c51d3df47"
        "461faa77268f9147e51ce8c277d6d78667d01d2b45ee0c22b9e4c377a71ec19ec8404bdf"
        "c2c01ee6b5f22c30d22e3c06bef335796c677ab907e1f6a58b8bd9cbbba4958c59e781f0"
        "de4df2d74cb1d49fc23b93099e9f7f37f67892");
}

inline QString messageWithoutIntegrityCheckText()
{
    return QStringLiteral("|||| Thursday 2023-06-01\r\nplanted words\r\n");
}
