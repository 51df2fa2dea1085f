// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_limits.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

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

namespace processoutput {

namespace {

std::mutex mutedMutex;
int mutedCount = 0;
int keptStandardError = -1; // the real one while muted; -1 when it could not be kept

} // namespace

LibraryOutputMuted::LibraryOutputMuted()
{
    const std::lock_guard<std::mutex> guard(mutedMutex);
    if (mutedCount++ > 0)
        return;
    std::fflush(stderr);
    // Above 2, so that the kept one can never be taken for a standard stream.
    keptStandardError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (keptStandardError < 0)
        return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        ::close(keptStandardError);
        keptStandardError = -1;
    }
    if (null >= 0)
        ::close(null);
}

LibraryOutputMuted::~LibraryOutputMuted()
{
    const std::lock_guard<std::mutex> guard(mutedMutex);
    if (--mutedCount > 0 || keptStandardError < 0)
        return;
    std::fflush(stderr);
    while (::dup2(keptStandardError, STDERR_FILENO) < 0 && errno == EINTR) {
    }
    ::close(keptStandardError);
    keptStandardError = -1;
}

} // namespace processoutput
