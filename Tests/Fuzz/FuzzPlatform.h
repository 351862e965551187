// What the fuzzer sets up and watches around the module, the same on both of
// its builds: natively the module's code linked into the fuzzer over our own
// platform layer; on Windows (the replay, under Wine) the real DLL, loaded,
// with its imports hooked.
#pragma once

#include <string>

#include "Frame/Platform.h"

namespace fuzzplatform {

using Text = std::u16string;

// Host strings as the module allocates and frees them.
void ResetCounters();
void FailAllocation(unsigned nth);  // 0: none
void ShortenConversion(unsigned nth);
unsigned AllocationsAttempted();
unsigned BadFrees();
long LiveStrings();
long OpenKeys();
// A string the host hands to the module. With `oddLength` its length prefix
// counts one byte less than its characters take: the module sees it without
// its last character.
BSTR AllocForModule(const Text& text, bool oddLength);

// The computer. Only the native build can choose the Windows version and the
// language; the replay runs with Wine's.
void SetComputer(DWORD platformId, DWORD major, DWORD minor, bool queryFails, WORD language);
enum class KeyState { kAbsent, kPresent, kAccessDenied };
void ClearKeys();
void SetKey(const Text& subKey, KeyState state);

// A text of the module's string table, in the language the module loads.
Text LoadText(unsigned id);
// The entry point of an action, by its export name.
void* Find(const char* name);
// Unloads the module as FreeLibrary does and loads it again.
void Reload();

}  // namespace fuzzplatform
