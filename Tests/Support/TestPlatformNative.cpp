#include "Support/TestPlatform.h"

#include <cstdint>
#include <cstring>

#include "kvplatform/Control.h"

namespace testplatform {
namespace {

std::function<void(const std::u16string&)>& Observer() {
  static std::function<void(const std::u16string&)> observer;
  return observer;
}

// The platform layer takes a plain function and a context pointer, not a std::function, so this
// bridge fetches the stored observer itself and leaves the context unused.
void ForwardOpen(const WCHAR* subKey, void*) {
  if (Observer()) Observer()(std::u16string(subKey));
}

}  // namespace

void FailAllocationAt(unsigned nth) { kvplatform::FailAllocation(nth); }
unsigned AllocationsAttempted() { return kvplatform::AllocationsAttempted(); }
long LiveStrings() { return static_cast<long>(kvplatform::LiveStrings()); }
unsigned BadFrees() { return kvplatform::BadFrees(); }
void ResetCounters() {
  kvplatform::ResetCounters();
  // An armed conversion shortening is disarmed here as well, so that one reset clears both kinds
  // of injected fault.
  kvplatform::ShortenConversion(0);
}
void ShortenConversionAt(unsigned nth) { kvplatform::ShortenConversion(nth); }
BSTR AllocForModule(const std::u16string& text) {
  return kvplatform::AllocHostString(text.data(), static_cast<UINT>(text.size()));
}

BSTR AllocOddForModule(const std::u16string& text) {
  BSTR value = AllocForModule(text);
  if (value == nullptr || text.empty()) return value;
  // The length prefix sits right before the characters and counts bytes.
  std::uint32_t bytes = 0;
  // Copied with memcpy, since the prefix is raw memory in front of the pointer. For two characters
  // it holds 4 and becomes 3, which is one whole character when halved. An empty text returned
  // earlier, as 0 minus 1 would wrap.
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(value) - sizeof bytes, sizeof bytes);
  --bytes;
  std::memcpy(reinterpret_cast<unsigned char*>(value) - sizeof bytes, &bytes, sizeof bytes);
  return value;
}

static_assert(static_cast<int>(KeyState::kReadOnly) == static_cast<int>(kvplatform::KeyState::kReadOnly),
              "the two key states are one list");
void SetProductKey(const std::u16string& subKey, KeyState state) {
  kvplatform::SetKey(subKey, static_cast<kvplatform::KeyState>(state));
}
void ClearProductKeys() { kvplatform::ClearRegistry(); }
void SetKeyOpenObserver(std::function<void(const std::u16string&)> observer) {
  Observer() = std::move(observer);
  kvplatform::SetKeyOpenObserver(Observer() ? ForwardOpen : nullptr, nullptr);
}
long OpenKeys() { return static_cast<long>(kvplatform::OpenKeys()); }
std::vector<REGSAM> KeyAccesses() { return kvplatform::KeyAccesses(); }
void ClearKeyAccesses() { kvplatform::ClearOpenLog(); }
bool HasRegistryViews() { return true; }
void SetProductKeyInView(const std::u16string& subKey, RegistryView view, bool present) {
  kvplatform::SetKey(
      subKey, present ? kvplatform::KeyState::kPresent : kvplatform::KeyState::kAbsent,
      view == RegistryView::k32Bit ? kvplatform::RegistryView::k32Bit : kvplatform::RegistryView::k64Bit);
}

bool CanSetWindowsVersion() { return true; }
void SetWindowsVersion(DWORD platformId, DWORD major, DWORD minor, bool queryFails) {
  kvplatform::SetWindowsVersion({platformId, major, minor, queryFails});
}
void RestoreWindowsVersion() { kvplatform::SetWindowsVersion(kvplatform::kUnmanifestedWindows); }
void WindowsVersion(DWORD* platformId, DWORD* major, DWORD* minor) {
  const kvplatform::WindowsVersion version = kvplatform::GetWindowsVersion();
  *platformId = version.queryFails ? 0 : version.platformId;
  *major = version.queryFails ? 0 : version.major;
  *minor = version.queryFails ? 0 : version.minor;
}
bool CanSetLanguage() { return true; }
void SetLanguage(WORD language) { kvplatform::SetUiLanguage(language); }

void AttachToModule(HMODULE) {}
void AttachToProgram() {}

}  // namespace testplatform
