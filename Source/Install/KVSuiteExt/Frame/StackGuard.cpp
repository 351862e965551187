// The module's stack guard and its failure path. The guard is the security
// cookie of the load configuration, which the loader randomises before the
// entry point runs.
#include "Frame/StackGuard.h"

extern "C" {

uintptr_t __stack_chk_guard = KV_STACK_GUARD_DEFAULT;

// A loader that does not read the load configuration leaves the default. The
// time stamp counter and the addresses of this load then make a value that
// differs from load to load, with no call that could load a module under the
// loader lock. Not itself protected: it changes the value that its own frame
// would be checked against.
__attribute__((no_stack_protector)) void SeedStackGuard(HINSTANCE instance) {
  if (__stack_chk_guard != KV_STACK_GUARD_DEFAULT) return;
  unsigned low = 0;
  unsigned high = 0;
  __asm__ volatile("rdtsc" : "=a"(low), "=d"(high));
  uintptr_t seed = low ^ (static_cast<uintptr_t>(high) << 16) ^ reinterpret_cast<uintptr_t>(instance) ^
                   reinterpret_cast<uintptr_t>(&low);
  if (seed == KV_STACK_GUARD_DEFAULT || seed == 0) seed ^= 0x47C3A5E1u;
  __stack_chk_guard = seed;
}

// Ends the process at once: a smashed frame must not return, unwind, or run
// an exception handler that the overflow may have overwritten. Where Windows
// has the fast-fail interrupt, it ends the process without running any
// handler; elsewhere the process terminates itself with the same status.
void __stack_chk_fail(void) {
  if (IsProcessorFeaturePresent(KV_FAST_FAIL_AVAILABLE)) {
    __asm__ volatile("int $0x29" : : "c"(KV_FAST_FAIL_STACK_COOKIE));
  }
  TerminateProcess(GetCurrentProcess(), KV_STATUS_STACK_BUFFER_OVERRUN);
  __builtin_unreachable();
}

}  // extern "C"
