// What the processor can do, for the few loops over a whole text that have a
// wider form for AVX2 (the release is built for the x86-64 baseline).
//
// It is read from the C library's record of the processor, which it takes at
// every start anyway, and never with __builtin_cpu_supports: that links in
// libgcc's own probe, which runs at start-up whether a file is read or not and
// executes CPUID twenty-two times, each a trap to the hypervisor on a virtual
// machine, which costs more than the check it would choose a loop for.
#pragma once

#if defined(__x86_64__) && __has_include(<sys/platform/x86.h>)
#include <immintrin.h>
// The C library's header is C, where _Bool is a keyword; GCC knows it in C++
// too, Clang does not.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define SKIM_HAS_AVX2_FORMS 1
#endif

namespace host {

inline bool HasAvx2() {
#if SKIM_HAS_AVX2_FORMS
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return false;
#endif
}

}  // namespace host
