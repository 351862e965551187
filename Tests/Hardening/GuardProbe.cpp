// Loads a DLL and shows its stack guard at work, in a process of its own:
//   GuardProbe DLL guard     loads DLL twice (freeing it in between) and
//                            prints the guard of each load, read through the
//                            load configuration's security cookie
//   GuardProbe DLL overflow  overflows the DLL's exported Overflow buffer
//                            with 'A's; returning from it exits with 3
//   GuardProbe DLL overflow-without-fast-fail
//                            the same, with the DLL told that the processor
//                            has no fast-fail interrupt, as Windows before 8
//                            tells it: its TerminateProcess call is printed
//                            ("TerminateProcess 0x...") and then made
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ImportPatch.h"
#include "setuphostsim/Module.h"

namespace {

constexpr int kBadArguments = 2;
constexpr int kReturned = 3;

// The value that the loaded image's security cookie points at, or 0.
uintptr_t LoadedGuard(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG];
  if (directory.VirtualAddress == 0) return 0;
  const auto* config = reinterpret_cast<const IMAGE_LOAD_CONFIG_DIRECTORY32*>(base + directory.VirtualAddress);
  if (config->SecurityCookie == 0) return 0;
  return *reinterpret_cast<const uintptr_t*>(static_cast<uintptr_t>(config->SecurityCookie));
}

// The processor feature that Windows 8 and later report, and the fast-fail
// interrupt that comes with it.
constexpr DWORD kFastFailAvailable = 23;

BOOL WINAPI WithoutFastFail(DWORD feature) {
  return feature == kFastFailAvailable ? FALSE : IsProcessorFeaturePresent(feature);
}

BOOL WINAPI PrintedTerminate(HANDLE process, UINT status) {
  std::printf("TerminateProcess 0x%08x\n", status);
  std::fflush(stdout);
  return TerminateProcess(process, status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return kBadArguments;
  const std::string path = sim::Module::NextToProgram(argv[1]);
  if (std::strcmp(argv[2], "guard") == 0) {
    for (int load = 0; load < 2; ++load) {
      HMODULE module = LoadLibraryA(path.c_str());
      if (module == nullptr) return kBadArguments;
      std::printf("guard 0x%08lx\n", static_cast<unsigned long>(LoadedGuard(module)));
      FreeLibrary(module);
    }
    return 0;
  }
  const bool withoutFastFail = std::strcmp(argv[2], "overflow-without-fast-fail") == 0;
  if (std::strcmp(argv[2], "overflow") == 0 || withoutFastFail) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return kBadArguments;
    if (withoutFastFail && (PatchImport(module, "kernel32.dll", "IsProcessorFeaturePresent",
                                        reinterpret_cast<void*>(WithoutFastFail)) == nullptr ||
                            PatchImport(module, "kernel32.dll", "TerminateProcess",
                                        reinterpret_cast<void*>(PrintedTerminate)) == nullptr)) {
      std::printf("the DLL does not import the feature check and TerminateProcess\n");
      return kBadArguments;
    }
    using Overflow = void (*)(const char*);
    const auto overflow = reinterpret_cast<Overflow>(reinterpret_cast<void*>(GetProcAddress(module, "Overflow")));
    if (overflow == nullptr) return kBadArguments;
    const std::string text(64, 'A');
    std::fflush(stdout);
    overflow(text.c_str());
    return kReturned;
  }
  return kBadArguments;
}
