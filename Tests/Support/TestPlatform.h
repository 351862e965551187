// What a test controls and watches around the module, the same on both
// builds: natively through our platform layer, on Windows through the real
// registry and the loaded DLL's own imports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Frame/Platform.h"

namespace testplatform {

// Host strings, counted from the module's side: those it allocated and those
// the host handed to it.
void FailAllocationAt(unsigned nth);  // 1 = the next allocation; 0 = none
unsigned AllocationsAttempted();
long LiveStrings();
unsigned BadFrees();
void ResetCounters();
// The nth ANSI-to-wide conversion into a buffer comes out one character short.
void ShortenConversionAt(unsigned nth);
// A host string handed to the module, which then owns it.
BSTR AllocForModule(const std::u16string& text);
// The same with a length prefix one byte short of its characters (an odd
// byte length): the module sees it without its last character.
BSTR AllocOddForModule(const std::u16string& text);

// Installed products, by their key below HKEY_LOCAL_MACHINE.
// A read-only key lets anyone read it and nobody change it; an access-denied
// key lets nobody open it.
enum class KeyState { kAbsent, kPresent, kAccessDenied, kReadOnly };
void SetProductKey(const std::u16string& subKey, KeyState state);
void ClearProductKeys();
// Sees each key the module opens, in order.
void SetKeyOpenObserver(std::function<void(const std::u16string&)> observer);
// Keys opened by the module and not closed.
long OpenKeys();
// The access mask, registry-view flags included, of each key the module
// opened since ClearKeyAccesses(), in order.
std::vector<REGSAM> KeyAccesses();
void ClearKeyAccesses();
// The registry views of 64-bit Windows, seen from this 32-bit program: false
// where there is only one (32-bit Windows, a 32-bit Wine prefix, natively).
bool HasRegistryViews();
// Sets a product key in one view only: the 32-bit one (below WOW6432Node) or
// the 64-bit one. Only where HasRegistryViews().
enum class RegistryView { k32Bit, k64Bit };
void SetProductKeyInView(const std::u16string& subKey, RegistryView view, bool present);

// The Windows version the module sees; only the native build can set it.
bool CanSetWindowsVersion();
// The version this process reports, as the module sees it.
void WindowsVersion(DWORD* platformId, DWORD* major, DWORD* minor);
void SetWindowsVersion(DWORD platformId, DWORD major, DWORD minor, bool queryFails);
// Back to the version a run starts with (natively the layer's default, 6.2);
// every host test ends with it.
void RestoreWindowsVersion();
// The user-interface language the string loads use; only the native build
// can change it within a run (Windows takes it from the process's locale).
bool CanSetLanguage();
void SetLanguage(WORD language);

// Wires the counters above to a freshly loaded module.
void AttachToModule(HMODULE module);
// Wires them to the module's code linked into this program (the unit tests).
void AttachToProgram();

}  // namespace testplatform
