// The stack guard of the Windows module: the value that each protected
// frame's copy is checked against on return, and what happens when a copy
// no longer matches.
#pragma once

// The value a loader looks for in the load configuration's security cookie
// before it replaces it with a random one.
#define KV_STACK_GUARD_DEFAULT 0xBB40E64Eu
#define KV_FAST_FAIL_AVAILABLE 23
#define KV_FAST_FAIL_STACK_COOKIE 2
#define KV_STATUS_STACK_BUFFER_OVERRUN 0xC0000409u

#if defined(_WIN32)
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif
extern uintptr_t __stack_chk_guard;
__attribute__((noreturn)) void __stack_chk_fail(void);
// Gives the guard a value of this load where the loader left the default.
void SeedStackGuard(HINSTANCE instance);
#ifdef __cplusplus
}
#endif
#else
#include "Frame/Platform.h"

// The native module's guard is the C library's, set before the module loads.
inline void SeedStackGuard(HINSTANCE) {}
#endif
