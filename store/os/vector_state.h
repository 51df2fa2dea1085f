// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// On x86 processors with AVX, code that leaves the upper halves of the
// vector registers in use (something during the GUI's start-up does, and
// nothing in a running window need clear them) makes every later SSE
// instruction wait on those halves. The OpenPGP library's hashing and
// cipher code is SSE: with the registers in that state, the key derivation
// of every save and read takes about 2.5 times as long. Clearing the state
// first costs one instruction.
namespace vectorstate {

// Marks the upper halves unused where the processor has them; elsewhere
// does nothing.
void clearUpperHalves();

} // namespace vectorstate
