// The module's entry point, called by the loader with its lock held: it
// records the instance for string loads and turns off thread notifications
// at load, and frees the sample actions' strings when FreeLibrary unloads
// the module. At process termination (`reserved` not null) it frees nothing:
// the other DLLs, the string allocator's among them, may be gone already,
// and the process's memory goes with it. It is not itself protected by the
// stack guard, which it may set.
#include "Frame/Module.h"
#include "Frame/StackGuard.h"
#include "Samples/Samples.h"

extern "C" __attribute__((no_stack_protector)) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    SeedStackGuard(instance);
    kvsuite::SetModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    kvsuite::ReleaseSampleParameters();
  }
  return TRUE;
}
