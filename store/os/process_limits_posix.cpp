// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_limits.h"

#include <QByteArray>

#include <cstdlib>
#include <sys/mman.h>
#include <sys/resource.h>

namespace processlimits {

bool keepTextOutOfCoreDumps()
{
    const char *wanted = std::getenv("QUILLORY_CORE_DUMPS");
    if (wanted && QByteArray(wanted) == "1")
        return true;
    // The hard limit too, so that nothing later in the process raises it.
    const struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    return false;
}

} // namespace processlimits

namespace secretmemory {

bool lock(void *start, size_t bytes)
{
    return bytes == 0 || ::mlock(start, bytes) == 0;
}

void unlock(void *start, size_t bytes)
{
    if (bytes != 0)
        ::munlock(start, bytes);
}

void wipe(void *start, size_t bytes)
{
    // A volatile write per byte is not removed as a dead store.
    volatile unsigned char *p = static_cast<volatile unsigned char *>(start);
    for (size_t i = 0; i < bytes; ++i)
        p[i] = 0;
}

} // namespace secretmemory
