// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QStringView>

// A diary's passphrase, as UTF-8, in memory of its own: kept out of swap
// where the system allows it and wiped when the object goes. Nothing else
// should hold it longer than it takes to hand it here: a QString a dialog
// read it into is wiped by wipeText as soon as this holds it.
class Passphrase
{
public:
    // The longest passphrase taken, in UTF-8 bytes; longer ones are refused
    // (isValid), never cut short. The OpenPGP library takes no more: it asks
    // for the passphrase into 256 bytes, its terminating zero included.
    static constexpr qsizetype maxBytes = 255;

    Passphrase();
    explicit Passphrase(QStringView text);
    explicit Passphrase(QByteArrayView utf8);
    ~Passphrase();
    Passphrase(const Passphrase &) = delete;
    Passphrase &operator=(const Passphrase &) = delete;

    // Not empty, not too long, and without a NUL byte: the OpenPGP library
    // takes a passphrase as a C string and would cut it short there.
    bool isValid() const;
    QByteArrayView utf8() const { return QByteArrayView(buffer, size); }
    bool sameAs(const Passphrase &other) const;

    // Overwrites a text that held a passphrase, where it lies.
    static void wipeText(QString *text);
    static void wipeBytes(QByteArray *bytes);

private:
    void take(QByteArrayView utf8);

    char *buffer;
    qsizetype size = 0;
    bool locked = false;
};
