// The processor's choice of kernel builds (see kernelcpu.h).
#include "context/kernelcpu.h"

#if HUFF_CONTEXT_HAS_FAST_BUILD
#include <cpuid.h>
#endif

namespace huff {

#if HUFF_CONTEXT_HAS_FAST_BUILD
// Reads MOVBE from cpuid leaf 1 and BMI2 from leaf 7, and contextFastBuild keeps the joint answer;
// a leaf the processor lacks counts as a no.
static bool askProcessor() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_MOVBE) == 0) return false;
  // This call overwrites ecx, so MOVBE had to be tested before it.
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_BMI2) != 0;
}
#endif

bool contextFastBuild() {
#if HUFF_CONTEXT_HAS_FAST_BUILD
  // The first call runs the query; concurrent first callers wait for its result.
  static const bool fast = askProcessor();
  return fast;
#else
  return false;
#endif
}

}  // namespace huff
