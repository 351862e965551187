// The native platform layer's controls: what a test or the host simulator sets
// up as "the computer" and watches while the module runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kvplatform/Win32.h"

namespace kvplatform {

// Host strings.
// The nth allocation of a host string from now on fails (1 = the next one);
// 0 lets every allocation succeed.
void FailAllocation(unsigned nth);
// Allocations attempted (failed ones included) since the last ResetCounters().
unsigned AllocationsAttempted();
// Host strings allocated and not yet freed.
std::size_t LiveStrings();
// Frees of a pointer that is not a live host string (double frees, strays).
unsigned BadFrees();
// Allocates a string the way the host does for a received value: never fails
// on purpose, and is counted among the live strings like any other.
BSTR AllocHostString(const WCHAR* text, UINT length);
// Zeroes the attempts and bad frees and lets every allocation succeed again.
void ResetCounters();

// ANSI-to-wide conversion: the nth conversion into a buffer from now on
// produces one character less than asked (0 turns this off).
void ShortenConversion(unsigned nth);

// Registry under HKEY_LOCAL_MACHINE; paths are compared without regard to case.
// A read-only key opens for KEY_READ (with or without a view flag) and refuses
// an open that asks for any other right; an access-denied key refuses every open.
// Each key is set in one of the two views of 64-bit Windows: the 32-bit one,
// which an open without a view flag (or with KEY_WOW64_32KEY) reads, as a
// 32-bit program's does, and the 64-bit one, read with KEY_WOW64_64KEY.
enum class KeyState { kAbsent, kPresent, kAccessDenied, kReadOnly };
enum class RegistryView { k32Bit, k64Bit };
void SetKey(std::u16string_view subKey, KeyState state, RegistryView view = RegistryView::k32Bit);
void ClearRegistry();
// The access mask of each open that RegOpenKeyExW was asked for since
// ClearOpenLog(), in order, its registry-view flags included; a log that is
// never cleared keeps only its first opens (kAccessesKept in Registry.cpp).
std::vector<REGSAM> KeyAccesses();
void ClearOpenLog();
// Handles opened and not yet closed.
std::size_t OpenKeys();
// Called with each sub-key that RegOpenKeyExW is asked for, before it answers.
using KeyOpenObserver = void (*)(const WCHAR* subKey, void* context);
void SetKeyOpenObserver(KeyOpenObserver observer, void* context);

// Windows version reported by GetVersionExW; a failed query leaves the record as it was.
struct WindowsVersion {
  DWORD platformId;
  DWORD major;
  DWORD minor;
  bool queryFails;
  DWORD build = 0;
};
// What the layer reports until a version is set: Windows 8 (6.2, build 9200),
// which Windows 8.1 and later tell a process whose manifest names no later
// version. The module runs in the SetupHost's process and gets what it is told.
constexpr WindowsVersion kUnmanifestedWindows{VER_PLATFORM_WIN32_NT, 6, 2, false, 9200};
void SetWindowsVersion(const WindowsVersion& version);
WindowsVersion GetWindowsVersion();
unsigned VersionQueries();

// User-interface language. By default it follows LC_ALL, then LC_MESSAGES,
// then LANG, read at the first string load and again after LocaleChanged();
// an override (a language id, 0 to clear) takes precedence.
void SetUiLanguage(WORD language);
// The locale variables changed: the next string load reads them again.
void LocaleChanged();
// The language id that LoadStringW starts from, before its fallback.
WORD UiLanguage();
// Called with the id of each text that LoadStringW is asked for, before it answers.
using StringLoadObserver = void (*)(UINT id, void* context);
void SetStringLoadObserver(StringLoadObserver observer, void* context);
// Maps a POSIX locale name ("de_DE.UTF-8", "zh_TW", "C") to a language id; 0 if unknown.
WORD LanguageFromLocale(const std::string& locale);

// DisableThreadLibraryCalls calls that succeeded, per module. As on Windows,
// the call fails for a module with thread-local storage (a TLS segment here,
// a TLS directory there).
unsigned ThreadNotificationsDisabled(HMODULE module);

// From now on the layer's own bookkeeping is guarded by a lock, for a test
// that runs actions on several threads at once. There is no way back.
void ShareAcrossThreads();

}  // namespace kvplatform
