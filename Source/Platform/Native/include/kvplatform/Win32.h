// The Win32 types, constants and functions that the module uses, for the
// native build. Our own declarations with the sizes and values that the
// module relies on; the functions are supplied by libkvplatform.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using BOOL = int;
using HRESULT = std::int32_t;
using LSTATUS = LONG;
using LCID = DWORD;
using REGSAM = DWORD;
using WCHAR = char16_t;
using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPCSTR = const char*;
using LPVOID = void*;
using VARIANT_BOOL = std::int16_t;

// The fields add up to 16 bytes with no padding (4 + 2 + 2 + 8), the size of a GUID on Windows, so
// a pointer to one can cross the module boundary.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;

// C++ gives a struct no comparison of its own, so this one goes field by field and returns at the
// first difference.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

// A module handle is the address of the module's resource directory.
struct KvResourceModule;
using HINSTANCE = const KvResourceModule*;
using HMODULE = HINSTANCE;

// Declared but not defined here, so code that includes this header can only pass the handle along,
// not look inside it.
struct KvRegistryKey;
using HKEY = KvRegistryKey*;
// A fixed number in pointer form, not the address of a key, so it may be compared but not
// dereferenced. The unsigned constant is zero-extended in a 64-bit build.
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

#define WINAPI
// Only the sign bit decides: E_FAIL is negative as a 32-bit integer and fails, while S_FALSE (1)
// counts as success.
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define TRUE 1
#define FALSE 0

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The literals lie above the largest positive HRESULT, so each error code needs the explicit cast
// that turns it negative.
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
// Registry views of 64-bit Windows: the flags choose one, asking for no right.
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;

constexpr LCID LOCALE_USER_DEFAULT = 0x400;
// None of the comparison results is negative, so SUCCEEDED accepts them all, VARCMP_NULL included.
// Test for equality with VARCMP_EQ instead; VARCMP_LT has the same value as S_OK.
constexpr HRESULT VARCMP_LT = 0;
constexpr HRESULT VARCMP_EQ = 1;
constexpr HRESULT VARCMP_GT = 2;
constexpr HRESULT VARCMP_NULL = 3;

constexpr UINT CP_THREAD_ACP = 3;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// A critical section: room for the owning thread and its count of entries,
// which InitializeCriticalSectionAndSpinCount sets up in place.
struct CRITICAL_SECTION {
  // The lock state is built inside these bytes, so a section must be initialized before it is
  // entered and must not be copied or moved while in use. System.cpp checks at compile time that
  // its state fits the size and alignment.
  alignas(8) unsigned char opaque[64];
};

// True is -1, not 1, so a VARIANT_BOOL must not be compared with TRUE; comparing with
// VARIANT_FALSE works.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The caller sets dwOSVersionInfoSize before the query: GetVersionExW accepts 276 (20 + 256 bytes,
// this record) or 284 (the extended one) and fails for other sizes. It fills in the four numbers
// and leaves szCSDVersion untouched.
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};

// Starts with the same fields as OSVERSIONINFOW, so its address can be cast and passed to
// GetVersionExW. The fields after szCSDVersion are not written by that call.
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

extern "C" {
BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
HRESULT VarBstrCmp(BSTR left, BSTR right, LCID locale, ULONG flags);

LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCloseKey(HKEY key);

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
BOOL GetVersionExW(OSVERSIONINFOW* info);
// A wideLength of 0 asks for the size only: "abc" with textLength -1 gives 4. A buffer that is too
// small gives 0 and nothing is written.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int textLength, LPWSTR wide, int wideLength);
BOOL DisableThreadLibraryCalls(HMODULE module);

BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
// Returns the value found before the call, so the exchange took place exactly when the result
// equals comparand.
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
LONG InterlockedExchange(volatile LONG* target, LONG value);
void Sleep(DWORD milliseconds);
}
