// A read-only registry under HKEY_LOCAL_MACHINE whose keys are set from
// outside. A key exists when it was set present or lies above one that was.
#include <map>
#include <string>
#include <vector>

#include "Guard.h"
#include "kvplatform/Control.h"
#include "kvplatform/Win32.h"

struct KvRegistryKey {
  std::u16string path;
};

namespace {

struct RegistryState {
  std::map<std::u16string, kvplatform::KeyState> keys;  // by folded path
  std::vector<std::u16string> opened;
  std::size_t openHandles = 0;
  kvplatform::KeyOpenObserver observer = nullptr;
  void* observerContext = nullptr;
};

RegistryState& State() {
  static RegistryState* state = new RegistryState;
  return *state;
}

std::u16string Fold(const std::u16string& path) {
  std::u16string folded = path;
  for (char16_t& c : folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  while (!folded.empty() && folded.back() == u'\\') folded.pop_back();
  return folded;
}

kvplatform::KeyState Lookup(const std::u16string& folded) {
  const RegistryState& state = State();
  auto exact = state.keys.find(folded);
  if (exact != state.keys.end() && exact->second != kvplatform::KeyState::kAbsent) return exact->second;
  const std::u16string below = folded + u'\\';
  for (auto it = state.keys.lower_bound(below); it != state.keys.end(); ++it) {
    if (it->first.compare(0, below.size(), below) != 0) break;
    if (it->second != kvplatform::KeyState::kAbsent) return kvplatform::KeyState::kPresent;
  }
  return kvplatform::KeyState::kAbsent;
}

}  // namespace

extern "C" LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD /*options*/, REGSAM /*access*/,
                                 HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  if (root != HKEY_LOCAL_MACHINE || subKey == nullptr) return ERROR_INVALID_HANDLE;
  kvplatform::LayerGuard guard;
  RegistryState& state = State();
  const std::u16string path(subKey);
  state.opened.push_back(path);
  if (state.observer != nullptr) state.observer(subKey, state.observerContext);
  switch (Lookup(Fold(path))) {
    case kvplatform::KeyState::kAbsent:
      return ERROR_FILE_NOT_FOUND;
    case kvplatform::KeyState::kAccessDenied:
      return ERROR_ACCESS_DENIED;
    case kvplatform::KeyState::kPresent:
      break;
  }
  *result = new KvRegistryKey{path};
  ++state.openHandles;
  return ERROR_SUCCESS;
}

extern "C" LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  delete key;
  kvplatform::LayerGuard guard;
  --State().openHandles;
  return ERROR_SUCCESS;
}

namespace kvplatform {

void SetKey(const std::u16string& subKey, KeyState state) { State().keys[Fold(subKey)] = state; }
void ClearRegistry() { State().keys.clear(); }
std::vector<std::u16string> KeysOpened() { return State().opened; }
void ClearOpenLog() { State().opened.clear(); }
std::size_t OpenKeys() { return State().openHandles; }
void SetKeyOpenObserver(KeyOpenObserver observer, void* context) {
  State().observer = observer;
  State().observerContext = context;
}

}  // namespace kvplatform
