// Which build of the context kernels the processor takes: each kernel is
// compiled for any x86-64 and again for processors with BMI2, whose shifts
// take their counts from any register, and MOVBE, which loads and swaps
// bytes in one instruction.
#pragma once

// The attributes of the second build, and what keeps GCC from gathering the
// lanes of a kernel into vector registers and back at every step.
#if defined(__x86_64__) && defined(__GNUC__)
#define HUFF_CONTEXT_HAS_FAST_BUILD 1
#if defined(__clang__)
#define HUFF_CONTEXT_SCALAR
#else
#define HUFF_CONTEXT_SCALAR gnu::optimize("no-tree-slp-vectorize")
#endif
#define HUFF_CONTEXT_FAST gnu::target("bmi2,movbe"), HUFF_CONTEXT_SCALAR
#else
#define HUFF_CONTEXT_HAS_FAST_BUILD 0
#define HUFF_CONTEXT_SCALAR
#endif

namespace huff {

// Whether the processor has BMI2 and MOVBE: asked once (cpuid is slow where
// a hypervisor answers it), the same for the whole run.
bool contextFastBuild();

}  // namespace huff
