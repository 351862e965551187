// A module with nothing but the string table of StringBlocks.rc, and no
// thread-local storage: the loader lets it turn its thread notifications off.
// Natively its entry point also tells, when KV_REPORT_DETACH is set, what the
// process detach was given: "process detach: reserved=null" (an unload) or
// "reserved=non-null" (the process ending), as the Windows loader passes it.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI FixtureMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#else
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "kvplatform/Win32.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && std::getenv("KV_REPORT_DETACH") != nullptr) {
    const char* line = reserved != nullptr ? "process detach: reserved=non-null\n" : "process detach: reserved=null\n";
    if (write(STDOUT_FILENO, line, std::strlen(line)) < 0) return TRUE;
  }
  return TRUE;
}
#endif
