// A read-only registry under HKEY_LOCAL_MACHINE whose keys are set from
// outside, with the two views of 64-bit Windows: the module runs as the 32-bit
// DLL does there, so an open without a view flag reads the 32-bit view, and
// KEY_WOW64_64KEY reads the 64-bit one. A key exists in a view when it was
// set present there or lies above one that was.
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Guard.h"
#include "kvplatform/Control.h"
#include "kvplatform/Win32.h"

// A handle: its own address, and whether it is open; a closed one is kept
// to be handed out again.
struct KvRegistryKey {
  bool open = false;
};

namespace {

// A key set from outside, by its folded path.
struct KnownKey {
  std::u16string path;
  kvplatform::KeyState state;
  kvplatform::RegistryView view;
};

// The opens whose access masks are kept since the log was cleared: tests look
// at a few; a caller that never clears (kvhost, over a long scenario) keeps no more.
constexpr std::size_t kAccessesKept = 256;

struct RegistryState {
  std::vector<KnownKey> keys;    // a handful: looked through in one pass
  std::vector<REGSAM> accesses;  // the access mask of each open, the first kAccessesKept
  std::u16string folded;         // room for the path being looked up, kept between opens
  std::u16string setting;        // room for the path of a key being set
  std::size_t openHandles = 0;
  std::vector<KvRegistryKey*> spare;  // closed handles, handed out again: a probe opens a key at every call
  kvplatform::KeyOpenObserver observer = nullptr;
  void* observerContext = nullptr;
};

RegistryState& State() {
  static RegistryState* state = new RegistryState;
  return *state;
}

// Upper-cases ASCII letters and drops trailing backslashes, into `folded`.
void FoldInto(std::u16string_view path, std::u16string* folded) {
  while (!path.empty() && path.back() == u'\\') path.remove_suffix(1);
  folded->resize(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char16_t c = path[i];
    (*folded)[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
}

bool SamePrefix(const std::u16string& key, const std::u16string& folded) {
  return std::memcmp(key.data(), folded.data(), folded.size() * sizeof(char16_t)) == 0;
}

// A key is there when it was set so, or when a key below it was, in the view.
kvplatform::KeyState Lookup(const std::u16string& folded, kvplatform::RegistryView view) {
  kvplatform::KeyState found = kvplatform::KeyState::kAbsent;
  for (const KnownKey& key : State().keys) {
    if (key.view != view) continue;
    if (key.state == kvplatform::KeyState::kAbsent || key.path.size() < folded.size()) continue;
    if (!SamePrefix(key.path, folded)) continue;
    if (key.path.size() == folded.size()) return key.state;
    if (key.path[folded.size()] == u'\\') found = kvplatform::KeyState::kPresent;
  }
  return found;
}

// The rights a read-only key grants; the view flags choose a view and ask for no right.
constexpr REGSAM kReadOnlyGrants = KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY;

}  // namespace

extern "C" LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  if (root != HKEY_LOCAL_MACHINE || subKey == nullptr) return ERROR_INVALID_HANDLE;
  kvplatform::LayerGuard guard;
  RegistryState& state = State();
  const std::u16string_view path(subKey);
  if (state.accesses.size() < kAccessesKept) state.accesses.push_back(access);
  if (state.observer != nullptr) state.observer(subKey, state.observerContext);
  FoldInto(path, &state.folded);
  const auto view = (access & KEY_WOW64_64KEY) != 0 ? kvplatform::RegistryView::k64Bit
                                                    : kvplatform::RegistryView::k32Bit;
  switch (Lookup(state.folded, view)) {
    case kvplatform::KeyState::kAbsent:
      return ERROR_FILE_NOT_FOUND;
    case kvplatform::KeyState::kAccessDenied:
      return ERROR_ACCESS_DENIED;
    case kvplatform::KeyState::kReadOnly:
      if ((access & ~kReadOnlyGrants) != 0) return ERROR_ACCESS_DENIED;
      break;
    case kvplatform::KeyState::kPresent:
      break;
  }
  if (state.spare.empty()) {
    *result = new KvRegistryKey;
  } else {
    *result = state.spare.back();
    state.spare.pop_back();
  }
  (*result)->open = true;
  ++state.openHandles;
  return ERROR_SUCCESS;
}

extern "C" LSTATUS RegCloseKey(HKEY key) {
  if (key == nullptr || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
  kvplatform::LayerGuard guard;
  RegistryState& state = State();
  if (!key->open) return ERROR_INVALID_HANDLE;  // closed already
  key->open = false;
  state.spare.push_back(key);
  --state.openHandles;
  return ERROR_SUCCESS;
}

namespace kvplatform {

// A key set again (a simulator that changes a product from one case to the
// next) is found by its folded path, folded into room kept for it.
void SetKey(std::u16string_view subKey, KeyState state, RegistryView view) {
  RegistryState& registry = State();
  FoldInto(subKey, &registry.setting);
  const std::u16string& path = registry.setting;
  for (KnownKey& key : registry.keys) {
    if (key.view != view || key.path.size() != path.size() || !SamePrefix(key.path, path)) continue;
    key.state = state;
    return;
  }
  registry.keys.push_back({path, state, view});
}
void ClearRegistry() { State().keys.clear(); }
std::vector<REGSAM> KeyAccesses() { return State().accesses; }
void ClearOpenLog() { State().accesses.clear(); }
std::size_t OpenKeys() { return State().openHandles; }
void SetKeyOpenObserver(KeyOpenObserver observer, void* context) {
  State().observer = observer;
  State().observerContext = context;
}

}  // namespace kvplatform
