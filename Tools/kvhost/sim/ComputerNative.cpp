// The simulated computer of the native build: our platform layer's registry,
// version and language, which the module reads through the same library.
#include <cstring>
#include <vector>

#include "Computer.h"
#include "kvplatform/Control.h"

namespace kvhost {

namespace simulation {
namespace {

struct State {
  bool real = false;
  bool applied = false;  // the platform layer holds `computer`
  Computer computer;
  KeyOpenObserver observer;
  // Keys opened and their products, as spelt: the probes open the same few keys at every call.
  struct KnownKey {
    std::u16string key;
    std::optional<std::size_t> product;
  };
  std::vector<KnownKey> known;
};

constexpr std::size_t kKeysKnown = 16;  // beyond these, a key's product is found again at every open

State& Current() {
  static State state;
  return state;
}

long StatusOf(ProductState state) {
  switch (state) {
    case ProductState::kInstalled:
      return ERROR_SUCCESS;
    case ProductState::kAccessDenied:
      return ERROR_ACCESS_DENIED;
    case ProductState::kAbsent:
      break;
  }
  return ERROR_FILE_NOT_FOUND;
}

kvplatform::KeyState KeyStateOf(ProductState state) {
  switch (state) {
    case ProductState::kInstalled:
      return kvplatform::KeyState::kPresent;
    case ProductState::kAccessDenied:
      return kvplatform::KeyState::kAccessDenied;
    case ProductState::kAbsent:
      break;
  }
  return kvplatform::KeyState::kAbsent;
}

std::optional<std::size_t> ProductOfOpened(State& state, std::u16string_view key) {
  for (const State::KnownKey& known : state.known) {
    if (known.key.size() == key.size() &&
        std::memcmp(known.key.data(), key.data(), key.size() * sizeof(char16_t)) == 0) {
      return known.product;
    }
  }
  const std::optional<std::size_t> product = ProductOfKey(key);
  if (state.known.size() < kKeysKnown) state.known.push_back({std::u16string(key), product});
  return product;
}

// The platform layer tells which key is opened, before it answers; the answer
// follows from the computer that was set up (the real one has no keys).
void ForwardOpen(const WCHAR* subKey, void*) {
  State& state = Current();
  if (!state.observer) return;
  const std::u16string_view key(subKey);
  const std::optional<std::size_t> product = state.real ? std::nullopt : ProductOfOpened(state, key);
  state.observer(key, KeyOpenOutcome(product ? StatusOf(state.computer.products[*product]) : ERROR_FILE_NOT_FOUND));
}

}  // namespace

void Attach(const sim::Module&, const std::string&, bool real) {
  Current().real = real;
  Current().applied = false;
  kvplatform::SetKeyOpenObserver(ForwardOpen, nullptr);
}

// The platform layer keeps what it was given: only what differs from the
// computer it holds is given again (an exploration changes the language from
// one case to the next, the products far less often).
void Use(const Computer& computer) {
  State& state = Current();
  if (state.real) return;
  const bool first = !state.applied;
  // A product's key is set again only where its state changed; an absent
  // product's key is set absent, which the registry takes for no key.
  if (first) kvplatform::ClearRegistry();
  if (first || computer.products != state.computer.products) {
    std::size_t index = 0;
    for (const ProductRow& product : Products()) {
      const ProductState productState = computer.products[index];
      const bool changed = first ? productState != ProductState::kAbsent
                                 : productState != state.computer.products[index];
      ++index;
      if (changed) kvplatform::SetKey(product.subKey, KeyStateOf(productState));
    }
  }
  if (first || computer.windows.major != state.computer.windows.major ||
      computer.windows.minor != state.computer.windows.minor) {
    kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, computer.windows.major, computer.windows.minor,
                                   /*queryFails=*/false});
  }
  if (first || computer.language != state.computer.language) kvplatform::SetUiLanguage(computer.language);
  state.computer = computer;
  state.applied = true;
}

void ObserveKeyOpens(KeyOpenObserver observer) { Current().observer = std::move(observer); }

long OpenKeys() { return static_cast<long>(kvplatform::OpenKeys()); }

unsigned long VersionQueries() { return kvplatform::VersionQueries(); }

}  // namespace simulation

}  // namespace kvhost
