// The Windows side of the test platform: the real registry (Wine's, under
// test), and counters hooked into the module's own imports of the string
// allocator, the code-page conversion and the registry.
#include <aclapi.h>

#include <mutex>
#include <set>
#include <vector>

#include "ImportPatch.h"
#include "Support/TestPlatform.h"

namespace testplatform {
namespace {

using AllocString = BSTR(WINAPI*)(const OLECHAR*);
using AllocStringLen = BSTR(WINAPI*)(const OLECHAR*, UINT);
using AllocStringBytes = BSTR(WINAPI*)(LPCSTR, UINT);
using FreeString = void(WINAPI*)(BSTR);
using Convert = int(WINAPI*)(UINT, DWORD, LPCSTR, int, LPWSTR, int);
using OpenKey = LSTATUS(WINAPI*)(HKEY, LPCWSTR, DWORD, REGSAM, PHKEY);
using CloseKey = LSTATUS(WINAPI*)(HKEY);

// The real functions, looked up once: the hooks must not call through an
// import table that they have patched themselves.
template <typename Function>
Function Real(const char* dll, const char* name) {
  // The reference LoadLibraryA takes is never given back, so the DLL stays loaded and the pointer
  // remains valid for the whole run.
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(LoadLibraryA(dll), name)));
}
const auto g_allocString = Real<AllocString>("oleaut32.dll", "SysAllocString");
const auto g_allocStringLen = Real<AllocStringLen>("oleaut32.dll", "SysAllocStringLen");
const auto g_freeString = Real<FreeString>("oleaut32.dll", "SysFreeString");
const auto g_allocStringBytes = Real<AllocStringBytes>("oleaut32.dll", "SysAllocStringByteLen");
const auto g_convert = Real<Convert>("kernel32.dll", "MultiByteToWideChar");
const auto g_openKey = Real<OpenKey>("advapi32.dll", "RegOpenKeyExW");
const auto g_closeKey = Real<CloseKey>("advapi32.dll", "RegCloseKey");

// What the hooks record and the faults they are told to inject. failAt and shortenAt count down to
// the call that is to go wrong, and 0 means nothing is armed. live holds the address of each
// tracked string not yet freed, which is how a bad free is told from a good one.
struct Counters {
  unsigned failAt = 0;
  unsigned attempted = 0;
  unsigned badFrees = 0;
  unsigned shortenAt = 0;
  long openKeys = 0;
  std::vector<REGSAM> keyAccesses;
  std::set<BSTR> live;
  std::function<void(const std::u16string&)> observer;
};

// Built on first use, so a hook can run at any point of the program's start without depending on
// the order of static initialisation.
Counters& State() {
  static Counters counters;
  return counters;
}

// The hooks run on every thread that calls into the module.
std::recursive_mutex& CountersLock() {
  // Recursive, so a thread that already holds the lock can take it again without blocking itself.
  static std::recursive_mutex lock;
  return lock;
}
using Guard = std::lock_guard<std::recursive_mutex>;

// Counts the attempt even when it is made to fail. With failAt at 2, the first call lowers it to 1
// and succeeds, the second lowers it to 0 and fails; from then on the 0 stops the countdown, so
// exactly one allocation fails per arming.
bool InjectedFailure() {
  Guard guard(CountersLock());
  Counters& state = State();
  ++state.attempted;
  return state.failAt != 0 && --state.failAt == 0;
}

// A null result is passed through but not recorded, so a failed allocation does not show up as a
// live string.
BSTR Track(BSTR text) {
  Guard guard(CountersLock());
  if (text != nullptr) State().live.insert(text);
  return text;
}

BSTR WINAPI HookAllocString(const OLECHAR* text) {
  if (InjectedFailure()) return nullptr;
  return Track(g_allocString(text));
}

BSTR WINAPI HookAllocStringLen(const OLECHAR* text, UINT length) {
  if (InjectedFailure()) return nullptr;
  return Track(g_allocStringLen(text, length));
}

void WINAPI HookFreeString(BSTR text) {
  // SysFreeString accepts null and does nothing, so a null is neither looked up nor counted as a
  // bad free.
  if (text == nullptr) return;
  Guard guard(CountersLock());
  // The address leaves the set before the memory is freed, because the allocator may hand the same
  // address out again at once. An address that is not in the set was freed before or never
  // tracked; it is counted and not passed on, since a real double free could damage the heap and
  // hide the count from the test.
  if (State().live.erase(text) == 0) {
    ++State().badFrees;
    return;
  }
  g_freeString(text);
}

int WINAPI HookConvert(UINT codePage, DWORD flags, LPCSTR text, int textLength, LPWSTR wide, int wideLength) {
  int converted = g_convert(codePage, flags, text, textLength, wide, wideLength);
  Counters& state = State();
  // A call with wideLength 0 only asks for the size, so it does not move the countdown. For a real
  // conversion that is due, a result of 6 is reported as 5, while the buffer keeps what the real
  // function wrote.
  if (wideLength != 0 && converted > 0 && state.shortenAt != 0 && --state.shortenAt == 0) --converted;
  return converted;
}

LSTATUS WINAPI HookOpenKey(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  // The observer runs before the real open, so it sees keys that turn out to be absent or refused
  // as well. It also runs outside the lock, which is taken only for the bookkeeping below.
  if (State().observer && subKey != nullptr) {
    State().observer(std::u16string(reinterpret_cast<const char16_t*>(subKey)));
  }
  const LSTATUS status = g_openKey(root, subKey, options, access, result);
  Guard guard(CountersLock());
  // The mask is logged for failed opens too, but only a successful open raises the count of open
  // keys, as only that one has a handle to close.
  State().keyAccesses.push_back(access);
  if (status == ERROR_SUCCESS) ++State().openKeys;
  return status;
}

LSTATUS WINAPI HookCloseKey(HKEY key) {
  const LSTATUS status = g_closeKey(key);
  Guard guard(CountersLock());
  // A close that fails leaves the count alone, so a key still open continues to show as one.
  if (status == ERROR_SUCCESS) --State().openKeys;
  return status;
}

template <typename Function>
void Patch(HMODULE module, const char* dll, const char* name, Function hook) {
  PatchImport(module, dll, name, reinterpret_cast<void*>(hook));
}

// The keys that SetProductKey created, kept so that ClearProductKeys can remove them. As a set it
// lists a key once, however often a test sets it again.
std::set<std::u16string>& CreatedKeys() {
  static std::set<std::u16string> keys;
  return keys;
}

// Lets the owner read and delete a key again after it was made to refuse access.
// The tests' own keys are opened and closed around the hooks, which count the
// module's alone (the unit tests link the module's code into this program).
void RestoreAccess(const std::u16string& subKey) {
  HKEY key = nullptr;
  // Asks for WRITE_DAC alone, since the owner of a key is granted that right even when its access
  // list allows nothing; asking for more would be refused on a key that RestrictAccess has closed.
  // A key that does not exist ends the function here.
  if (g_openKey(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(subKey.c_str()), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
    return;
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  // TRUE with a null list sets a null DACL, which grants everyone full access. That is the
  // opposite of an empty list, which grants nobody anything.
  SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
  RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
  g_closeKey(key);
}

// Gives `key` an access list of one entry, or none: Everyone may do `rights`.
void RestrictAccess(HKEY key, REGSAM rights) {
  SECURITY_DESCRIPTOR descriptor;
  // InitializeAcl needs DWORD alignment. The room is ample: an 8-byte header and one 20-byte entry
  // for Everyone come to 28 bytes.
  alignas(DWORD) BYTE aclBuffer[128];
  auto* acl = reinterpret_cast<ACL*>(aclBuffer);
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION);
  PSID everyone = nullptr;
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  // With rights 0 no entry is added, and the empty list then refuses every open that asks for more
  // than the owner's implicit rights. This is what makes a key access-denied.
  if (rights != 0 && AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
    AddAccessAllowedAce(acl, ACL_REVISION, rights, everyone);
    FreeSid(everyone);
  }
  // The descriptor keeps a pointer to the list and does not copy it, so aclBuffer must stay alive
  // until RegSetKeySecurity has returned.
  SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
}

}  // namespace

void FailAllocationAt(unsigned nth) { State().failAt = nth; }
unsigned AllocationsAttempted() { return State().attempted; }
long LiveStrings() {
  Guard guard(CountersLock());
  return static_cast<long>(State().live.size());
}
unsigned BadFrees() {
  Guard guard(CountersLock());
  return State().badFrees;
}
// Clears the counts and disarms both faults, but keeps the live strings, the open keys, the access
// log and the observer. The live set has to survive: a string allocated before the reset may be
// freed after it, and would otherwise count as a bad free.
void ResetCounters() {
  Guard guard(CountersLock());
  State().attempted = 0;
  State().badFrees = 0;
  State().failAt = 0;
  State().shortenAt = 0;
}
void ShortenConversionAt(unsigned nth) { State().shortenAt = nth; }
BSTR AllocForModule(const std::u16string& text) {
  // Calls the real allocator, so a string from the host neither counts as an attempt nor uses up
  // an armed failure. It is still tracked, because the module will free it through the hook.
  return Track(g_allocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size())));
}

BSTR AllocOddForModule(const std::u16string& text) {
  const UINT bytes = static_cast<UINT>(text.size() * sizeof(char16_t));
  // Three characters are 6 bytes, so 5 are asked for, and SysStringLen then reports 2. Zero is
  // kept as it is, since 0 minus 1 would wrap to a huge unsigned length.
  return Track(g_allocStringBytes(reinterpret_cast<LPCSTR>(text.data()), bytes == 0 ? 0 : bytes - 1));
}

void SetProductKey(const std::u16string& subKey, KeyState state) {
  const LPCWSTR name = reinterpret_cast<LPCWSTR>(subKey.c_str());
  // An earlier state may have closed the key, so access is restored before the delete. Deleting it
  // first also matters for the states below: the key is created anew and starts without the access
  // list of the previous state.
  RestoreAccess(subKey);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, name);
  if (state == KeyState::kAbsent) return;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  CreatedKeys().insert(subKey);
  // Windows checks rights when a key is opened, so this handle, opened with full access, can still
  // change the list; the restriction applies to later opens, such as the module's.
  if (state == KeyState::kAccessDenied) RestrictAccess(key, /*rights=*/0);
  if (state == KeyState::kReadOnly) RestrictAccess(key, KEY_READ);
  g_closeKey(key);
}

void ClearProductKeys() {
  for (const std::u16string& subKey : CreatedKeys()) {
    // Needed for keys left access-denied or read-only, which could otherwise refuse to be deleted.
    RestoreAccess(subKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(subKey.c_str()));
  }
  CreatedKeys().clear();
}

void SetKeyOpenObserver(std::function<void(const std::u16string&)> observer) { State().observer = std::move(observer); }
long OpenKeys() { return State().openKeys; }
std::vector<REGSAM> KeyAccesses() {
  Guard guard(CountersLock());
  return State().keyAccesses;
}
void ClearKeyAccesses() {
  Guard guard(CountersLock());
  State().keyAccesses.clear();
}

bool HasRegistryViews() {
  BOOL wow64 = FALSE;
  // True only for a 32-bit process on 64-bit Windows, which is where the registry has two views.
  return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

void SetProductKeyInView(const std::u16string& subKey, RegistryView view, bool present) {
  const REGSAM viewFlag = view == RegistryView::k32Bit ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  // Splits at the last backslash: "SOFTWARE\Vendor\App" gives the parent "SOFTWARE\Vendor" and the
  // name "App". The parent is created if it is absent and stays afterwards, even when the key
  // itself is only being removed.
  const std::u16string::size_type split = subKey.rfind(u'\\');
  const std::u16string parentPath = subKey.substr(0, split);
  const std::u16string name = subKey.substr(split + 1);
  HKEY parent = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(parentPath.c_str()), 0, nullptr, 0,
                      KEY_ALL_ACCESS | viewFlag, nullptr, &parent, nullptr) != ERROR_SUCCESS) {
    return;
  }
  // Relative to a key opened in one view, the other calls stay in that view.
  RegDeleteKeyW(parent, reinterpret_cast<LPCWSTR>(name.c_str()));
  HKEY key = nullptr;
  if (present && RegCreateKeyExW(parent, reinterpret_cast<LPCWSTR>(name.c_str()), 0, nullptr, 0,
                                 KEY_ALL_ACCESS | viewFlag, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    g_closeKey(key);
  }
  g_closeKey(parent);
}

bool CanSetWindowsVersion() { return false; }
void SetWindowsVersion(DWORD, DWORD, DWORD, bool) {}
void RestoreWindowsVersion() {}
void WindowsVersion(DWORD* platformId, DWORD* major, DWORD* minor) {
  OSVERSIONINFOW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  *platformId = version.dwPlatformId;
  *major = version.dwMajorVersion;
  *minor = version.dwMinorVersion;
}
bool CanSetLanguage() { return false; }
void SetLanguage(WORD) {}

void AttachStrings(HMODULE module) {
  Patch(module, "oleaut32.dll", "SysAllocString", HookAllocString);
  Patch(module, "oleaut32.dll", "SysAllocStringLen", HookAllocStringLen);
  Patch(module, "oleaut32.dll", "SysFreeString", HookFreeString);
}

void AttachRegistry(HMODULE module) {
  Patch(module, "advapi32.dll", "RegOpenKeyExW", HookOpenKey);
  Patch(module, "advapi32.dll", "RegCloseKey", HookCloseKey);
}

// The comma expression runs as the initialiser of a local static, so the imports are patched on
// the first call only, however many tests ask for it. The code-page conversion is not hooked here,
// so ShortenConversionAt affects only a module wired by AttachToModule.
void AttachToProgram() {
  // The unit tests link the module's code into this program: its strings and
  // registry opens are counted as the DLL's are.
  static const bool program =
      (AttachStrings(GetModuleHandleW(nullptr)), AttachRegistry(GetModuleHandleW(nullptr)), true);
  (void)program;
}

// Runs for each load, without a guard like the one in AttachToProgram: a DLL that is loaded again
// comes with a fresh import table that points at the real functions.
void AttachToModule(HMODULE module) {
  AttachStrings(module);
  Patch(module, "kernel32.dll", "MultiByteToWideChar", HookConvert);
  AttachRegistry(module);
}

}  // namespace testplatform
