// SPDX-License-Identifier: GPL-3.0-or-later
#include "openpgp_codec.h"

#include "passphrase.h"
#include "process_limits.h"
#include "vector_state.h"

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstring>
#include <memory>

namespace openpgp {

namespace {

// One library context per call: no key ring is loaded, and calls on
// different threads (the search reads off the GUI thread) share nothing.
struct Ffi
{
    rnp_ffi_t ffi = nullptr;
    ~Ffi()
    {
        if (ffi)
            rnp_ffi_destroy(ffi);
    }
};

// The library asks for the passphrase through this, and copies it into
// memory of its own that it wipes. It asks again after a wrong one; the one
// passphrase there is is handed out once.
struct PassphraseRequest
{
    const Passphrase *passphrase;
    int asked = 0;
};

bool providePassphrase(rnp_ffi_t, void *context, rnp_key_handle_t, const char *, char buf[],
                       size_t bufLength)
{
    auto *request = static_cast<PassphraseRequest *>(context);
    const QByteArrayView utf8 = request->passphrase->utf8();
    // A passphrase with a NUL byte would be taken as its part before it.
    if (request->asked++ > 0 || size_t(utf8.size()) + 1 > bufLength
        || !request->passphrase->isValid())
        return false;
    if (!utf8.isEmpty())
        std::memcpy(buf, utf8.data(), size_t(utf8.size()));
    buf[utf8.size()] = '\0';
    return true;
}

bool openLibrary(Ffi *ffi, PassphraseRequest *request, QString *reason)
{
    if (rnp_ffi_create(&ffi->ffi, "GPG", "GPG") != RNP_SUCCESS
        || rnp_ffi_set_pass_provider(ffi->ffi, providePassphrase, request) != RNP_SUCCESS) {
        *reason = QStringLiteral("the OpenPGP library could not be started");
        return false;
    }
    return true;
}

struct Pieces
{
    const QByteArrayView *at;
    const QByteArrayView *end;
    qsizetype offset = 0;
};

bool readPieces(void *context, void *buf, size_t len, size_t *read)
{
    auto *pieces = static_cast<Pieces *>(context);
    size_t done = 0;
    while (done < len && pieces->at != pieces->end) {
        const QByteArrayView piece = *pieces->at;
        const size_t left = size_t(piece.size() - pieces->offset);
        const size_t n = std::min(left, len - done);
        // An empty piece may have no memory at all; memcpy must not see it.
        if (n > 0)
            std::memcpy(static_cast<char *>(buf) + done, piece.data() + pieces->offset, n);
        done += n;
        pieces->offset += qsizetype(n);
        if (pieces->offset == piece.size()) {
            ++pieces->at;
            pieces->offset = 0;
        }
    }
    *read = done;
    return true;
}

struct Writer
{
    const std::function<bool(QByteArrayView chunk)> *write;
    bool failed = false;
};

bool writeMessage(void *context, const void *buf, size_t len)
{
    auto *writer = static_cast<Writer *>(context);
    if (!(*writer->write)(QByteArrayView(static_cast<const char *>(buf), qsizetype(len))))
        writer->failed = true;
    return !writer->failed;
}

struct Content
{
    const std::function<char *(qint64 bytes)> *grow;
    char *memory = nullptr;
    qint64 capacity = 0;
    qint64 size = 0;
};

bool appendToContent(void *context, const void *buf, size_t len)
{
    auto *content = static_cast<Content *>(context);
    const qint64 needed = content->size + qint64(len);
    if (needed > content->capacity) {
        const qint64 wanted = std::max(needed, content->capacity * 2);
        char *memory = (*content->grow)(wanted);
        if (!memory)
            return false;
        content->memory = memory;
        content->capacity = wanted;
    }
    if (len > 0)
        std::memcpy(content->memory + content->size, buf, len);
    content->size = needed;
    return true;
}

QString libraryFailure(rnp_result_t result)
{
    return QStringLiteral("the OpenPGP library failed (%1)").arg(QString::fromUtf8(rnp_result_to_string(result)));
}

QString damageReason()
{
    return QStringLiteral("the file is damaged or cut short");
}

// "-----BEGIN PGP MESSAGE-----" (RFC 4880 6.2), after white space at most:
// what "gpg --armor" and "rnp --armor" write, with LF or CR LF line ends.
bool looksArmoured(QByteArrayView bytes)
{
    qsizetype start = 0;
    while (start < bytes.size() && QByteArrayView(" \t\r\n").contains(bytes.at(start)))
        ++start;
    return bytes.sliced(start).startsWith(QByteArrayView("-----BEGIN PGP MESSAGE-----"));
}

bool appendToBytes(void *context, const void *buf, size_t len)
{
    static_cast<QByteArray *>(context)->append(static_cast<const char *>(buf), qsizetype(len));
    return true;
}

// The binary message an armoured one holds. Its base64 and its checksum
// are the library's to check.
Outcome dearmour(QByteArrayView armoured, QByteArray *message, QString *reason)
{
    rnp_input_t input = nullptr;
    rnp_output_t output = nullptr;
    rnp_result_t result = rnp_input_from_memory(
            &input, reinterpret_cast<const uint8_t *>(armoured.data()), size_t(armoured.size()),
            false);
    if (result == RNP_SUCCESS)
        result = rnp_output_to_callback(&output, appendToBytes, nullptr, message);
    const rnp_result_t prepared = result;
    if (result == RNP_SUCCESS) {
        const processoutput::LibraryOutputMuted muted;
        result = rnp_dearmor(input, output);
    }
    if (output)
        rnp_output_destroy(output);
    if (input)
        rnp_input_destroy(input);
    if (prepared != RNP_SUCCESS) {
        *reason = libraryFailure(prepared);
        return Outcome::Failed;
    }
    if (result != RNP_SUCCESS || message->isEmpty()) {
        *reason = damageReason();
        return Outcome::Damaged;
    }
    return Outcome::Done;
}

} // namespace

QString wrongPassphraseReason()
{
    return QStringLiteral("the passphrase is not the one it was encrypted with");
}

bool looksEncrypted(QByteArrayView bytes)
{
    // Packet tag 3, in the new format (0xC3) or the old (0x8C..0x8F).
    if (bytes.isEmpty())
        return false;
    const unsigned char first = static_cast<unsigned char>(bytes.front());
    return first == 0xC3 || (first >= 0x8C && first <= 0x8F);
}

Outcome encrypt(const Passphrase &passphrase, std::initializer_list<QByteArrayView> pieces,
                QByteArray *message, QString *reason)
{
    qsizetype total = 0;
    for (const QByteArrayView piece : pieces)
        total += piece.size();
    message->clear();
    message->reserve(total + 256);
    const std::function<bool(QByteArrayView)> append = [message](QByteArrayView chunk) {
        message->append(chunk);
        return true;
    };
    const Outcome outcome = encrypt(passphrase, pieces, append, reason);
    if (outcome != Outcome::Done)
        message->clear();
    return outcome;
}

Outcome encrypt(const Passphrase &passphrase, std::initializer_list<QByteArrayView> pieces,
                const std::function<bool(QByteArrayView chunk)> &write, QString *reason)
{
    PassphraseRequest request{&passphrase};
    Ffi ffi;
    if (!openLibrary(&ffi, &request, reason))
        return Outcome::Failed;
    Pieces source{pieces.begin(), pieces.end()};
    while (source.at != source.end && source.at->isEmpty())
        ++source.at;
    Writer writer{&write};
    rnp_input_t input = nullptr;
    rnp_output_t output = nullptr;
    rnp_op_encrypt_t op = nullptr;
    rnp_result_t result = rnp_input_from_callback(&input, readPieces, nullptr, &source);
    if (result == RNP_SUCCESS)
        result = rnp_output_to_callback(&output, writeMessage, nullptr, &writer);
    if (result == RNP_SUCCESS)
        result = rnp_op_encrypt_create(&op, ffi.ffi, input, output);
    // The passphrase comes through the provider, so that the library holds
    // it only in memory it wipes. Its key is made here, not when the
    // message is.
    if (result == RNP_SUCCESS) {
        vectorstate::clearUpperHalves();
        result = rnp_op_encrypt_add_password(op, nullptr, "SHA256", s2kIterations, "AES256");
    }
    if (result == RNP_SUCCESS)
        result = rnp_op_encrypt_set_cipher(op, "AES256");
    if (result == RNP_SUCCESS)
        result = rnp_op_encrypt_set_aead(op, "None");
    if (result == RNP_SUCCESS)
        result = rnp_op_encrypt_set_compression(op, "Uncompressed", 0);
    if (result == RNP_SUCCESS)
        result = rnp_op_encrypt_set_armor(op, false);
    if (result == RNP_SUCCESS) {
        vectorstate::clearUpperHalves();
        const processoutput::LibraryOutputMuted muted;
        result = rnp_op_encrypt_execute(op);
    }
    if (op)
        rnp_op_encrypt_destroy(op);
    if (output)
        rnp_output_destroy(output);
    if (input)
        rnp_input_destroy(input);
    // Checked after the output is gone: it may hand over its last bytes
    // only then, when the library's result is already in.
    if (result != RNP_SUCCESS || writer.failed) {
        if (!writer.failed)
            *reason = libraryFailure(result);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

Outcome decrypt(const Passphrase &passphrase, QByteArrayView message,
                const std::function<char *(qint64 bytes)> &grow, qint64 *size, QString *reason)
{
    *size = 0;
    // An armoured file is read as the message it holds; it is written back
    // binary, as every file of the diary is, at its next save.
    QByteArray dearmoured;
    if (looksArmoured(message)) {
        const Outcome outcome = dearmour(message, &dearmoured, reason);
        if (outcome != Outcome::Done)
            return outcome;
        message = dearmoured;
    }
    if (!looksEncrypted(message)) {
        *reason = QStringLiteral("it is not an OpenPGP message encrypted with a passphrase");
        return Outcome::Damaged;
    }
    PassphraseRequest request{&passphrase};
    Ffi ffi;
    if (!openLibrary(&ffi, &request, reason))
        return Outcome::Failed;
    Content content{&grow};
    rnp_input_t input = nullptr;
    rnp_output_t output = nullptr;
    rnp_op_verify_t op = nullptr;
    rnp_result_t result = rnp_input_from_memory(
            &input, reinterpret_cast<const uint8_t *>(message.data()), size_t(message.size()), false);
    if (result == RNP_SUCCESS)
        result = rnp_output_to_callback(&output, appendToContent, nullptr, &content);
    if (result == RNP_SUCCESS)
        result = rnp_op_verify_create(&op, ffi.ffi, input, output);
    const rnp_result_t prepared = result;
    if (result == RNP_SUCCESS) {
        vectorstate::clearUpperHalves();
        const processoutput::LibraryOutputMuted muted;
        result = rnp_op_verify_execute(op);
    }
    bool protectedWell = false;
    char *mode = nullptr;
    if (result == RNP_SUCCESS
        && rnp_op_verify_get_protection_info(op, &mode, nullptr, &protectedWell) == RNP_SUCCESS) {
        // Without the modification detection code an altered file would
        // read as sound.
        protectedWell = protectedWell && mode && std::strcmp(mode, "none") != 0
                && std::strcmp(mode, "cfb") != 0;
    }
    if (mode)
        rnp_buffer_destroy(mode);
    if (op)
        rnp_op_verify_destroy(op);
    if (output)
        rnp_output_destroy(output);
    if (input)
        rnp_input_destroy(input);
    if (result == RNP_SUCCESS && protectedWell) {
        *size = content.size;
        return Outcome::Done;
    }
    if (content.memory)
        secretmemory::wipe(content.memory, size_t(content.size));
    if (prepared != RNP_SUCCESS) {
        *reason = libraryFailure(prepared);
        return Outcome::Failed;
    }
    // The passphrase was tried and nothing came out: the key it makes does
    // not open the message. Content that came out and then failed its check,
    // or a message that could not be parsed, is damage.
    if (result != RNP_SUCCESS && request.asked > 0 && content.size == 0
        && (result == RNP_ERROR_BAD_PASSWORD || result == RNP_ERROR_NO_SUITABLE_KEY
            || result == RNP_ERROR_DECRYPT_FAILED)) {
        *reason = wrongPassphraseReason();
        return Outcome::WrongPassphrase;
    }
    // The library's code for damage says nothing more ("Unknown error",
    // "Bad state" and the like).
    *reason = result == RNP_SUCCESS
            ? QStringLiteral("it is not protected against changes (no integrity check)")
            : damageReason();
    return Outcome::Damaged;
}

Outcome decrypt(const Passphrase &passphrase, QByteArrayView message, QByteArray *content,
                QString *reason)
{
    const auto grow = [content](qint64 bytes) {
        // A copy left behind by a move is wiped before it goes.
        QByteArray bigger(qsizetype(bytes), Qt::Uninitialized);
        std::memcpy(bigger.data(), content->constData(), size_t(content->size()));
        Passphrase::wipeBytes(content);
        *content = std::move(bigger);
        return content->data();
    };
    qint64 size = 0;
    content->clear();
    const Outcome outcome = decrypt(passphrase, message, grow, &size, reason);
    content->truncate(qsizetype(size));
    return outcome;
}

} // namespace openpgp
