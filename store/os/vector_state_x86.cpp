// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector_state.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

namespace vectorstate {
namespace {

__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

} // namespace

void clearUpperHalves()
{
    // Asked once: the processor and the system both have to allow AVX, or
    // the instruction is not there.
    static const bool haveAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    if (haveAvx)
        zeroUpper();
}

} // namespace vectorstate

#else

namespace vectorstate {

void clearUpperHalves() {}

} // namespace vectorstate

#endif
