// The loader of the WebAssembly build. WebAssembly has no shared objects
// here: the module is linked into the program, and the loader's calls that
// the SetupHost simulator makes (dlopen, dlsym, dlclose, dlerror), which the
// link sends here (--wrap), hand out its exports. A path whose file name is the module's opens it, as does the
// program itself; any other is no such file. Loading runs the module's entry
// point for process attach, unloading for a detach by FreeLibrary, so that a
// fresh load starts without the sample actions' values, as a reload does.
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "StaticModule.h"
#include "kvplatform/Resources.h"
#include "kvplatform/Win32.h"

extern const KvResourceModule kModuleResources;
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace {

constexpr const char* kModuleFile = "KVSuiteExt.so";

// The native build's entry glue, which attaches a shared object when it is
// loaded, has nothing that a static link would pull in: the first open
// attaches the module, the last close detaches it.
bool g_attached = false;
int g_opens = 0;
const char* g_error = nullptr;
char g_handle;  // only its address is handed out

bool NamesModule(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash != nullptr ? slash + 1 : path, kModuleFile) == 0;
}

}  // namespace

extern "C" void* __wrap_dlopen(const char* path, int) {
  if (path != nullptr && !NamesModule(path)) {
    g_error = "no such file: this build holds only the module linked into it (KVSuiteExt.so)";
    return nullptr;
  }
  if (!g_attached) DllMain(&kModuleResources, DLL_PROCESS_ATTACH, nullptr);
  g_attached = true;
  ++g_opens;
  return &g_handle;
}

extern "C" void* __wrap_dlsym(void* handle, const char* name) {
  std::size_t count = 0;
  const StaticExport* exports = handle == &g_handle ? StaticExports(&count) : nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(exports[i].name, name) == 0) return exports[i].entry;
  }
  g_error = "no such export";
  return nullptr;
}

extern "C" int __wrap_dlclose(void* handle) {
  if (handle != &g_handle || g_opens == 0) return -1;
  if (--g_opens == 0) {
    DllMain(&kModuleResources, DLL_PROCESS_DETACH, nullptr);
    g_attached = false;
  }
  return 0;
}

extern "C" char* __wrap_dlerror() {
  const char* error = g_error;
  g_error = nullptr;
  return const_cast<char*>(error);
}

// A WebAssembly program has no loaded objects with program headers to walk:
// the module holds no thread-local storage segment, as the DLL has no TLS
// directory, and the platform layer lets it turn thread notifications off.
extern "C" int dl_iterate_phdr(int (*)(dl_phdr_info*, std::size_t, void*), void*) { return 0; }
