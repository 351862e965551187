#include "Tests/Fuzz/FuzzPlatform.h"

#include <cstdint>
#include <cstring>

#include "Frame/Module.h"
#include "kvplatform/Control.h"
#include "setuphostsim/Module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace fuzzplatform {

void ResetCounters() { kvplatform::ResetCounters(); }
void FailAllocation(unsigned nth) { kvplatform::FailAllocation(nth); }
void ShortenConversion(unsigned nth) { kvplatform::ShortenConversion(nth); }
unsigned AllocationsAttempted() { return kvplatform::AllocationsAttempted(); }
unsigned BadFrees() { return kvplatform::BadFrees(); }
long LiveStrings() { return static_cast<long>(kvplatform::LiveStrings()); }
long OpenKeys() { return static_cast<long>(kvplatform::OpenKeys()); }

BSTR AllocForModule(const Text& text, bool oddLength) {
  BSTR value = kvplatform::AllocHostString(text.data(), static_cast<UINT>(text.size()));
  // "blah" takes 8 bytes and is marked as 7. An empty text is left alone, since its count of 0
  // would wrap to 4294967295.
  if (oddLength && value != nullptr && !text.empty()) {
    // The length prefix sits right before the characters and counts bytes.
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(value) - sizeof bytes, sizeof bytes);
    --bytes;
    std::memcpy(reinterpret_cast<unsigned char*>(value) - sizeof bytes, &bytes, sizeof bytes);
  }
  return value;
}

void SetComputer(DWORD platformId, DWORD major, DWORD minor, bool queryFails, WORD language) {
  kvplatform::SetWindowsVersion({platformId, major, minor, queryFails});
  kvplatform::SetUiLanguage(language);
}

void ClearKeys() {
  kvplatform::ClearRegistry();
  kvplatform::ClearOpenLog();
}

void SetKey(const Text& subKey, KeyState state) {
  // The cast goes by number, so both enums must list their states in the same order.
  kvplatform::SetKey(subKey, static_cast<kvplatform::KeyState>(state));
}

Text LoadText(unsigned id) {
  // Zeroed and one longer than the size passed on, so the text is terminated even when nothing is
  // loaded.
  WCHAR buffer[261] = {};
  LoadStringW(kvsuite::ModuleInstance(), id, buffer, 260);
  return Text(buffer);
}

void* Find(const char* name) {
  static sim::Module* program = [] {
    auto* opened = new sim::Module;
    std::string error;
    opened->LoadProgram(&error);
    return opened;
  }();
  return program->Find(name);
}

void Reload() {
  // Taken before the detach, so that both calls get the same handle.
  const HINSTANCE instance = kvsuite::ModuleInstance();
  DllMain(instance, DLL_PROCESS_DETACH, nullptr);
  DllMain(instance, DLL_PROCESS_ATTACH, nullptr);
}

}  // namespace fuzzplatform
