// The simulated computer of the native build: our platform layer's registry,
// version and language, which the module reads through the same library.
#include "Computer.h"
#include "kvplatform/Control.h"

namespace kvhost {

namespace simulation {
namespace {

struct State {
  bool real = false;
  Computer computer;
  KeyOpenObserver observer;
};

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

// The platform layer tells which key is opened, before it answers; the answer
// follows from the computer that was set up (the real one has no keys).
void ForwardOpen(const WCHAR* subKey, void*) {
  State& state = Current();
  if (!state.observer) return;
  const std::u16string key(subKey);
  const std::optional<std::size_t> product = state.real ? std::nullopt : ProductOfKey(key);
  state.observer(key, KeyOpenOutcome(product ? StatusOf(state.computer.products[*product]) : ERROR_FILE_NOT_FOUND));
}

}  // namespace

void Attach(const sim::Module&, const std::string&, bool real) {
  Current().real = real;
  kvplatform::SetKeyOpenObserver(ForwardOpen, nullptr);
}

void Use(const Computer& computer) {
  State& state = Current();
  if (state.real) return;
  state.computer = computer;
  kvplatform::ClearRegistry();
  std::size_t index = 0;
  for (const ProductRow& product : Products()) {
    const ProductState productState = computer.products[index++];
    if (productState == ProductState::kAbsent) continue;
    kvplatform::SetKey(product.subKey, productState == ProductState::kInstalled ? kvplatform::KeyState::kPresent
                                                                                : kvplatform::KeyState::kAccessDenied);
  }
  kvplatform::SetWindowsVersion({VER_PLATFORM_WIN32_NT, computer.windows.major, computer.windows.minor,
                                 /*queryFails=*/false});
  kvplatform::SetUiLanguage(computer.language);
}

void ObserveKeyOpens(KeyOpenObserver observer) { Current().observer = std::move(observer); }

long OpenKeys() { return static_cast<long>(kvplatform::OpenKeys()); }

unsigned long VersionQueries() { return kvplatform::VersionQueries(); }

}  // namespace simulation

}  // namespace kvhost
