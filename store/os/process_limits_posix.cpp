// SPDX-License-Identifier: GPL-3.0-or-later
#include "process_limits.h"

#include <QByteArray>

#include <cstdlib>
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
