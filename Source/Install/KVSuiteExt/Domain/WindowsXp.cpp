/*
 * Asks the system for its version and, when it is XP, stores a flag property through the host.
 */
#include "Domain/WindowsXp.h"

#include "Frame/Host.h"

namespace kvsuite {

bool IsWindowsXp() {
  // Zeroed first, so a failed query leaves major version 0, which matches nothing.
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version));
  return version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 5 && version.dwMinorVersion == 1;
}

HRESULT FlagWindowsXp(Host& host) {
  if (!IsWindowsXp()) return S_OK;
  return host.Write(Constant(KV_TEXT("XP")), Constant(KV_TEXT("1")));
}

}  // namespace kvsuite
