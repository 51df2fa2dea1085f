// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <memory>

// Memory for the big texts the search reads once and keeps. Where the system
// offers huge pages (Linux: transparent huge pages on request), the memory
// asks for them: filling 10 MB of fresh memory then takes a handful of page
// faults instead of thousands, which otherwise cost more than reading and
// searching the text together. Elsewhere it is ordinary heap memory.
class TextMemory
{
public:
    // Room for at least chars UTF-16 code units; nullptr when there is none.
    static std::shared_ptr<TextMemory> allocate(qint64 chars);
    ~TextMemory();
    TextMemory(const TextMemory &) = delete;
    TextMemory &operator=(const TextMemory &) = delete;

    char16_t *data() const { return start; }
    qint64 capacity() const { return chars; } // in UTF-16 code units
    qint64 bytes() const { return mappedBytes; }

private:
    TextMemory(char16_t *start, qint64 chars, qint64 mappedBytes, bool mapped);
    char16_t *start;
    qint64 chars;
    qint64 mappedBytes;
    bool mapped;
};
