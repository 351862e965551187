/* A DLL with a stack buffer that a caller can overflow and an indirect call
 * through a table of two functions, built as the shipped DLL is (and once
 * without its hardening), so that tests can see the guards act. */
#include <windows.h>

#include "Frame/StackGuard.h"

/* Copies `text` into a 16-byte buffer with no bound: what an unchecked copy
 * of a host string into a fixed array would do. */
__declspec(dllexport) void Overflow(const char* text) {
  volatile char buffer[16];
  for (int i = 0; text[i] != '\0'; ++i) buffer[i] = text[i];
  (void)buffer[0];
}

/* Address-taken: reached only through the table below. */
static int Doubled(int value) { return 2 * value; }
static int Negated(int value) { return -value; }
/* Called directly, never through a pointer: not a valid indirect target. */
__attribute__((noinline)) static int Squared(int value) { return value * value; }

static int (*const kOperations[])(int) = {Doubled, Negated};

__declspec(dllexport) int Apply(int which, int value) { return kOperations[which & 1](value) + Squared(value); }

/* The stack guard's address, for a test that compares it between loads. */
__declspec(dllexport) uintptr_t* StackGuard(void) { return &__stack_chk_guard; }

BOOL WINAPI FixtureMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) SeedStackGuard(instance);
  return TRUE;
}
