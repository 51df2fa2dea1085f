// SPDX-License-Identifier: GPL-3.0-or-later
#include "passphrase.h"

#include "process_limits.h"

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <cstring>

namespace {
// Room to encode any text that might fit (UTF-8 takes up to three bytes a
// UTF-16 unit), and the terminating zero the OpenPGP library wants.
constexpr size_t bufferBytes = 4096;
}

Passphrase::Passphrase() : buffer(new char[bufferBytes]())
{
    locked = secretmemory::lock(buffer, bufferBytes);
}

Passphrase::Passphrase(QStringView text) : Passphrase()
{
    // Encoded straight into the locked buffer when it fits: no QByteArray
    // copy of the passphrase is made on the way.
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    if (toUtf8.requiredSpace(text.size()) < qsizetype(bufferBytes)) {
        char *end = toUtf8.appendToBuffer(buffer, text);
        size = end - buffer;
    }
    if (size > maxBytes) {
        secretmemory::wipe(buffer, bufferBytes);
        size = maxBytes + 1; // too long, and so not valid
    }
    if (size == 0 && !text.isEmpty())
        size = maxBytes + 1;
}

Passphrase::Passphrase(QByteArrayView utf8) : Passphrase()
{
    take(utf8);
}

Passphrase::~Passphrase()
{
    secretmemory::wipe(buffer, bufferBytes);
    if (locked)
        secretmemory::unlock(buffer, bufferBytes);
    delete[] buffer;
}

void Passphrase::take(QByteArrayView utf8)
{
    if (utf8.size() > maxBytes) {
        size = maxBytes + 1;
        return;
    }
    std::memcpy(buffer, utf8.data(), size_t(utf8.size()));
    size = utf8.size();
}

bool Passphrase::isValid() const
{
    return size > 0 && size <= maxBytes && !std::memchr(buffer, 0, size_t(size));
}

bool Passphrase::sameAs(const Passphrase &other) const
{
    return size == other.size && std::memcmp(buffer, other.buffer, size_t(size)) == 0;
}

// A text shared with another holder (or a literal) is that holder's to wipe:
// detaching would only wipe a fresh copy.
void Passphrase::wipeText(QString *text)
{
    if (text->isDetached())
        secretmemory::wipe(text->data(), size_t(text->size()) * sizeof(QChar));
    text->clear();
}

void Passphrase::wipeBytes(QByteArray *bytes)
{
    if (bytes->isDetached())
        secretmemory::wipe(bytes->data(), size_t(bytes->size()));
    bytes->clear();
}
