/*
 * Holds the constant tables of products, languages, Windows versions and named results, and
 * translates between their rows and the text a user types or reads. The Table accessors hand out
 * views of the arrays, so pointers and rows taken from them stay valid for the whole run. The
 * lookups scan from the top and take the first match, with names passed through Lower on the way,
 * and numbers go through ParseNumber or a dotted-version parser. Only ParseResult compares names
 * exactly as written.
 */
#include "Catalog.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Text.h"

namespace {

constexpr ProductRow kProducts[] = {
    {"workstation", u"Software\\Kelvorin\\Products\\Tavro for AD Workstation", "Tavro for AD Workstation"},
    {"kiosk", u"Software\\Kelvorin\\Products\\Tavro Kiosk", "Tavro Kiosk"},
    {"server", u"Software\\Kelvorin\\Products\\Tavro for Active Directory Server",
     "Tavro for Active Directory Server"},
    {"admin-tools", u"Software\\Kelvorin\\Products\\Tavro Administration Tools", "Tavro Administration Tools"},
};

constexpr LanguageRow kLanguages[] = {
    {"en-US", 0x0409, "English (United States)"},
    {"de", 0x0007, "German"},
    {"es", 0x000A, "Spanish"},
    {"fr", 0x000C, "French"},
    {"it", 0x0010, "Italian"},
    {"ja", 0x0011, "Japanese"},
    {"ko", 0x0012, "Korean"},
    {"pt", 0x0016, "Portuguese"},
    {"zh-TW", 0x0404, "Chinese (Traditional, Taiwan)"},
    {"zh-CN", 0x0804, "Chinese (Simplified, PRC)"},
};

constexpr VersionRow kVersions[] = {
    {"2000", 5, 0, 2195, "Windows 2000"},
    {"xp", 5, 1, 2600, "Windows XP"},
    {"xp-x64", 5, 2, 3790, "Windows XP x64"},
    {"vista", 6, 0, 6002, "Windows Vista"},
    {"7", 6, 1, 7601, "Windows 7"},
    {"8", 6, 2, 9200, "Windows 8"},
    {"8.1", 6, 3, 9600, "Windows 8.1"},
    {"10", 10, 0, 19045, "Windows 10"},
    {"11", 10, 0, 22631, "Windows 11"},
};

constexpr struct {
  HRESULT result;
  const char* name;
} kResults[] = {
    {S_OK, "S_OK"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_POINTER, "E_POINTER"},
    {E_INVALIDARG, "E_INVALIDARG"},
};

template <typename Row, std::size_t N>
Table<Row> TableOf(const Row (&rows)[N]) {
  return {rows, N};
}

// A whole decimal or 0x-prefixed hexadecimal number.
bool ParseNumber(const std::string& text, unsigned long long* value) {
  // strtoull skips a leading space and accepts a sign, so "-1" would come back as a huge positive
  // value; such text is refused before the call.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  *value = std::strtoull(text.c_str(), &end, 0);
  // The number must reach the end of the text: "12x" stops at the x and fails.
  return end != nullptr && *end == '\0';
}

template <typename Row, typename Name>
std::string Choices(Table<Row> table, Name name) {
  std::string text;
  for (const Row& row : table) text += (text.empty() ? "" : ", ") + std::string(name(row));
  return text;
}

}  // namespace

Table<ProductRow> Products() { return TableOf(kProducts); }
Table<LanguageRow> Languages() { return TableOf(kLanguages); }
Table<VersionRow> WindowsVersions() { return TableOf(kVersions); }

// The result is a position in kProducts, which is also the order of Products(), so callers can use
// it as an index once they have ruled out -1.
int FindProduct(const std::string& name) {
  const std::string wanted = Lower(name);
  for (std::size_t i = 0; i < sizeof kProducts / sizeof kProducts[0]; ++i) {
    if (wanted == kProducts[i].id || wanted == Lower(kProducts[i].label)) return static_cast<int>(i);
  }
  return -1;
}

const LanguageRow* FindLanguage(const std::string& nameOrId) {
  unsigned long long id = 0;
  // Text that reads as a number is compared with ids only: "7" and "0x0007" both find German,
  // while "de" goes by name.
  const bool numeric = ParseNumber(nameOrId, &id);
  for (const LanguageRow& row : kLanguages) {
    if (numeric ? id == row.id : Lower(nameOrId) == Lower(row.name)) return &row;
  }
  return nullptr;
}

bool FindWindowsVersion(const std::string& text, VersionRow* version) {
  // Names go first, so "8.1" means the row 6.3.9600 and not version 8 minor 1.
  for (const VersionRow& row : kVersions) {
    if (Lower(text) == row.name) {
      *version = row;
      return true;
    }
  }
  // NT version numbers: two or three decimal parts.
  DWORD parts[3] = {0, 0, 0};
  std::size_t count = 0;
  std::string part;
  // The loop runs one step past the last character, so that the end of the text closes the last
  // part as a dot does: "6.1" stores 6, then 1, and leaves the build 0.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') {
      // At most nine digits keep a part at 999999999 or below, which fits a DWORD and cannot make
      // stoul throw.
      if (!std::isdigit(static_cast<unsigned char>(text[i])) || part.size() == 9) return false;
      part += text[i];
      continue;
    }
    // An empty part comes from a dot at either end or two in a row; a fourth part would be written
    // past the array.
    if (part.empty() || count == 3) return false;
    parts[count++] = static_cast<DWORD>(std::stoul(part));
    part.clear();
  }
  if (count < 2) return false;
  *version = {"", parts[0], parts[1], parts[2], "Windows NT"};
  return true;
}

std::string ProductChoices() {
  return Choices(Products(), [](const ProductRow& row) { return row.id; });
}
std::string LanguageChoices() {
  return Choices(Languages(), [](const LanguageRow& row) { return row.name; });
}
std::string WindowsChoices() {
  return Choices(WindowsVersions(), [](const VersionRow& row) { return row.name; }) + " or major.minor[.build]";
}

std::string ResultName(HRESULT result) {
  for (const auto& row : kResults) {
    if (row.result == result) return row.name;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
  return hex;
}

bool ParseResult(const std::string& text, HRESULT* result) {
  for (const auto& row : kResults) {
    if (text == row.name) {
      *result = row.result;
      return true;
    }
  }
  unsigned long long value = 0;
  // Wider numbers are refused, not cut; 0x80004005 passes and becomes the negative HRESULT with
  // the same bits.
  if (!ParseNumber(text, &value) || value > 0xFFFFFFFFull) return false;
  *result = static_cast<HRESULT>(static_cast<std::uint32_t>(value));
  return true;
}
