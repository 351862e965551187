// A read-only registry under HKEY_LOCAL_MACHINE whose keys are set from
// outside. A key exists when it was set present or lies above one that was.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kvplatform/Control.h"
#include "kvplatform/Win32.h"

// A handle: nothing but its own address.
struct KvRegistryKey {};

namespace {

struct RegistryState {
  std::map<std::u16string, kvplatform::KeyState, std::less<>> keys;  // by folded path
  std::u16string opened;  // every sub-key asked for, each followed by a NUL
  std::u16string folded;  // room for the path being looked up, kept between opens
  std::size_t openHandles = 0;
  kvplatform::KeyOpenObserver observer = nullptr;
  void* observerContext = nullptr;
};

RegistryState& State() {
  static RegistryState* state = new RegistryState;
  return *state;
}

// Upper-cases ASCII letters and drops trailing backslashes, into `folded`.
void FoldInto(std::u16string_view path, std::u16string* folded) {
  folded->assign(path);
  for (char16_t& c : *folded) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  while (!folded->empty() && folded->back() == u'\\') folded->pop_back();
}

std::u16string Fold(std::u16string_view path) {
  std::u16string folded;
  FoldInto(path, &folded);
  return folded;
}

// A key is there when it was set so, or when a key below it was. `folded`
// comes back as it was.
kvplatform::KeyState Lookup(std::u16string* folded) {
  const RegistryState& state = State();
  auto exact = state.keys.find(*folded);
  if (exact != state.keys.end() && exact->second != kvplatform::KeyState::kAbsent) return exact->second;
  folded->push_back(u'\\');
  kvplatform::KeyState found = kvplatform::KeyState::kAbsent;
  for (auto it = state.keys.lower_bound(*folded); it != state.keys.end(); ++it) {
    if (it->first.compare(0, folded->size(), *folded) != 0) break;
    if (it->second != kvplatform::KeyState::kAbsent) {
      found = kvplatform::KeyState::kPresent;
      break;
    }
  }
  folded->pop_back();
  return found;
}

}  // namespace

extern "C" LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD /*options*/, REGSAM /*access*/,
                                 HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  if (root != HKEY_LOCAL_MACHINE || subKey == nullptr) return ERROR_INVALID_HANDLE;
  RegistryState& state = State();
  const std::u16string_view path(subKey);
  state.opened.append(path).push_back(u'\0');
  if (state.observer != nullptr) state.observer(subKey, state.observerContext);
  FoldInto(path, &state.folded);
  switch (Lookup(&state.folded)) {
    case kvplatform::KeyState::kAbsent:
      return ERROR_FILE_NOT_FOUND;
    case kvplatform::KeyState::kAccessDenied:
      return ERROR_ACCESS_DENIED;
    case kvplatform::KeyState::kPresent:
      break;
  }
  *result = new KvRegistryKey;
  ++state.openHandles;
  return ERROR_SUCCESS;
}

extern "C" LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  delete key;
  --State().openHandles;
  return ERROR_SUCCESS;
}

namespace kvplatform {

void SetKey(const std::u16string& subKey, KeyState state) { State().keys[Fold(subKey)] = state; }
void ClearRegistry() { State().keys.clear(); }
std::vector<std::u16string> KeysOpened() {
  std::vector<std::u16string> keys;
  const std::u16string& log = State().opened;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find(u'\0', start);
    keys.push_back(log.substr(start, end - start));
    start = end + 1;
  }
  return keys;
}
void ClearOpenLog() { State().opened.clear(); }
std::size_t OpenKeys() { return State().openHandles; }
void SetKeyOpenObserver(KeyOpenObserver observer, void* context) {
  State().observer = observer;
  State().observerContext = context;
}

}  // namespace kvplatform
