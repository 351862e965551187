// What kvhost knows about the computer around the module, as tables: the
// four products whose registry keys the module probes, the ten languages of
// its string table and the Windows versions. The module's actions are the
// simulator's list (setuphostsim/Actions.h).
#pragma once

#include <cstddef>
#include <string>

#include "Frame/Platform.h"
#include "setuphostsim/Actions.h"

struct ProductRow {
  const char* id;  // what users type: workstation, kiosk, server, admin-tools
  const char16_t* subKey;  // below HKEY_LOCAL_MACHINE
  const char* label;
};

struct LanguageRow {
  const char* name;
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
Table<LanguageRow> Languages();
Table<VersionRow> WindowsVersions();

// By id or by the key's last component, without regard to case; -1 if unknown.
int FindProduct(const std::string& name);
// By name without regard to case ("de", "zh-TW") or by language id ("0x0007", "7"); null if
// it is none of the ten.
const LanguageRow* FindLanguage(const std::string& nameOrId);
// A version name ("xp", "10") or NT version numbers "major.minor[.build]".
bool FindWindowsVersion(const std::string& text, VersionRow* version);

std::string ProductChoices();
std::string LanguageChoices();
std::string WindowsChoices();

// S_OK, E_OUTOFMEMORY, E_POINTER, E_INVALIDARG by name, anything else in hex.
std::string ResultName(HRESULT result);
// The other way round: one of those names, or a number such as 0x80004005.
bool ParseResult(const std::string& text, HRESULT* result);
