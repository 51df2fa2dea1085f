// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A core dump would hold whatever the diary had in memory: the words of the
// day, a year file read whole, unsaved text. The program switches its own
// core dumps off at start unless the environment variable
// QUILLORY_CORE_DUMPS is set to 1 (for debugging a crash).
namespace processlimits {

// Returns whether core dumps stay allowed.
bool keepTextOutOfCoreDumps();

} // namespace processlimits
