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

// librnp writes lines of its own to the standard error output when a step
// inside it fails (two for every wrong passphrase), and Debian builds it with
// that logging always on: neither its RNP_LOG_CONSOLE switch nor
// rnp_ffi_set_log_fd reaches those lines. While one of these lives, the
// process's standard error output goes to /dev/null: the first one made on
// any thread turns it away, the last one gone brings it back. What is
// written there meanwhile is lost, whoever writes it, so it is kept around
// the library's calls only.
namespace processoutput {

class LibraryOutputMuted
{
public:
    LibraryOutputMuted();
    ~LibraryOutputMuted();
    LibraryOutputMuted(const LibraryOutputMuted &) = delete;
    LibraryOutputMuted &operator=(const LibraryOutputMuted &) = delete;
};

} // namespace processoutput
