// The simulated computer: which products are installed, the Windows version
// and the user-interface language. Each build wires it into the loaded module
// its own way (ComputerNative.cpp, ComputerWindows.cpp).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Catalog.h"
#include "setuphostsim/Module.h"

namespace kvhost {

enum class ProductState { kAbsent, kInstalled, kAccessDenied };
using sim::kProductCount;

struct Computer {
  std::array<ProductState, kProductCount> products{};  // in the order of Products()
  VersionRow windows{"10", 10, 0, 19045, "Windows 10"};
  WORD language = 0x0409;  // English (United States)
};

// Changes that a scenario step makes to the computer; what is not given stays.
struct ComputerChange {
  std::array<std::optional<ProductState>, kProductCount> products;
  std::optional<VersionRow> windows;
  std::optional<WORD> language;
  void ApplyTo(Computer* computer) const;
};

// "installed", "absent", "access-denied"; false if it is none of them.
std::optional<ProductState> ParseProductState(const std::string& text);
const char* ProductStateName(ProductState state);
// One line: "kiosk installed, Windows 10 (NT 10.0.19045), English (United States) (en-US, 0x0409)".
std::string Describe(const Computer& computer);
// "German (Austria) (de-AT, 0x0C07), texts in German": the language and, where
// they differ, the language of the texts that its users read.
std::string DescribeLanguage(WORD language);

// The product whose key this is (compared without regard to case), or -1.
std::optional<std::size_t> ProductOfKey(std::u16string_view subKey);
// What a registry open's status means to a reader: "found", "not found", "access denied".
std::string KeyOpenOutcome(long status);

namespace simulation {

// What the module's registry opens found, as the module saw it.
using KeyOpenObserver = std::function<void(std::u16string_view subKey, const std::string& outcome)>;

// Puts the loaded module, called `name` in messages, on the simulated
// computer, or with `real` on the one kvhost runs on. Throws InputError when
// the module cannot be wired.
void Attach(const sim::Module& module, const std::string& name, bool real);
// The computer the module sees from the next call on (ignored on the real one).
void Use(const Computer& computer);
void ObserveKeyOpens(KeyOpenObserver observer);
// Registry keys the module opened and has not closed.
long OpenKeys();
// How often the module has asked for the Windows version so far.
unsigned long VersionQueries();

#if defined(_WIN32)
// Loads string `id` from `instance`'s string table as LoadStringW does, but in
// `language`: its block in that language, else in the primary language with
// the neutral sublanguage, else in English (United States). At most
// bufferMax - 1 characters and a terminator; with bufferMax 0 the buffer
// receives the address of the read-only text instead.
int LoadStringIn(HINSTANCE instance, UINT id, WORD language, LPWSTR buffer, int bufferMax);
#endif

}  // namespace simulation

}  // namespace kvhost
