// SPDX-License-Identifier: GPL-3.0-or-later
#include "text_memory.h"

#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

// Below this, huge pages would mostly hold nothing.
constexpr qint64 hugePageBytes = 2 << 20;

} // namespace

TextMemory::TextMemory(char16_t *start, qint64 chars, qint64 mappedBytes, bool mapped)
    : start(start), chars(chars), mappedBytes(mappedBytes), mapped(mapped)
{
}

TextMemory::~TextMemory()
{
#ifdef Q_OS_LINUX
    if (mapped) {
        ::munmap(start, size_t(mappedBytes));
        return;
    }
#endif
    std::free(start);
}

std::shared_ptr<TextMemory> TextMemory::allocate(qint64 chars)
{
    if (chars <= 0)
        chars = 1;
    const qint64 wanted = chars * qint64(sizeof(char16_t));
#ifdef Q_OS_LINUX
    if (wanted >= hugePageBytes / 2) {
        // A mapping of whole huge pages, aligned to one, so every page of it
        // can be a huge page.
        const qint64 rounded = (wanted + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
        void *mapping = ::mmap(nullptr, size_t(rounded + hugePageBytes), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            auto *base = static_cast<char *>(mapping);
            const quintptr misalignment = quintptr(base) % quintptr(hugePageBytes);
            const qint64 head = misalignment ? hugePageBytes - qint64(misalignment) : 0;
            if (head > 0)
                ::munmap(base, size_t(head));
            const qint64 tail = hugePageBytes - head;
            if (tail > 0)
                ::munmap(base + head + rounded, size_t(tail));
            char *aligned = base + head;
            // Only a hint: without huge pages the memory works all the same.
            ::madvise(aligned, size_t(rounded), MADV_HUGEPAGE);
            return std::shared_ptr<TextMemory>(new TextMemory(
                    reinterpret_cast<char16_t *>(aligned), rounded / 2, rounded, true));
        }
    }
#endif
    auto *memory = static_cast<char16_t *>(std::malloc(size_t(wanted)));
    if (!memory)
        return nullptr;
    return std::shared_ptr<TextMemory>(new TextMemory(memory, chars, wanted, false));
}
