/*
 * Holds the tables of languages, Windows versions and result codes, and turns what a user types
 * into their rows and values and back. The products, features and actions come from the sim tables
 * and are handed out or searched in the same way. The language list is put together on first use,
 * with the string table's languages in front, and both TableLanguages and KnownLanguages view that
 * one list. The Find functions and ParseResult answer with an empty optional when a text fits
 * nothing, so the caller decides how to report it.
 */
#include "Catalog.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <iterator>
#include <vector>

#include "Text.h"
#include "kvtexts/Texts.h"

namespace kvhost {

namespace {

// Names that people type for their Windows' language, beside the languages of
// the module's string table and its pseudo-locale (from its PO files, in
// Languages() below).
constexpr LanguageRow kOtherLanguages[] = {
    {"af", 0x0036, "Afrikaans"},
    {"af-ZA", 0x0436, "Afrikaans (South Africa)"},
    {"ar", 0x0001, "Arabic"},
    {"ar-EG", 0x0C01, "Arabic (Egypt)"},
    {"ar-SA", 0x0401, "Arabic (Saudi Arabia)"},
    {"be", 0x0023, "Belarusian"},
    {"be-BY", 0x0423, "Belarusian (Belarus)"},
    {"bg", 0x0002, "Bulgarian"},
    {"bg-BG", 0x0402, "Bulgarian (Bulgaria)"},
    {"ca", 0x0003, "Catalan"},
    {"ca-ES", 0x0403, "Catalan (Spain)"},
    {"cs", 0x0005, "Czech"},
    {"cs-CZ", 0x0405, "Czech (Czechia)"},
    {"da", 0x0006, "Danish"},
    {"da-DK", 0x0406, "Danish (Denmark)"},
    {"de-AT", 0x0C07, "German (Austria)"},
    {"de-CH", 0x0807, "German (Switzerland)"},
    {"de-DE", 0x0407, "German (Germany)"},
    {"de-LI", 0x1407, "German (Liechtenstein)"},
    {"de-LU", 0x1007, "German (Luxembourg)"},
    {"el", 0x0008, "Greek"},
    {"el-GR", 0x0408, "Greek (Greece)"},
    {"en", 0x0009, "English"},
    {"en-AU", 0x0C09, "English (Australia)"},
    {"en-CA", 0x1009, "English (Canada)"},
    {"en-GB", 0x0809, "English (United Kingdom)"},
    {"en-IE", 0x1809, "English (Ireland)"},
    {"en-IN", 0x4009, "English (India)"},
    {"en-NZ", 0x1409, "English (New Zealand)"},
    {"en-ZA", 0x1C09, "English (South Africa)"},
    {"es-AR", 0x2C0A, "Spanish (Argentina)"},
    {"es-CL", 0x340A, "Spanish (Chile)"},
    {"es-CO", 0x240A, "Spanish (Colombia)"},
    {"es-ES", 0x0C0A, "Spanish (Spain)"},
    {"es-MX", 0x080A, "Spanish (Mexico)"},
    {"es-US", 0x540A, "Spanish (United States)"},
    {"et", 0x0025, "Estonian"},
    {"et-EE", 0x0425, "Estonian (Estonia)"},
    {"eu", 0x002D, "Basque"},
    {"eu-ES", 0x042D, "Basque (Spain)"},
    {"fa", 0x0029, "Persian"},
    {"fa-IR", 0x0429, "Persian (Iran)"},
    {"fi", 0x000B, "Finnish"},
    {"fi-FI", 0x040B, "Finnish (Finland)"},
    {"fr-BE", 0x080C, "French (Belgium)"},
    {"fr-CA", 0x0C0C, "French (Canada)"},
    {"fr-CH", 0x100C, "French (Switzerland)"},
    {"fr-FR", 0x040C, "French (France)"},
    {"fr-LU", 0x140C, "French (Luxembourg)"},
    {"gl", 0x0056, "Galician"},
    {"gl-ES", 0x0456, "Galician (Spain)"},
    {"he", 0x000D, "Hebrew"},
    {"he-IL", 0x040D, "Hebrew (Israel)"},
    {"hi", 0x0039, "Hindi"},
    {"hi-IN", 0x0439, "Hindi (India)"},
    {"hr", 0x001A, "Croatian"},
    {"hr-HR", 0x041A, "Croatian (Croatia)"},
    {"hu", 0x000E, "Hungarian"},
    {"hu-HU", 0x040E, "Hungarian (Hungary)"},
    {"hy", 0x002B, "Armenian"},
    {"hy-AM", 0x042B, "Armenian (Armenia)"},
    {"id", 0x0021, "Indonesian"},
    {"id-ID", 0x0421, "Indonesian (Indonesia)"},
    {"is", 0x000F, "Icelandic"},
    {"is-IS", 0x040F, "Icelandic (Iceland)"},
    {"it-CH", 0x0810, "Italian (Switzerland)"},
    {"it-IT", 0x0410, "Italian (Italy)"},
    {"ja-JP", 0x0411, "Japanese (Japan)"},
    {"ka", 0x0037, "Georgian"},
    {"ka-GE", 0x0437, "Georgian (Georgia)"},
    {"kk", 0x003F, "Kazakh"},
    {"kk-KZ", 0x043F, "Kazakh (Kazakhstan)"},
    {"ko-KR", 0x0412, "Korean (Korea)"},
    {"lt", 0x0027, "Lithuanian"},
    {"lt-LT", 0x0427, "Lithuanian (Lithuania)"},
    {"lv", 0x0026, "Latvian"},
    {"lv-LV", 0x0426, "Latvian (Latvia)"},
    {"mk", 0x002F, "Macedonian"},
    {"mk-MK", 0x042F, "Macedonian (North Macedonia)"},
    {"ms", 0x003E, "Malay"},
    {"ms-MY", 0x043E, "Malay (Malaysia)"},
    {"nb-NO", 0x0414, "Norwegian Bokmal (Norway)"},
    {"nl", 0x0013, "Dutch"},
    {"nl-BE", 0x0813, "Dutch (Belgium)"},
    {"nl-NL", 0x0413, "Dutch (Netherlands)"},
    {"nn-NO", 0x0814, "Norwegian Nynorsk (Norway)"},
    {"no", 0x0014, "Norwegian"},
    {"pl", 0x0015, "Polish"},
    {"pl-PL", 0x0415, "Polish (Poland)"},
    {"pt-BR", 0x0416, "Portuguese (Brazil)"},
    {"pt-PT", 0x0816, "Portuguese (Portugal)"},
    {"ro", 0x0018, "Romanian"},
    {"ro-RO", 0x0418, "Romanian (Romania)"},
    {"ru", 0x0019, "Russian"},
    {"ru-RU", 0x0419, "Russian (Russia)"},
    {"sk", 0x001B, "Slovak"},
    {"sk-SK", 0x041B, "Slovak (Slovakia)"},
    {"sl", 0x0024, "Slovenian"},
    {"sl-SI", 0x0424, "Slovenian (Slovenia)"},
    {"sq", 0x001C, "Albanian"},
    {"sq-AL", 0x041C, "Albanian (Albania)"},
    {"sv", 0x001D, "Swedish"},
    {"sv-FI", 0x081D, "Swedish (Finland)"},
    {"sv-SE", 0x041D, "Swedish (Sweden)"},
    {"sw", 0x0041, "Swahili"},
    {"sw-KE", 0x0441, "Swahili (Kenya)"},
    {"th", 0x001E, "Thai"},
    {"th-TH", 0x041E, "Thai (Thailand)"},
    {"tr", 0x001F, "Turkish"},
    {"tr-TR", 0x041F, "Turkish (Turkey)"},
    {"uk", 0x0022, "Ukrainian"},
    {"uk-UA", 0x0422, "Ukrainian (Ukraine)"},
    {"ur", 0x0020, "Urdu"},
    {"ur-PK", 0x0420, "Urdu (Pakistan)"},
    {"vi", 0x002A, "Vietnamese"},
    {"vi-VN", 0x042A, "Vietnamese (Vietnam)"},
    {"zh", 0x0004, "Chinese"},
    {"zh-HK", 0x0C04, "Chinese (Traditional, Hong Kong SAR)"},
    {"zh-MO", 0x1404, "Chinese (Traditional, Macao SAR)"},
    {"zh-SG", 0x1004, "Chinese (Simplified, Singapore)"},
};
// The length of the front part of Languages() that TableLanguages shows; it holds only while the
// string table's rows are pushed first.
constexpr std::size_t kTableLanguageCount = std::size(kvtexts::kLanguages);

// The string table's languages first, then the pseudo-locale of the test
// build, then the other names.
const std::vector<LanguageRow>& Languages() {
  // Built once, on the first call, and not changed afterwards, so pointers to its rows stay good
  // for the rest of the run.
  static const std::vector<LanguageRow> languages = [] {
    std::vector<LanguageRow> rows;
    for (const kvtexts::Language& language : kvtexts::kLanguages)
      rows.push_back({language.tag, language.id, language.name});
    const kvtexts::Language& pseudo = kvtexts::kPseudoLanguage;
    // An id of 0 means that there is no pseudo-locale to list.
    if (pseudo.id != 0) rows.push_back({pseudo.tag, pseudo.id, pseudo.name});
    // A name of the list below that the table has come to hold stands once, as the table's.
    const std::size_t fromFiles = rows.size();
    // Compared by id, not by name, and only against the rows that came before this list.
    for (const LanguageRow& other : kOtherLanguages) {
      bool known = false;
      for (std::size_t i = 0; i < fromFiles; ++i) known = known || rows[i].id == other.id;
      if (!known) rows.push_back(other);
    }
    return rows;
  }();
  return languages;
}

// NT numbers given alone take the first row of their major.minor (5.2 is XP
// x64, 10.0 is Windows 10), so that row stands before the others of its numbers.
constexpr VersionRow kVersions[] = {
    {"2000", 5, 0, 2195, "Windows 2000"},     {"xp", 5, 1, 2600, "Windows XP"},
    {"xp-x64", 5, 2, 3790, "Windows XP x64"}, {"2003", 5, 2, 3790, "Windows Server 2003"},
    {"vista", 6, 0, 6002, "Windows Vista"},   {"7", 6, 1, 7601, "Windows 7"},
    {"8", 6, 2, 9200, "Windows 8"},           {"8.1", 6, 3, 9600, "Windows 8.1"},
    {"10", 10, 0, 19045, "Windows 10"},       {"11", 10, 0, 22631, "Windows 11"},
};

// Read both ways: ResultName goes from code to name, ParseResult from name to code. A code added
// here is known to both.
constexpr struct {
  HRESULT result;
  const char* name;
} kResults[] = {
    {S_OK, "S_OK"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_POINTER, "E_POINTER"},
    {E_INVALIDARG, "E_INVALIDARG"},
};

// N is deduced from the array, so a table's length follows its rows.
template <typename Row, std::size_t N>
Table<Row> TableOf(const Row (&rows)[N]) {
  return {rows, N};
}

// A whole decimal or 0x-prefixed hexadecimal number.
bool ParseNumber(const std::string& text, unsigned long long* value) {
  // strtoull itself would skip a leading space and take a sign, turning "-1" into a huge value, so
  // these are refused first.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  char* end = nullptr;
  *value = std::strtoull(text.c_str(), &end, 0);
  // The number must reach the end of the text: "12x" fails, and so does "de", where nothing is
  // read. A number too large comes back as the type's highest value, which the callers' range
  // checks refuse.
  return end != nullptr && *end == '\0';
}

// Joins the names that `name` picks from the rows, with ", " between them, for lists of what may
// be typed.
template <typename Row, typename Name>
std::string Choices(Table<Row> table, Name name) {
  std::string text;
  for (const Row& row : table) text += (text.empty() ? "" : ", ") + std::string(name(row));
  return text;
}

}  // namespace

Table<ProductRow> Products() { return TableOf(sim::kProducts); }
Table<FeatureRow> Features() { return TableOf(sim::kFeatures); }
// Only the front part of the list, without the pseudo-locale and the other names.
Table<LanguageRow> TableLanguages() { return {Languages().data(), kTableLanguageCount}; }
Table<LanguageRow> KnownLanguages() { return {Languages().data(), Languages().size()}; }
Table<VersionRow> WindowsVersions() { return TableOf(kVersions); }

// Gives the index into sim::kProducts, or nothing when neither an id nor a label fits.
std::optional<std::size_t> FindProduct(const std::string& name) {
  const std::string wanted = Lower(name);
  for (std::size_t i = 0; i < sim::kProductCount; ++i) {
    // The id is compared as it stands, so ids in the table must be lower case; the label is
    // lowered here.
    if (wanted == sim::kProducts[i].id || wanted == Lower(sim::kProducts[i].label)) return i;
  }
  return std::nullopt;
}

// Returns null when no action belongs to the feature. The schema uses that to leave out its
// checkbox.
const sim::ActionRow* ClickHandlerOf(const FeatureRow& feature) {
  for (const sim::ActionRow& action : sim::Actions()) {
    // Actions tied to no feature have a null here, which must be ruled out before the string is
    // made.
    if (action.feature != nullptr && std::string(action.feature) == feature.id) return &action;
  }
  return nullptr;
}

// A number is tried first and need not be in the list: any id from 1 to 0xFFFF is taken, so
// "0x0C07" and "3079" give the same result. Otherwise the text must be a known name.
std::optional<WORD> FindLanguage(const std::string& nameOrId) {
  unsigned long long id = 0;
  if (ParseNumber(nameOrId, &id)) {
    if (id == 0 || id > 0xFFFF) return std::nullopt;
    return static_cast<WORD>(id);
  }
  std::string wanted = Lower(nameOrId);
  // "de_AT" is lowered to "de_at" and becomes "de-at", which equals the lowered "de-AT".
  for (char& c : wanted) c = c == '_' ? '-' : c;
  for (const LanguageRow& row : KnownLanguages()) {
    if (wanted == Lower(row.name)) return row.id;
  }
  return std::nullopt;
}

// Unlike FindLanguage, this knows only ids that are in the list and returns null for others.
const LanguageRow* LanguageOfId(WORD id) {
  for (const LanguageRow& row : KnownLanguages()) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// Finds the row of the string table for a language id, and always gives one: the exact id first,
// then its primary language, then the table's first row.
const LanguageRow& TextsLanguage(WORD id) {
  // The low ten bits of a Windows language id are the primary language: 0x0C07 (de-AT) gives
  // 0x0007.
  const WORD primary = static_cast<WORD>(id & 0x3FF);
  // The whole table is searched for the exact id before the primary one is tried, so a regional
  // row wins over the general one wherever it stands.
  for (const WORD candidate : {id, primary}) {
    for (const LanguageRow& row : TableLanguages()) {
      if (row.id == candidate) return row;
    }
  }
  // The fallback needs a table with at least one row.
  return *TableLanguages().begin();
}

// Takes a version's name in any case, or numbers. Numbers of a listed major.minor get that row or
// its label; others give a row labelled "Windows NT".
std::optional<VersionRow> FindWindowsVersion(const std::string& text) {
  for (const VersionRow& row : kVersions) {
    // Names come before numbers, so "10" and "8.1" are found here and are not read as version
    // parts. The names in kVersions must be lower case.
    if (Lower(text) == row.name) return row;
  }
  // NT version numbers: two or three decimal parts.
  DWORD parts[3] = {0, 0, 0};
  std::size_t count = 0;
  std::string part;
  // Runs one step past the text, so that its end closes the last part just as a dot does.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '.') {
      // At most nine digits a part: 999999999 still fits a DWORD, so the conversion below can
      // neither throw nor lose digits.
      if (!std::isdigit(static_cast<unsigned char>(text[i])) || part.size() == 9) return std::nullopt;
      part += text[i];
      continue;
    }
    // Refuses an empty text, a doubled, leading or trailing dot, and a fourth part.
    if (part.empty() || count == 3) return std::nullopt;
    parts[count++] = static_cast<DWORD>(std::stoul(part));
    part.clear();
  }
  // A lone number that is not a version's name, such as "12", is refused.
  if (count < 2) return std::nullopt;
  // The version of those numbers: the row of that build, else the first row
  // of that major.minor (its build when none is given); else plain NT.
  const VersionRow* named = nullptr;
  for (const VersionRow& row : kVersions) {
    if (row.major != parts[0] || row.minor != parts[1]) continue;
    // The first row of the major.minor is kept unless a later one has the very build asked for.
    // "10.0.22631" starts with Windows 10 and moves on to Windows 11; "5.2.3790" stays with XP
    // x64, as its build fits already.
    if (named == nullptr || (count == 3 && row.build == parts[2] && named->build != parts[2])) named = &row;
  }
  // No row has these numbers, as with "4.0". The build stays 0 when none was given.
  if (named == nullptr) return VersionRow{"", parts[0], parts[1], parts[2], "Windows NT"};
  if (count == 2 || named->build == parts[2]) return *named;
  // A known major.minor with another build keeps the numbers given and borrows only the label:
  // "10.0.20000" is shown as Windows 10 with build 20000.
  return VersionRow{"", parts[0], parts[1], parts[2], named->label};
}

std::string ProductChoices() {
  return Choices(Products(), [](const ProductRow& row) { return row.id; });
}
std::string WindowsChoices() {
  return Choices(WindowsVersions(), [](const VersionRow& row) { return row.name; }) + " or major.minor[.build]";
}

// Codes outside the table come out as eight hex digits, a form that ParseResult reads back.
std::string ResultName(HRESULT result) {
  for (const auto& row : kResults) {
    if (row.result == result) return row.name;
  }
  char hex[16];
  // The cast gives "%X" the unsigned value it expects, as an HRESULT is signed. The text takes 10
  // characters and its end mark, within the 16.
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
  return hex;
}

// Names must match exactly, case included; anything else must be a number of at most 32 bits.
std::optional<HRESULT> ParseResult(const std::string& text) {
  for (const auto& row : kResults) {
    if (text == row.name) return row.result;
  }
  unsigned long long value = 0;
  if (!ParseNumber(text, &value) || value > 0xFFFFFFFFull) return std::nullopt;
  // Goes through 32 unsigned bits to keep the bit pattern: "0x80070057" becomes the negative
  // HRESULT that equals E_INVALIDARG.
  return static_cast<HRESULT>(static_cast<std::uint32_t>(value));
}

}  // namespace kvhost
