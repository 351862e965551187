// The fuzzer's platform for the replay under Wine: the real DLL, loaded with
// LoadLibrary, its string allocator, code-page conversion and registry
// hooked in its own import table (Tests/Support/TestPlatformWindows.cpp).
#include "Support/TestPlatform.h"
#include "Tests/Fuzz/FuzzPlatform.h"
#include "setuphostsim/Module.h"

namespace fuzzplatform {
namespace {

// Loads the DLL on first use and hooks it only once it is loaded. After a failed load the object
// is returned all the same, without hooks, and the load is not tried again here.
sim::Module& Dll() {
  static sim::Module* dll = [] {
    auto* loaded = new sim::Module;  // never unloaded at exit
    std::string error;
    if (!loaded->Load(sim::Module::NextToProgram(), &error)) return loaded;
    testplatform::AttachToModule(static_cast<HMODULE>(loaded->handle()));
    return loaded;
  }();
  return *dll;
}

}  // namespace

void ResetCounters() { testplatform::ResetCounters(); }
void FailAllocation(unsigned nth) { testplatform::FailAllocationAt(nth); }
void ShortenConversion(unsigned nth) { testplatform::ShortenConversionAt(nth); }
unsigned AllocationsAttempted() { return testplatform::AllocationsAttempted(); }
unsigned BadFrees() { return testplatform::BadFrees(); }
long LiveStrings() { return testplatform::LiveStrings(); }
long OpenKeys() { return testplatform::OpenKeys(); }

BSTR AllocForModule(const Text& text, bool oddLength) {
  return oddLength ? testplatform::AllocOddForModule(text) : testplatform::AllocForModule(text);
}

void SetComputer(DWORD, DWORD, DWORD, bool, WORD) {}

void ClearKeys() { testplatform::ClearProductKeys(); }

void SetKey(const Text& subKey, KeyState state) {
  // Converted by number, so the order of the states must agree in both enums.
  testplatform::SetProductKey(subKey, static_cast<testplatform::KeyState>(state));
}

Text LoadText(unsigned id) {
  WCHAR buffer[261] = {};
  LoadStringW(static_cast<HMODULE>(Dll().handle()), id, buffer, 260);
  // WCHAR is 16 bits wide on Windows but a type of its own, hence the cast.
  return Text(reinterpret_cast<const char16_t*>(buffer));
}

// An address found before Reload belongs to the unloaded DLL and must be looked up again.
void* Find(const char* name) { return Dll().Find(name); }

void Reload() {
  const std::string path = sim::Module::NextToProgram();
  std::string error;
  // Must come before Load: loading a DLL that is still loaded only raises its reference count and
  // keeps its old state.
  Dll().Unload();
  // The hooks sit in the import table, which a new load fills afresh, so they are attached again.
  if (Dll().Load(path, &error)) testplatform::AttachToModule(static_cast<HMODULE>(Dll().handle()));
}

}  // namespace fuzzplatform
