// The string table of the built module in every language of its PO files.
#include <cstdlib>
#include <map>
#include <set>

#include "Support/ActionTest.h"

#if !defined(_WIN32)
#include "kvplatform/Resources.h"
// The native build reads the string table straight from this object, where the Windows build goes
// through the resource functions.
extern const KvResourceModule kModuleResources;
#endif

namespace {

// Both ids lie in one block of sixteen: 101 / 16 + 1 = 7 and 109 / 16 + 1 = 7. The Windows helpers
// look up only the block of kFirstId, so an id outside 96 to 111 would go unseen there.
constexpr unsigned kFirstId = 101;
constexpr unsigned kLastId = 109;

// Every text of a language's block of the string table, by id; ids without
// text are left out.
std::map<unsigned, std::string> TableOf(unsigned short language);

#if defined(_WIN32)
std::map<unsigned, std::string> TableOf(unsigned short language) {
  std::map<unsigned, std::string> table;
  HMODULE dll = module::Handle();
  // Ids 96 to 111 share one block of the string table.
  HRSRC block =
      FindResourceExW(dll, reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(kFirstId / 16 + 1), language);
  // A language without this block gives an empty map, which the tests then report as a missing
  // text.
  if (block == nullptr) return table;
  auto* entry = static_cast<const WCHAR*>(LockResource(LoadResource(dll, block)));
  // Each of the sixteen entries is a length word followed by that many UTF-16 units, with no
  // terminator. An empty entry is still one word, so the pointer moves on for it too; otherwise
  // every later text would get the wrong id.
  for (unsigned id = kFirstId / 16 * 16; id < kFirstId / 16 * 16 + 16; ++id) {
    const unsigned length = *entry++;
    if (length != 0) table[id] = Utf8(std::u16string(reinterpret_cast<const char16_t*>(entry), length));
    entry += length;
  }
  return table;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
  reinterpret_cast<std::set<unsigned short>*>(found)->insert(language);
  // TRUE keeps the enumeration going; FALSE would end it after the first language.
  return TRUE;
}

std::set<unsigned short> LanguagesOfTheTable() {
  std::set<unsigned short> languages;
  EnumResourceLanguagesW(module::Handle(), reinterpret_cast<LPCWSTR>(RT_STRING), MAKEINTRESOURCEW(kFirstId / 16 + 1),
                         CollectLanguage, reinterpret_cast<LONG_PTR>(&languages));
  return languages;
}
#else
std::map<unsigned, std::string> TableOf(unsigned short language) {
  std::map<unsigned, std::string> table;
  for (std::size_t i = 0; i < kModuleResources.count; ++i) {
    const KvStringResource& entry = kModuleResources.strings[i];
    if (entry.language == language) table[entry.id] = Utf8(entry.text);
  }
  return table;
}

std::set<unsigned short> LanguagesOfTheTable() {
  std::set<unsigned short> languages;
  for (std::size_t i = 0; i < kModuleResources.count; ++i) languages.insert(kModuleResources.strings[i].language);
  return languages;
}
#endif

TEST(StringTable, HoldsEveryTextInEveryLanguage) {
  ASSERT_TRUE(module::Load());
  std::set<unsigned short> expectedLanguages;
  for (const ExpectedText& expected : kExpectedTexts) {
    expectedLanguages.insert(expected.languageId);
    SCOPED_TRACE(std::string(expected.language) + " " + std::to_string(expected.id));
    const std::map<unsigned, std::string> table = TableOf(expected.languageId);
    auto found = table.find(expected.id);
    ASSERT_NE(found, table.end());
    EXPECT_EQ(found->second, expected.text);
  }
  EXPECT_EQ(LanguagesOfTheTable(), expectedLanguages);
}

TEST(StringTable, HoldsNothingElseInItsBlock) {
  ASSERT_TRUE(module::Load());
  for (unsigned short language : LanguagesOfTheTable()) {
    SCOPED_TRACE(language);
    const std::map<unsigned, std::string> table = TableOf(language);
    // Map keys are unique and sorted, so nine entries (109 - 101 + 1) running from 101 to 109
    // leave no room for a gap or a stray id.
    ASSERT_EQ(table.size(), kLastId - kFirstId + 1);
    EXPECT_EQ(table.begin()->first, kFirstId);
    EXPECT_EQ(table.rbegin()->first, kLastId);
  }
}

}  // namespace
