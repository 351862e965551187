#include "Frame/Module.h"

namespace kvsuite {

namespace {

HINSTANCE g_instance = nullptr;

// The lock's life: not made, being made by one thread, made. Plain
// constant-initialised data, so that nothing runs for it at load or exit.
constexpr LONG kUnmade = 0;
constexpr LONG kMaking = 1;
constexpr LONG kMade = 2;
volatile LONG g_lockState = kUnmade;
CRITICAL_SECTION g_lock;

// Makes the lock once; a thread that finds another one making it waits for
// that to end. Windows XP has no one-time initialisation of its own.
bool MadeLock() {
  for (;;) {
    const LONG state = InterlockedCompareExchange(&g_lockState, kMaking, kUnmade);
    if (state == kMade) return true;
    if (state == kUnmade) {
      // Only out of memory makes this fail (before Windows Vista); the next
      // caller tries again.
      const bool made = InitializeCriticalSectionAndSpinCount(&g_lock, /*spinCount=*/0) != FALSE;
      InterlockedExchange(&g_lockState, made ? kMade : kUnmade);
      return made;
    }
    Sleep(0);
  }
}

}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

ModuleLock::ModuleLock() : held_(MadeLock()) {
  if (held_) EnterCriticalSection(&g_lock);
}

ModuleLock::~ModuleLock() {
  if (held_) LeaveCriticalSection(&g_lock);
}

void DeleteModuleLock() {
  if (g_lockState != kMade) return;
  DeleteCriticalSection(&g_lock);
  g_lockState = kUnmade;
}

}  // namespace kvsuite
