// Version query, ANSI-to-wide conversion and module notifications.
#include <map>

#include "kvplatform/Control.h"
#include "kvplatform/Win32.h"

namespace {

kvplatform::WindowsVersion g_version{VER_PLATFORM_WIN32_NT, 10, 0, false};
unsigned g_versionQueries = 0;
unsigned g_shortenAt = 0;

std::map<HMODULE, unsigned>& DisabledModules() {
  static auto* modules = new std::map<HMODULE, unsigned>;
  return *modules;
}

}  // namespace

extern "C" BOOL GetVersionExW(OSVERSIONINFOW* info) {
  ++g_versionQueries;
  if (info == nullptr || g_version.queryFails) return FALSE;
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
      info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    return FALSE;
  }
  info->dwMajorVersion = g_version.major;
  info->dwMinorVersion = g_version.minor;
  info->dwPlatformId = g_version.platformId;
  info->dwBuildNumber = 0;
  return TRUE;
}

// The thread's code page is taken as ISO 8859-1: every byte is the code unit
// of the same value. The module converts only ASCII constants.
extern "C" int MultiByteToWideChar(UINT /*codePage*/, DWORD /*flags*/, LPCSTR text, int textLength,
                                   LPWSTR wide, int wideLength) {
  if (text == nullptr) return 0;
  int length = textLength;
  if (length < 0) {
    length = 0;
    while (text[length] != '\0') ++length;
    ++length;  // the terminator is converted too
  }
  if (wideLength == 0) return length;
  if (wide == nullptr || wideLength < length) return 0;
  if (g_shortenAt != 0 && --g_shortenAt == 0) --length;
  for (int i = 0; i < length; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return length;
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE module) {
  ++DisabledModules()[module];
  return TRUE;
}

namespace kvplatform {

void SetWindowsVersion(const WindowsVersion& version) { g_version = version; }
WindowsVersion GetWindowsVersion() { return g_version; }
unsigned VersionQueries() { return g_versionQueries; }
void ShortenConversion(unsigned nth) { g_shortenAt = nth; }
unsigned ThreadNotificationsDisabled(HMODULE module) {
  auto it = DisabledModules().find(module);
  return it == DisabledModules().end() ? 0 : it->second;
}

}  // namespace kvplatform
