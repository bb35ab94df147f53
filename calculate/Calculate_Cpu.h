#pragma once

// Whether this processor runs the AVX2 paths compiled with
// __attribute__((target("avx2"))); asked once per program.
#if defined(__x86_64__) && defined(__GNUC__)
#define VMQ_HAS_AVX2_PATHS 1
#endif

namespace Calculate {

inline bool Cpu_HasAvx2()
{
#ifdef VMQ_HAS_AVX2_PATHS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

} // namespace Calculate
