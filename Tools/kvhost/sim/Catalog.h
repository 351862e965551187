// What kvhost knows about the computer around the module, as tables: the
// four products whose registry keys the module probes and the features it
// knows (the simulator's lists, setuphostsim/Products.h and Features.h), the
// languages (those of its string table and the names people type) and the
// Windows versions. The module's actions are the simulator's list
// (setuphostsim/Actions.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Frame/Platform.h"
#include "setuphostsim/Actions.h"
#include "setuphostsim/Features.h"
#include "setuphostsim/Products.h"

namespace kvhost {

using sim::FeatureRow;
using sim::ProductRow;

struct LanguageRow {
  const char* name;  // a language tag: "de", "de-AT", "zh-TW"
  WORD id;
  const char* label;
};

struct VersionRow {
  const char* name;
  DWORD major;
  DWORD minor;
  DWORD build;
  const char* label;
};

template <typename Row>
struct Table {
  const Row* rows;
  std::size_t count;
  const Row* begin() const { return rows; }
  const Row* end() const { return rows + count; }
};

Table<ProductRow> Products();
Table<FeatureRow> Features();
// The languages of the module's string table, as its PO files give them.
Table<LanguageRow> TableLanguages();
// Every language kvhost can name: the table's first, then the pseudo-locale
// of the module's test build (qps-ploc), then the others.
Table<LanguageRow> KnownLanguages();
Table<VersionRow> WindowsVersions();

// By id or by the key's last component, without regard to case: its index in Products().
std::optional<std::size_t> FindProduct(const std::string& name);
// The click handler that serves the feature's checkbox, or null.
const sim::ActionRow* ClickHandlerOf(const FeatureRow& feature);
// A language id (decimal or 0x-prefixed, 1 to 0xFFFF), or a language tag
// without regard to case, "_" standing for "-" ("de_AT").
std::optional<WORD> FindLanguage(const std::string& nameOrId);
// The known language of that id, or null.
const LanguageRow* LanguageOfId(WORD id);
// The language whose texts a user of `id` reads, found as the Windows
// resource loader finds a string: the language itself, else its primary
// language, else English (United States).
const LanguageRow& TextsLanguage(WORD id);
// A version name ("xp", "10") or NT version numbers "major.minor[.build]",
// named as the version of those numbers is ("5.1" is Windows XP, build 2600).
std::optional<VersionRow> FindWindowsVersion(const std::string& text);

std::string ProductChoices();
std::string WindowsChoices();

// S_OK, E_OUTOFMEMORY, E_POINTER, E_INVALIDARG by name, anything else in hex.
std::string ResultName(HRESULT result);
// The other way round: one of those names, or a number such as 0x80004005.
std::optional<HRESULT> ParseResult(const std::string& text);

}  // namespace kvhost
