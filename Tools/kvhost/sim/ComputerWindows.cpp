// The simulated computer of the Windows build. The loaded module's own
// imports of the registry, the version query and the string loader are
// redirected here, so the module sees the computer that the user described
// and nothing of the machine kvhost runs on: no real key is opened, and the
// version and language do not depend on Windows' or Wine's settings.
#include <windows.h>

#include <cstring>

#include "Computer.h"
#include "Errors.h"
#include "ImportPatch.h"

namespace kvhost {

namespace simulation {
namespace {

using OpenKeyFunction = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using CloseKeyFunction = LSTATUS(WINAPI*)(HKEY);

struct State {
  bool real = false;
  Computer computer;
  KeyOpenObserver observer;
  long openKeys = 0;
  unsigned long versionQueries = 0;
  // The real functions, for the real computer: looked up directly, since the
  // module's import table now points here.
  OpenKeyFunction realOpenKey = nullptr;
  CloseKeyFunction realCloseKey = nullptr;
};

State& Current() {
  static State state;
  return state;
}

// The handles of the simulated product keys: one distinct address per product.
char g_keyHandles[kProductCount];

HKEY HandleOf(std::size_t product) { return reinterpret_cast<HKEY>(&g_keyHandles[product]); }

bool IsProductHandle(HKEY key) {
  for (std::size_t i = 0; i < kProductCount; ++i) {
    if (key == HandleOf(i)) return true;
  }
  return false;
}

// The simulated registry holds the four product keys and nothing else.
LSTATUS OpenSimulatedKey(HKEY root, LPCWSTR subKey, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (root != HKEY_LOCAL_MACHINE || subKey == nullptr) return ERROR_FILE_NOT_FOUND;
  const std::optional<std::size_t> product = ProductOfKey(reinterpret_cast<const char16_t*>(subKey));
  if (!product) return ERROR_FILE_NOT_FOUND;
  switch (Current().computer.products[*product]) {
    case ProductState::kAbsent:
      return ERROR_FILE_NOT_FOUND;
    case ProductState::kAccessDenied:
      return ERROR_ACCESS_DENIED;
    case ProductState::kInstalled:
      break;
  }
  *result = HandleOf(*product);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI HookOpenKey(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  State& state = Current();
  const LSTATUS status = state.real ? state.realOpenKey(root, subKey, options, access, result)
                                    : OpenSimulatedKey(root, subKey, result);
  if (status == ERROR_SUCCESS) ++state.openKeys;
  if (state.observer && subKey != nullptr) {
    state.observer(reinterpret_cast<const char16_t*>(subKey), KeyOpenOutcome(status));
  }
  return status;
}

LSTATUS WINAPI HookCloseKey(HKEY key) {
  State& state = Current();
  const LSTATUS status = state.real             ? state.realCloseKey(key)
                         : IsProductHandle(key) ? ERROR_SUCCESS
                                                : ERROR_INVALID_HANDLE;
  if (status == ERROR_SUCCESS) --state.openKeys;
  return status;
}

BOOL WINAPI HookGetVersion(OSVERSIONINFOW* info) {
  ++Current().versionQueries;
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memset(reinterpret_cast<BYTE*>(info) + sizeof size, 0, size - sizeof size);
  const VersionRow& windows = Current().computer.windows;
  info->dwMajorVersion = windows.major;
  info->dwMinorVersion = windows.minor;
  info->dwBuildNumber = windows.build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  if (size == sizeof(OSVERSIONINFOEXW)) reinterpret_cast<OSVERSIONINFOEXW*>(info)->wProductType = VER_NT_WORKSTATION;
  return TRUE;
}

int WINAPI HookLoadString(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  return LoadStringIn(instance, id, Current().computer.language, buffer, bufferMax);
}

// The text of string `id` in its table block of that language, or null.
const WCHAR* FindString(HINSTANCE instance, UINT id, WORD language, int* length) {
  HRSRC block =
      FindResourceExW(instance, reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW((id >> 4) + 1), language);
  if (block == nullptr) return nullptr;
  auto* text = static_cast<const WCHAR*>(LockResource(LoadResource(instance, block)));
  if (text == nullptr) return nullptr;
  // A block holds sixteen counted strings in a row.
  for (UINT i = 0; i < (id & 15); ++i) text += 1 + *text;
  *length = *text;
  return text + 1;
}

}  // namespace

int LoadStringIn(HINSTANCE instance, UINT id, WORD language, LPWSTR buffer, int bufferMax) {
  if (buffer == nullptr || bufferMax < 0) return 0;
  const WORD candidates[] = {language, MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL),
                             MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)};
  const WCHAR* text = nullptr;
  int length = 0;
  for (WORD candidate : candidates) {
    text = FindString(instance, id, candidate, &length);
    if (text != nullptr) break;
  }
  if (bufferMax == 0) {
    *reinterpret_cast<const WCHAR**>(buffer) = text;
    return text != nullptr ? length : 0;
  }
  const int copied = text == nullptr ? 0 : length < bufferMax - 1 ? length : bufferMax - 1;
  if (copied > 0) std::memcpy(buffer, text, static_cast<std::size_t>(copied) * sizeof(WCHAR));
  buffer[copied] = 0;
  return copied;
}

void Attach(const sim::Module& module, const std::string& name, bool real) {
  State& state = Current();
  state.real = real;
  HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
  state.realOpenKey =
      reinterpret_cast<OpenKeyFunction>(reinterpret_cast<void*>(GetProcAddress(advapi, "RegOpenKeyExW")));
  state.realCloseKey =
      reinterpret_cast<CloseKeyFunction>(reinterpret_cast<void*>(GetProcAddress(advapi, "RegCloseKey")));
  const struct {
    const char* dll;
    const char* function;
    void* replacement;
  } hooks[] = {
      {"advapi32.dll", "RegOpenKeyExW", reinterpret_cast<void*>(HookOpenKey)},
      {"advapi32.dll", "RegCloseKey", reinterpret_cast<void*>(HookCloseKey)},
      {"kernel32.dll", "GetVersionExW", reinterpret_cast<void*>(HookGetVersion)},
      {"user32.dll", "LoadStringW", reinterpret_cast<void*>(HookLoadString)},
  };
  auto* handle = static_cast<HMODULE>(module.handle());
  for (const auto& hook : hooks) {
    // On the real computer the registry is only watched; version and texts are the machine's.
    const bool registry = std::strcmp(hook.dll, "advapi32.dll") == 0;
    if (real && !registry) continue;
    if (PatchImport(handle, hook.dll, hook.function, hook.replacement) != nullptr || real) continue;
    throw InputError(name + ": the module does not import " + hook.dll + "!" + hook.function +
                     ", so its computer cannot be simulated (--real-computer runs it on this one)");
  }
}

void Use(const Computer& computer) {
  if (!Current().real) Current().computer = computer;
}

void ObserveKeyOpens(KeyOpenObserver observer) { Current().observer = std::move(observer); }

long OpenKeys() { return Current().openKeys; }

unsigned long VersionQueries() { return Current().versionQueries; }

}  // namespace simulation

}  // namespace kvhost
