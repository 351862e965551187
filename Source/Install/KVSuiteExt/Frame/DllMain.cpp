// Load and unload: record the instance for string loads, turn off thread
// notifications, and free the sample actions' strings on unload.
#include "Frame/Module.h"
#include "Samples/Samples.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    SetModuleInstance(instance);
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    ReleaseSampleParameters();
  }
  return TRUE;
}
