// Loads and unloads a native module the way the Windows loader does: its
// DllMain sees process attach when the shared object is loaded and process
// detach when it is unloaded, with the module's resource directory as its
// instance handle. An unload at process termination passes a non-null
// `reserved`, as Windows does; an unload by dlclose passes null, as
// FreeLibrary does.
#include "kvplatform/Loader.h"
#include "kvplatform/Resources.h"
#include "kvplatform/Win32.h"

extern const KvResourceModule kModuleResources;
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

int g_processTermination = 0;  // only its address is passed

__attribute__((constructor)) void AttachModule() {
  KvWatchProcessEnd();
  DllMain(&kModuleResources, DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachModule() {
  DllMain(&kModuleResources, DLL_PROCESS_DETACH, KvProcessIsEnding() ? &g_processTermination : nullptr);
}

}  // namespace
