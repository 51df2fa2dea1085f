// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// A core dump would hold whatever the diary had in memory: the words of the
// day, a year file read whole, unsaved text. The program switches its own
// core dumps off at start unless the environment variable
// QUILLORY_CORE_DUMPS is set to 1 (for debugging a crash).
namespace processlimits {

// Returns whether core dumps stay allowed.
bool keepTextOutOfCoreDumps();

} // namespace processlimits

// Memory that holds a passphrase: kept out of swap where the system allows it
// (mlock may be refused, by the memory-lock limit: then it is only wiped),
// and wiped in a way the compiler cannot leave out.
namespace secretmemory {

bool lock(void *start, size_t bytes);
void unlock(void *start, size_t bytes);
void wipe(void *start, size_t bytes);

} // namespace secretmemory
