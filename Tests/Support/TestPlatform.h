// What a test controls and watches around the module, the same on both
// builds: natively through our platform layer, on Windows through the real
// registry and the loaded DLL's own imports.
#pragma once

#include <functional>
#include <string>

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
enum class KeyState { kAbsent, kPresent, kAccessDenied };
void SetProductKey(const std::u16string& subKey, KeyState state);
void ClearProductKeys();
// Sees each key the module opens, in order.
void SetKeyOpenObserver(std::function<void(const std::u16string&)> observer);
// Keys opened by the module and not closed.
long OpenKeys();

// The Windows version the module sees; only the native build can set it.
bool CanSetWindowsVersion();
// The version this process reports, as the module sees it.
void WindowsVersion(DWORD* platformId, DWORD* major, DWORD* minor);
void SetWindowsVersion(DWORD platformId, DWORD major, DWORD minor, bool queryFails);
// The user-interface language the string loads use; only the native build
// can change it within a run (Windows takes it from the process's locale).
bool CanSetLanguage();
void SetLanguage(WORD language);

// Wires the counters above to a freshly loaded module.
void AttachToModule(HMODULE module);
// Wires them to the module's code linked into this program (the unit tests).
void AttachToProgram();

}  // namespace testplatform
