#include "Loader/EntryWatch.h"

#include <winternl.h>

namespace loader {
namespace {

using DllEntry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
using FindEntry = LONG(NTAPI*)(PVOID address, PLDR_DATA_TABLE_ENTRY* entry);

// Plain data: the stand-in may run at process exit, after the program's own
// destructors.
EntryCounts g_counts;
DllEntry g_real = nullptr;
void (*g_after)() = nullptr;

BOOL WINAPI StandIn(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&g_counts.threadAttaches);
  if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&g_counts.threadDetaches);
  const BOOL result = g_real(instance, reason, reserved);
  if (reason == DLL_PROCESS_DETACH) {
    InterlockedIncrement(&g_counts.processDetaches);
    g_counts.detachReservedSet = reserved != nullptr;
    if (g_after != nullptr) g_after();
  }
  return result;
}

}  // namespace

bool WatchEntry(HMODULE module) {
  const auto find = reinterpret_cast<FindEntry>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "LdrFindEntryForAddress")));
  PLDR_DATA_TABLE_ENTRY entry = nullptr;
  if (find == nullptr || find(module, &entry) != 0 || entry == nullptr) return false;
  // The slot after DllBase is the loader's entry point; it must be the one
  // the image's header names before it is replaced.
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* headers =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  void* named = const_cast<BYTE*>(base) + headers->OptionalHeader.AddressOfEntryPoint;
  if (entry->DllBase != module || entry->Reserved3[0] != named) return false;
  g_counts = EntryCounts{};
  g_real = reinterpret_cast<DllEntry>(named);
  entry->Reserved3[0] = reinterpret_cast<void*>(&StandIn);
  return true;
}

const EntryCounts& Counts() { return g_counts; }
void SetAfterDetach(void (*after)()) { g_after = after; }

}  // namespace loader
