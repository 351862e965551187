#include "ModuleExits.h"

#if defined(_WIN32)
#include <windows.h>

#include "ImportPatch.h"
#endif

#include "Running.h"

namespace kvhost {

#if defined(_WIN32)

namespace {

void WINAPI HookExitProcess(UINT) { EndCutShort(); }
void __cdecl HookExit(int) { EndCutShort(); }

// The C runtimes a DLL may take exit from: the system's, and the universal one of newer compilers.
constexpr struct {
  const char* dll;
  const char* function;
  bool system;  // ExitProcess, else a C runtime's exit
} kExits[] = {
    {"kernel32.dll", "ExitProcess", true},
    {"msvcrt.dll", "exit", false},
    {"msvcrt.dll", "_exit", false},
    {"api-ms-win-crt-runtime-l1-1-0.dll", "exit", false},
    {"api-ms-win-crt-runtime-l1-1-0.dll", "_exit", false},
    {"api-ms-win-crt-runtime-l1-1-0.dll", "quick_exit", false},
};

}  // namespace

void GuardExits(const sim::Module& module) {
  // A module that imports none of them has no exit to redirect.
  for (const auto& row : kExits) {
    PatchImport(static_cast<HMODULE>(module.handle()), row.dll, row.function,
                row.system ? reinterpret_cast<void*>(HookExitProcess) : reinterpret_cast<void*>(HookExit));
  }
}

#else

void GuardExits(const sim::Module&) {}

#endif

}  // namespace kvhost
