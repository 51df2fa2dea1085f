// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// An ASCII-armoured OpenPGP message, as GnuPG 2.2.40 wrote it with
//   gpg --armor --symmetric --s2k-count 65536 --output db2024.txt.gpg db2024.txt
// and the passphrase "kiwi-lock" (its defaults otherwise: AES-256, S2K 3
// with SHA-1, the data integrity-protected and compressed with ZIP). It
// holds the year file FF FE and then armouredMessageText() in UTF-16LE.
inline QByteArray armouredMessage()
{
    return QByteArrayLiteral("-----BEGIN PGP MESSAGE-----\n"
                             "\n"
                             "jA0ECQMCDtvsoNeWqrVg0n8BApJIs/u+GOJqQbipgQXqbSoWJ/8DdEsub1UOgZyt\n"
                             "hNKa5/TkydU28lLrsYOiiyIedcdmzPGmq8/Pd2K+BVdJz3nBMjKvtuLmAbBJe0Qd\n"
                             "ql2dz56ZvYk4BWG40OuNSBDQqHAXlGxRVn1ZFKepbs9HFWS4oG1Hi/BGVK7vx7ri\n"
                             "=0KrX\n"
                             "-----END PGP MESSAGE-----\n");
}

inline QString armouredMessageText()
{
    return QStringLiteral("|||| Monday 2024-01-15\r\nArmoured by gpg\r\n");
}
