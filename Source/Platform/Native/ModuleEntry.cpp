// Loads and unloads a native module the way the Windows loader does: its
// DllMain sees process attach when the shared object is loaded and process
// detach when it is unloaded, with the module's resource directory as its
// instance handle.
#include "kvplatform/Resources.h"
#include "kvplatform/Win32.h"

extern const KvResourceModule kModuleResources;
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

__attribute__((constructor)) void AttachModule() {
  DllMain(&kModuleResources, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachModule() {
  DllMain(&kModuleResources, DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
