/*
 * Applies partial changes to a simulated computer, puts its state into words and finds the product
 * that a registry key belongs to. Product states carry no name of their own: position i in a
 * computer's array belongs to row i of Products(), and the index returned for a key counts the
 * same way. State names are parsed and printed from one table, so the two directions agree.
 */
#include "Computer.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace kvhost {

namespace {

constexpr struct {
  ProductState state;
  const char* name;
} kStates[] = {
    {ProductState::kAbsent, "absent"},
    {ProductState::kInstalled, "installed"},
    {ProductState::kAccessDenied, "access-denied"},
};

}  // namespace

void ComputerChange::ApplyTo(Computer* computer) const {
  for (std::size_t i = 0; i < kProductCount; ++i) {
    // The test asks whether a state was given, not which one: a given kAbsent also overwrites the
    // old state.
    if (products[i]) computer->products[i] = *products[i];
  }
  if (windows) computer->windows = *windows;
  if (language) computer->language = *language;
}

std::optional<ProductState> ParseProductState(const std::string& text) {
  for (const auto& row : kStates) {
    if (text == row.name) return row.state;
  }
  return std::nullopt;
}

const char* ProductStateName(ProductState state) {
  for (const auto& row : kStates) {
    if (row.state == state) return row.name;
  }
  return "?";
}

std::string Describe(const Computer& computer) {
  std::string products;
  std::size_t i = 0;
  for (const ProductRow& product : Products()) {
    // The index advances before absent products are skipped, so that it stays in step with the
    // rows.
    const ProductState state = computer.products[i++];
    if (state == ProductState::kAbsent) continue;
    products += (products.empty() ? "" : ", ") + std::string(product.id) + " " + ProductStateName(state);
  }
  // The numbers and punctuation take at most 38 characters, which leaves 57 for the label;
  // snprintf cuts a longer text short.
  char version[96];
  std::snprintf(version, sizeof version, "%s (NT %u.%u.%u)", computer.windows.label,
                static_cast<unsigned>(computer.windows.major), static_cast<unsigned>(computer.windows.minor),
                static_cast<unsigned>(computer.windows.build));
  return (products.empty() ? std::string("no product installed") : products) + ", " + version + ", " +
         DescribeLanguage(computer.language);
}

std::string DescribeLanguage(WORD language) {
  // A WORD has at most four hex digits, so the text takes six characters and a terminator.
  char id[8];
  std::snprintf(id, sizeof id, "0x%04X", static_cast<unsigned>(language));
  const LanguageRow* known = LanguageOfId(language);
  std::string text = known != nullptr ? std::string(known->label) + " (" + known->name + ", " + id + ")"
                                      : std::string("language ") + id;
  const std::string note = TextsNote(language);
  return note.empty() ? text : text + ", " + note;
}

std::optional<std::size_t> ProductOfKey(std::u16string_view subKey) {
  // The keys as views, measured once: a probe asks for one at every call.
  static const std::array<std::u16string_view, kProductCount> keys = [] {
    std::array<std::u16string_view, kProductCount> views{};
    std::size_t index = 0;
    // The views copy no text, so the key strings of Products() must outlive them.
    for (const ProductRow& product : Products()) views[index++] = product.subKey;
    return views;
  }();
  for (std::size_t index = 0; index < keys.size(); ++index) {
    if (subKey == keys[index]) return index;  // as the module spells it
  }
  // Registry keys compare without regard to the case of ASCII letters.
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; };
  for (std::size_t index = 0; index < keys.size(); ++index) {
    const std::u16string_view key = keys[index];
    // From the end: the keys differ in their last part.
    bool same = key.size() == subKey.size();
    // The size test above keeps both subscripts in range. Counting from size down to 1 and reading
    // at i - 1 keeps the unsigned index from wrapping below zero.
    for (std::size_t i = key.size(); same && i > 0; --i) same = fold(key[i - 1]) == fold(subKey[i - 1]);
    if (same) return index;
  }
  return std::nullopt;
}

std::string KeyOpenOutcome(long status) {
  switch (status) {
    case 0:
      return "found";
    case 2:  // ERROR_FILE_NOT_FOUND
      return "not found";
    case 5:  // ERROR_ACCESS_DENIED
      return "access denied";
    default:
      // Any other status keeps its number, so 6 reads "error 6".
      return "error " + std::to_string(status);
  }
}

}  // namespace kvhost
