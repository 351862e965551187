// kvhost's own parts: its tables, its host's answers and, on Windows, the
// string loader that stands in for LoadStringW. The conversions, the host's
// tables and the loader are the simulator's, tested with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <tuple>

#include "Catalog.h"
#include "Computer.h"
#include "DiffRows.h"
#include "Errors.h"
#include "Files.h"
#include "Host.h"
#include "JsonText.h"
#include "Junit.h"
#include "Markup.h"
#include "ModuleFile.h"
#include "Play.h"
#include "Scenario.h"
#include "Session.h"
#include "Shared.h"
#include "TemporaryFiles.h"
#include "Text.h"
#include "kvtexts/Texts.h"
#include "setuphostsim/Module.h"
#include "setuphostsim/Text.h"

namespace kvhost {

namespace {

// The UTF-8 bytes of U+FFFD, which the JUnit test expects in place of characters XML cannot hold
// and of bytes that are not UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// The table's languages are those of the module's PO files, in their order.
TEST(Catalog, FindsTheLanguagesOfTheTableByNameAndId) {
  const auto& expected = kvtexts::kLanguages;
  // A fatal check, because the loop below indexes `expected` by the table's count and a longer
  // table would read past its end.
  ASSERT_EQ(TableLanguages().count, std::size(expected));
  EXPECT_EQ(std::string(TableLanguages().begin()->name), "en-US") << "the loader's last fall-back comes first";
  for (std::size_t i = 0; i < TableLanguages().count; ++i) {
    const LanguageRow& row = TableLanguages().begin()[i];
    EXPECT_EQ(std::string(row.name), expected[i].tag);
    EXPECT_EQ(row.id, expected[i].id) << row.name;
    // Addresses are compared, not contents: TextsLanguage has to hand back the table's own row for
    // a language that has texts, not a copy and not the row of a fall-back.
    EXPECT_EQ(&TextsLanguage(row.id), &row) << row.name << " reads its own texts";
    // "0x", four digits and the terminator take 7 bytes, and a WORD cannot need more than four
    // hexadecimal digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%04X", row.id);
    // Four spellings of one language have to give the same id. For zh-TW they are "zh-TW",
    // "zh-tw", "0x0404" and "1028".
    for (const std::string& name : {std::string(row.name), Lower(row.name), std::string(hex), std::to_string(row.id)}) {
      EXPECT_EQ(FindLanguage(name), std::optional<WORD>(row.id)) << name;
    }
  }
}

// The pseudo-locale of the module's test build is a language kvhost knows,
// not one of the shipped table: its users read English there, and its own
// texts only with the test build's module, as its label says.
TEST(Catalog, KnowsThePseudoLocale) {
  EXPECT_EQ(FindLanguage("qps-ploc"), std::optional<WORD>(0x0501));
  ASSERT_NE(LanguageOfId(0x0501), nullptr);
  // TextsLanguage answers en-US whichever module is loaded; what depends on the module is
  // TextsName and the label, checked in the two branches below.
  EXPECT_EQ(std::string(TextsLanguage(0x0501).name), "en-US");
  if (ModuleHasPseudoLocale()) {
    EXPECT_EQ(std::string(TextsName(0x0501)), "qps-ploc");
    EXPECT_EQ(DescribeLanguage(0x0501), "Pseudo-locale (qps-ploc) (qps-ploc, 0x0501)");
  } else {
    EXPECT_EQ(std::string(TextsName(0x0501)), "en-US");
    EXPECT_EQ(DescribeLanguage(0x0501),
              "Pseudo-locale (qps-ploc) (qps-ploc, 0x0501), texts of the pseudo-locale with "
              "the test build's module, else in English (United States)");
  }
  // A row for 0x0501 would make the pseudo-locale one of the shipped languages, which the table's
  // comparison with kvtexts::kLanguages rules out as well.
  for (const LanguageRow& row : TableLanguages()) EXPECT_NE(row.id, 0x0501) << row.name;
}

// As the Windows resource loader finds a string: the language, its primary
// language, English (United States).
TEST(Catalog, TakesAnyLanguageAndFindsTheTextsItReads) {
  // A language's primary part is the low ten bits of its id. 0x0C07 has no texts of its own, so
  // its primary 0x0007 is tried and "de" is found; 0x0419 leads to 0x0019, which has none either,
  // and ends at en-US. For zh-HK, 0x0C04, the texts of zh-TW are not borrowed: another region of
  // the same primary language is no step of the search.
  const struct {
    const char* typed;
    WORD id;
    const char* texts;
    // The part ", texts in ..." appears when the texts come from another row. zh-TW reads its own,
    // so its description stops after the id.
    const char* described;
  } cases[] = {
      {"0x0407", 0x0407, "de", "German (Germany) (de-DE, 0x0407), texts in German"},
      {"0x0c07", 0x0C07, "de", "German (Austria) (de-AT, 0x0C07), texts in German"},
      {"de-AT", 0x0C07, "de", "German (Austria) (de-AT, 0x0C07), texts in German"},
      {"de_at", 0x0C07, "de", "German (Austria) (de-AT, 0x0C07), texts in German"},
      {"fr-CA", 0x0C0C, "fr", "French (Canada) (fr-CA, 0x0C0C), texts in French"},
      {"pt-BR", 0x0416, "pt", "Portuguese (Brazil) (pt-BR, 0x0416), texts in Portuguese"},
      {"ru", 0x0019, "en-US", "Russian (ru, 0x0019), texts in English (United States)"},
      {"0x0419", 0x0419, "en-US", "Russian (Russia) (ru-RU, 0x0419), texts in English (United States)"},
      {"1049", 0x0419, "en-US", "Russian (Russia) (ru-RU, 0x0419), texts in English (United States)"},
      {"EN-gb", 0x0809, "en-US", "English (United Kingdom) (en-GB, 0x0809), texts in English (United States)"},
      {"en", 0x0009, "en-US", "English (en, 0x0009), texts in English (United States)"},
      {"zh-HK", 0x0C04, "en-US",
       "Chinese (Traditional, Hong Kong SAR) (zh-HK, 0x0C04), texts in English (United States)"},
      {"zh-tw", 0x0404, "zh-TW", "Chinese (Traditional, Taiwan) (zh-TW, 0x0404)"},
      {"0x0480", 0x0480, "en-US", "language 0x0480, texts in English (United States)"},
      {"0xFFFF", 0xFFFF, "en-US", "language 0xFFFF, texts in English (United States)"},
  };
  // Each row goes through the three steps in turn: what was typed becomes an id, the id finds its
  // texts, and the id is described. Case is ignored and an underscore counts as a hyphen, as
  // "EN-gb" and "de_at" show; a plain number is decimal, so "1049" is 0x0419.
  for (const auto& row : cases) {
    EXPECT_EQ(FindLanguage(row.typed), std::optional<WORD>(row.id)) << row.typed;
    EXPECT_EQ(std::string(TextsLanguage(row.id).name), row.texts) << row.typed;
    EXPECT_EQ(DescribeLanguage(row.id), row.described) << row.typed;
  }
}

// A name has to match whole. "de-XX" does not fall back to "de", and blanks, signs and trailing
// letters are refused, though the C library's number parsers would skip or stop at some of them.
// Zero is no language, and 65536 is one past what a WORD holds: cut to 16 bits it would turn into
// 0.
TEST(Catalog, RefusesWhatIsNoLanguage) {
  for (const char* name :
       {"", "xx", "de-XX", "de--AT", "0", "0x0", "0x10000", "65536", "0x", "-7", "7x", "0x0409 ", " de"}) {
    // The quotes make the empty name and the ones with a leading or trailing blank readable in a
    // failure.
    EXPECT_EQ(FindLanguage(name), std::nullopt) << '"' << name << '"';
  }
}

// Names are compared in lower case because FindLanguage ignores case: two rows differing by case
// alone would leave one of them out of reach. The same holds for two rows with one id and
// LanguageOfId.
TEST(Catalog, NamesEachLanguageOnce) {
  std::set<std::string> names;
  std::set<WORD> ids;
  for (const LanguageRow& row : KnownLanguages()) {
    EXPECT_TRUE(names.insert(Lower(row.name)).second) << row.name;
    EXPECT_TRUE(ids.insert(row.id).second) << row.name;
    // Pointers are compared, so the lookup has to arrive at this very row of the list and not at
    // an equal one elsewhere.
    EXPECT_EQ(LanguageOfId(row.id), &row) << row.name;
  }
}

// The two tables are checked in both directions: each feature but one has a click handler named
// after it, and each action that names a feature names one found in the first pass. A feature
// added to one table alone fails here.
TEST(Catalog, FeaturesMeetTheClickHandlersOfTheActionList) {
  std::set<std::string> served;
  for (const FeatureRow& feature : Features()) {
    const sim::ActionRow* click = ClickHandlerOf(feature);
    if (std::string(feature.id) == "CardReadersXP") {
      EXPECT_EQ(click, nullptr) << "the XP driver has no checkbox handler of its own";
      // The feature is left out of `served`, so an action that named it would fail the second
      // loop.
      continue;
    }
    ASSERT_NE(click, nullptr) << feature.id;
    // The handler's name is derived from the feature's id: "TavroWS" is served by
    // "Clicked_TavroWS".
    EXPECT_EQ(std::string(click->name), std::string("Clicked_") + feature.id);
    served.insert(feature.id);
  }
  for (const sim::ActionRow& action : sim::Actions()) {
    // Actions without a feature are no checkbox handlers and have nothing to match.
    if (action.feature != nullptr) {
      EXPECT_EQ(served.count(action.feature), 1u) << action.name;
    }
  }
  // The count is pinned, so adding or removing a feature means changing this number too.
  EXPECT_EQ(Features().count, 10u);
}

// A version is either a known name or major.minor with an optional build. Without a build the
// known one is filled in, so "5.1" gets 2600; a build that is given stays, so "6.1.7600" keeps
// 7600 although Windows 7 is still its label. The build also decides between names that share a
// number: 10.0 with 19045 is Windows 10 and with 22631 Windows 11. Numbers that match no known
// version are labelled "Windows NT", and 4.0 gets build 0.
TEST(Catalog, ReadsWindowsVersions) {
  const struct {
    const char* text;
    DWORD major;
    DWORD minor;
    DWORD build;
    const char* label;
  } cases[] = {
      {"xp", 5, 1, 2600, "Windows XP"},
      {"XP", 5, 1, 2600, "Windows XP"},
      {"xp-x64", 5, 2, 3790, "Windows XP x64"},
      {"2000", 5, 0, 2195, "Windows 2000"},
      {"2003", 5, 2, 3790, "Windows Server 2003"},
      {"8.1", 6, 3, 9600, "Windows 8.1"},
      {"10", 10, 0, 19045, "Windows 10"},
      // NT numbers are named as their version: alone, they take its build.
      {"5.1", 5, 1, 2600, "Windows XP"},
      {"5.2", 5, 2, 3790, "Windows XP x64"},
      {"6.1.7601", 6, 1, 7601, "Windows 7"},
      {"6.1.7600", 6, 1, 7600, "Windows 7"},
      {"10.0", 10, 0, 19045, "Windows 10"},
      {"10.0.22631", 10, 0, 22631, "Windows 11"},
      {"4.0", 4, 0, 0, "Windows NT"},
      {"6.4.9841", 6, 4, 9841, "Windows NT"},
  };
  for (const auto& expected : cases) {
    const std::optional<VersionRow> version = FindWindowsVersion(expected.text);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(version) << expected.text;
    EXPECT_EQ(version->major, expected.major) << expected.text;
    EXPECT_EQ(version->minor, expected.minor) << expected.text;
    EXPECT_EQ(version->build, expected.build) << expected.text;
    EXPECT_STREQ(version->label, expected.label) << expected.text;
  }
  // A number needs its minor part, so "5" is refused while "10" passes as a name. Empty parts, a
  // fourth part, hexadecimal digits and a trailing blank are refused, as is "95", which is neither
  // a known name nor a major.minor number.
  for (const char* text : {"", "5", "5.", ".1", "5..1", "5.1.2.3", "x.1", "0x5.1", "5.1 ", "95"}) {
    EXPECT_FALSE(FindWindowsVersion(text)) << '"' << text << '"';
  }
}

// Naming and parsing have to undo each other: whatever ResultName writes, ParseResult reads back
// to the same value. A result without a name in the table is written as eight hexadecimal digits,
// leading zeros included, so 1 becomes "0x00000001".
TEST(Catalog, NamesResults) {
  const struct {
    HRESULT result;
    const char* name;
  } cases[] = {
      {S_OK, "S_OK"},
      {static_cast<HRESULT>(0x8007000Eu), "E_OUTOFMEMORY"},
      {static_cast<HRESULT>(0x80004003u), "E_POINTER"},
      {static_cast<HRESULT>(0x80070057u), "E_INVALIDARG"},
      {static_cast<HRESULT>(0x80004005u), "0x80004005"},
      {1, "0x00000001"},
  };
  for (const auto& expected : cases) {
    EXPECT_EQ(ResultName(expected.result), expected.name);
    EXPECT_EQ(ParseResult(expected.name), expected.result) << expected.name;
  }
  // The name is refused even though its value, 0x80004005, is accepted as a number: names outside
  // the table are not known.
  EXPECT_EQ(ParseResult("E_FAIL"), std::nullopt);
  // One past 32 bits. Cut down to 32 bits it would read as 0, which is S_OK.
  EXPECT_EQ(ParseResult("0x100000000"), std::nullopt);
}

// A product is found by id and by registry key, and both ways have to lead to the same index into
// Products().
TEST(Catalog, KnowsEachProductKey) {
  const struct {
    const char* id;
    const char16_t* subKey;
  } expected[] = {
      {"workstation", u"Software\\Kelvorin\\Products\\Tavro for AD Workstation"},
      {"kiosk", u"Software\\Kelvorin\\Products\\Tavro Kiosk"},
      {"server", u"Software\\Kelvorin\\Products\\Tavro for Active Directory Server"},
      {"admin-tools", u"Software\\Kelvorin\\Products\\Tavro Administration Tools"},
  };
  for (const auto& product : expected) {
    const std::optional<std::size_t> index = FindProduct(product.id);
    // Fatal, because the index is dereferenced on the next line.
    ASSERT_TRUE(index) << product.id;
    EXPECT_EQ(std::u16string(Products().begin()[*index].subKey), product.subKey);
    EXPECT_EQ(ProductOfKey(product.subKey), index);
    std::u16string shouted = product.subKey;
    // Raises ASCII letters by subtracting 32, as from 'k' (107) to 'K' (75); backslashes and
    // blanks stay as they are.
    for (char16_t& c : shouted) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    EXPECT_EQ(ProductOfKey(shouted), index) << "registry paths ignore case";
  }
  // The key has to match whole: neither the parent of the product keys nor a key below one of them
  // counts as the product.
  EXPECT_EQ(ProductOfKey(u"Software\\Kelvorin\\Products"), std::nullopt);
  EXPECT_EQ(ProductOfKey(u"Software\\Kelvorin\\Products\\Tavro Kiosk\\Extra"), std::nullopt);
  // The display name finds the product as well, in any case. The loop above has already shown that
  // "kiosk" is found, so two empty answers cannot make this pass.
  EXPECT_EQ(FindProduct("tavro kiosk"), FindProduct("kiosk"));
}

// The start of a PE image: "MZ", the offset of "PE\0\0" at 0x3C, the machine after it.
std::string PeHead(unsigned machine) {
  // 0x48 bytes reach just past the machine field, which takes 0x44 and 0x45; whatever is not set
  // below stays zero.
  std::string head(0x48, '\0');
  head[0] = 'M';
  head[1] = 'Z';
  // The offset is a little-endian 32-bit number, so its low byte alone, with the three zeros after
  // it, gives 0x40.
  head[0x3C] = 0x40;
  // The length is given because the signature ends in two NULs. Built from the bare literal, the
  // string would stop after "PE", replace four bytes by two and move everything behind it.
  head.replace(0x40, 4, std::string("PE\0\0", 4));
  // The machine is stored low byte first: 0x8664 becomes 0x64 at 0x44 and 0x86 at 0x45.
  head[0x44] = static_cast<char>(machine & 0xFF);
  head[0x45] = static_cast<char>(machine >> 8);
  return head;
}

// KindOf works on the bytes alone and has to cope with any length. The row with 0xFFFF as its
// offset is a complete 64-byte DOS header that points far beyond the bytes given, so the offset
// has to be checked before it is followed. In the ELF rows the fifth byte tells the class, 1 for
// 32 bits and 2 for 64; their literals are split after \x7F because the escape would otherwise
// take the E as another hexadecimal digit.
TEST(ModuleFile, TellsWhatAFileIsFromItsFirstBytes) {
  const struct {
    std::string head;
    ModuleKind kind;
  } cases[] = {
      {PeHead(0x014C), ModuleKind::kWindows32},
      {PeHead(0x8664), ModuleKind::kWindows64},
      {PeHead(0xAA64), ModuleKind::kWindowsOther},
      {std::string("\x7F"
                   "ELF\x01\x01\x01",
                   7),
       ModuleKind::kElf32},
      {std::string("\x7F"
                   "ELF\x02\x01\x01",
                   7),
       ModuleKind::kElf64},
      {"MZ", ModuleKind::kNotProgram},                                   // cut short before the PE offset
      {PeHead(0x014C).replace(0x40, 2, "NE"), ModuleKind::kNotProgram},  // a DOS program
      {std::string("MZ").append(0x3A, '\0').append("\xFF\xFF\x00\x00", 4), ModuleKind::kNotProgram},
      {"{\"steps\": []}", ModuleKind::kNotProgram},
      {"", ModuleKind::kNotProgram},
  };
  // A failure is labelled by its index, since the heads hold NULs and bytes that do not print.
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(KindOf(cases[i].head), cases[i].kind) << "case " << i;
  }
}

// A folder of its own for each case, removed with what it holds.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TemporaryPath(
        "kvhost-files-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()), "");
    // create_directory accepts a folder that already exists, so without this a leftover one would
    // bring its old contents into the test.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
  }
  // GoogleTest also runs this after a fatal assertion has ended the test's body, so a failed test
  // removes its folder too.
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Gives the path as a UTF-8 string, the form in which the tests hand names to the file functions
  // and in which error messages repeat them.
  std::string In(const std::string& name) const { return (folder_ / name).u8string(); }

  // The message of the InputError that `call` throws, or "(nothing thrown)".
  template <typename Call>
  static std::string ErrorOf(Call call) {
    // Catches InputError alone. Another exception goes on to GoogleTest, which reports the test as
    // failed, so a wrong exception type is not mistaken for a message.
    try {
      call();
    } catch (const InputError& error) {
      return error.what();
    }
    return "(nothing thrown)";
  }

  std::filesystem::path folder_;
};

TEST_F(FilesTest, WritesAndReadsBackEveryByte) {
  // The length is given because the literal holds a NUL in the middle. It counts the 13 characters
  // written and the literal's own terminator, so the file ends in a NUL as well.
  const std::string bytes("line\r\n\0\xFF\x1A end", 14);
  WriteWholeFile(In("bytes"), bytes);
  EXPECT_EQ(ReadWholeFile(In("bytes")), bytes) << "no line end translated, nothing stops at NUL or Ctrl-Z";
  // The new text is shorter than the old one on purpose: bytes left over from the first write
  // would show after "short".
  WriteWholeFile(In("bytes"), "short");
  EXPECT_EQ(ReadWholeFile(In("bytes")), "short") << "a second write replaces the file";
  EXPECT_EQ(ReadFileStart(In("bytes"), 3), "sho");
  // The count is an upper limit: a file with fewer bytes is given whole and is no error.
  EXPECT_EQ(ReadFileStart(In("bytes"), 4096), "short");
  WriteWholeFile(In("empty"), "");
  EXPECT_EQ(ReadWholeFile(In("empty")), "");
}

// Each failure names the file and gives the C library's words for its reason.
TEST_F(FilesTest, SaysWhyAFileCannotBeReadOrWritten) {
  // A directory opens natively and fails at the first read; Windows refuses to open it.
#if defined(_WIN32)
  const int directoryError = EACCES;
#else
  const int directoryError = EISDIR;
#endif
  const std::string absent = In("absent.json");
  // The folder in this path does not exist, so the write has to fail instead of creating it.
  const std::string inAbsentFolder = In("absent/out.html");
  const std::string folder = folder_.u8string();
  // Each row names the operation and the errno value behind its reason. The same folder is used
  // for reading and for writing, and both have to report the platform's error for a directory.
  const struct {
    const char* what;
    std::string path;
    bool write;
    int error;
  } cases[] = {
      {"a file that is not there", absent, false, ENOENT},
      {"a folder", folder, false, directoryError},
      {"into a folder that is not there", inAbsentFolder, true, ENOENT},
      {"over a folder", folder, true, directoryError},
  };
  for (const auto& row : cases) {
    const std::string error = ErrorOf([&] {
      if (row.write) {
        WriteWholeFile(row.path, "text");
      } else {
        ReadWholeFile(row.path);
      }
    });
    // The reason is taken from strerror when the test runs, since its wording differs between C
    // libraries. For the first row the message is the path, ": cannot be read: " and the text for
    // ENOENT.
    EXPECT_EQ(error, row.path + (row.write ? ": cannot be written: " : ": cannot be read: ") + std::strerror(row.error))
        << row.what;
  }
  EXPECT_EQ(ErrorOf([&] { ReadFileStart(absent, 4); }), absent + ": cannot be read: " + std::strerror(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(absent))) << "a failed read creates nothing";
}

// The limit is inclusive: exactly kMaxFileBytes are read and one byte more is refused. The
// expected message spells the limit out as 32 MiB, so a change of the constant has to be followed
// here. ReadFileStart is not bound by it.
TEST_F(FilesTest, RefusesAFileLargerThanTheCap) {
  const std::string path = In("large.json");
  WriteWholeFile(path, std::string(kMaxFileBytes, ' '));
  EXPECT_EQ(ReadWholeFile(path).size(), kMaxFileBytes) << "the cap itself is read";
  WriteWholeFile(path, std::string(kMaxFileBytes + 1, ' '));
  EXPECT_EQ(ErrorOf([&] { ReadWholeFile(path); }), path + ": larger than 32 MiB, more than a scenario can be");
  EXPECT_EQ(ReadFileStart(path, 2), "  ") << "the start of a large file is read";
}

std::string Bytes(const std::filesystem::path& path) {
  // Reads through a standard stream instead of ReadWholeFile, so the writing functions are checked
  // by independent means. Binary mode keeps line ends as they are on Windows, and a file that
  // cannot be opened reads as empty.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A file is replaced by a new one, never written in place: another name of
// the old file (a hard link) keeps the old bytes, nothing is left beside the
// file, and the new file keeps the old one's permissions.
TEST_F(FilesTest, ReplacesAFileWholeAndLeavesNothingBeside) {
  const std::filesystem::path file = folder_ / "scenario.json";
  const std::filesystem::path other = folder_ / "other-name.json";
  WriteWholeFile(file.u8string(), "old");
  // Both names now lead to the same file. A write into that file would show under either name,
  // while a replacement changes the first name alone.
  std::filesystem::create_hard_link(file, other);
#if !defined(_WIN32)
  // Mode 0640 differs from common defaults such as 0644 or 0600, so a new file that did not take
  // over the old one's permissions would be noticed.
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read);
#endif
  // Read back instead of written down, because on Windows the file keeps whatever permissions it
  // was created with.
  const std::filesystem::perms before = std::filesystem::status(file).permissions();
  WriteWholeFile(file.u8string(), "new bytes");
  EXPECT_EQ(Bytes(file), "new bytes");
  EXPECT_EQ(Bytes(other), "old") << "written in place: a reader would have seen it half-written";
  EXPECT_EQ(std::filesystem::status(file).permissions(), before);
  // The exact set of names is compared, so a temporary file left in the folder would appear as a
  // third one.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    names.insert(entry.path().filename().u8string());
  EXPECT_EQ(names, (std::set<std::string>{"scenario.json", "other-name.json"}));
}

// A file written part by part is the old one until the last part is
// written, and what the parts make after; one given up leaves nothing beside.
TEST_F(FilesTest, WritesAFilePartByPartAndReplacesItOnlyWhenWhole) {
  const std::filesystem::path file = folder_ / "report.html";
  WriteWholeFile(file.u8string(), "old");
  {
    // The block ends this writer's life without a call of Finish, which is what giving a file up
    // means: its destructor has to drop the two parts.
    FileWriter abandoned(file.u8string());
    abandoned.Write("never ");
    abandoned.Write("finished");
  }
  EXPECT_EQ(Bytes(file), "old");
  FileWriter page(file.u8string());
  page.Write("new ");
  // An empty part adds nothing and does not end the file.
  page.Write("");
  page.Write("page");
  EXPECT_EQ(Bytes(file), "old") << "replaced before it was whole";
  // Finish is the step that puts the new file in the old one's place; up to here the name still
  // leads to the old bytes.
  page.Finish();
  EXPECT_EQ(Bytes(file), "new page");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    names.insert(entry.path().filename().u8string());
  // Checked while `page` still exists, so Finish itself has to leave nothing behind, without
  // waiting for the destructor.
  EXPECT_EQ(names, (std::set<std::string>{"report.html"}));
}

#if !defined(_WIN32)
// A report replaces a link at its name and never writes into the file the
// link leads to; a scenario rewritten through a link is the file it leads to.
TEST_F(FilesTest, ReplacesALinkAndRewritesThroughOneOnlyWhenAsked) {
  const std::filesystem::path mine = folder_ / "mine.xml";
  const std::filesystem::path link = folder_ / "link.xml";
  WriteWholeFile(mine.u8string(), "mine");
  std::filesystem::create_symlink(mine, link);
  // The link itself is replaced by an ordinary file, and the file it led to keeps its text.
  WriteWholeFile(link.u8string(), "report");
  EXPECT_EQ(Bytes(mine), "mine");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Bytes(link), "report");

  // The name is an ordinary file by now, and create_symlink fails on a name that exists.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(mine, link);
  // RewriteFile follows the link first: the link stays a link and its target gets the new text.
  RewriteFile(link.u8string(), "recorded");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(Bytes(mine), "recorded");
}
#endif

// The outputs that would destroy a file of the user's, each refused in one line.
TEST_F(FilesTest, RefusesOutputsOverInputsOtherOutputsAndOtherFiles) {
  WriteWholeFile(In("a.json"), "{\"steps\": []}");
  WriteWholeFile(In("old.xml"), "<?xml version=\"1.0\"?>");
  // A byte order mark, a line break and a blank come before a doctype in unusual case: a page made
  // by another tool has to be recognised as HTML all the same.
  WriteWholeFile(In("page.html"), "\xEF\xBB\xBF\n <!doctype HTML>");
  WriteWholeFile(In("empty.xml"), "");
  // Serves as a template: the option, an empty path that `with` fills in, the words for messages
  // and the start by which an earlier report is recognised. An --update output gives just the
  // option and the path.
  const Output junit{"--junit", "", "a JUnit report", "<?xml"};
  // The output is taken by value, so `junit` keeps its empty path for the next row.
  const auto with = [](Output output, std::string path) {
    output.path = std::move(path);
    return output;
  };
  const std::string a = In("a.json");
  // Another spelling of the same file. Comparing the strings would not show that the two are one.
  const std::string sameA = (folder_ / "." / "a.json").u8string();
  // The rows separate the three refusals. An output that is also an input is refused unless it is
  // an --update. An existing file has to be empty or start like the report that would replace it:
  // a.json starts with a brace, and since the inputs there name b.json, that check alone can
  // refuse it. Two outputs may not share a file, and this has to work for "r", which does not
  // exist yet. /dev/null is exempt and may take both reports.
  const struct {
    const char* what;
    std::vector<Output> outputs;
    std::vector<std::string> inputs;
    std::string error;  // empty: allowed
  } cases[] = {
    {"a new report", {with(junit, In("new.xml"))}, {a}, ""},
    {"over the last report", {with(junit, In("old.xml"))}, {a}, ""},
    {"over an empty file", {with(junit, In("empty.xml"))}, {a}, ""},
    {"an HTML page over one, in any case, after a BOM",
     {{"--html", In("page.html"), "an HTML page", "<!DOCTYPE html"}},
     {a},
     ""},
    {"over a scenario that is played, named otherwise",
     {with(junit, sameA)},
     {a},
     "--junit " + sameA + ": would write the report over " + a +
         ", which this run reads; give the report a file name of its own"},
    {"over a file that is not a report",
     {with(junit, a)},
     {In("b.json")},
     "--junit " + a +
         ": holds something other than a JUnit report, which kvhost will not replace; give the report a file "
         "name of its own"},
    {"two reports in one new file",
     {with(junit, In("r")), {"--html", In("r"), "an HTML page", "<!DOCTYPE html"}},
     {a},
     "--junit " + In("r") + " and --html " + In("r") +
         " are one file, which would be written twice; give each its own"},
    {"a scenario updated in place", {{"--update", a}}, {a}, ""},
    {"a scenario updated twice",
     {{"--update", a}, {"--update", sameA}},
     {a, sameA},
     "--update " + a + " and --update " + sameA + " are one file, which would be written twice; give each its own"},
#if !defined(_WIN32)
    {"a device", {with(junit, "/dev/null"), {"--html", "/dev/null", "an HTML page", "<!DOCTYPE html"}}, {a}, ""},
#endif
  };
  // When RefuseClashes returns, the lambda throws an InputError with an empty message, so an
  // allowed row yields "" from ErrorOf and a refused one its message. One comparison then covers
  // both outcomes.
  for (const auto& row : cases) {
    EXPECT_EQ(ErrorOf([&] {
                RefuseClashes(row.outputs, row.inputs);
                throw InputError("");
              }),
              row.error)
        << row.what;
  }
}

TEST(JsonText, RefusesWithTheFileAndThePlace) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"{\"a\": 1,\n \"b\": }",
       "x.json:2:7: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
      {"[1e400]", "x.json:1:2: number overflow parsing '1e400'"},
      {std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'),
       "x.json:1:65: nested more than 64 levels deep"},
  };
  for (const auto& row : cases) {
    try {
      ParseJson("x.json", row.text);
      // Reached when ParseJson returns. Without it, a text accepted by mistake would pass
      // unnoticed, as the comparison sits in the catch block.
      ADD_FAILURE() << row.text << ": nothing thrown";
    } catch (const InputError& error) {
      EXPECT_EQ(std::string(error.what()), row.error) << row.text;
    }
  }
  const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  // dump() without arguments writes no blanks, so a document read whole gives back exactly the
  // brackets that went in.
  EXPECT_EQ(ParseJson("x.json", deepest).dump(), deepest) << "the deepest nesting read";
}

TEST(Trace, ListsWhatChangedBetweenTwoStores) {
  // One property for each outcome: A is removed, B keeps its value, C changes and D is added. E is
  // set but empty in both stores, which is no change either.
  const Properties before = {{u"A", u"1"}, {u"B", u"2"}, {u"C", u"3"}, {u"E", u""}};
  const Properties after = {{u"B", u"2"}, {u"C", u"4"}, {u"D", u"5"}, {u"E", u""}};
  const std::vector<Change> changes = Changes(before, after);
  // Fatal, as the entries are indexed below. They come in the order of their names.
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].name, u"A");
  EXPECT_EQ(changes[0].before, std::optional<std::u16string>(u"1"));
  // No value stands for a property that is not set, and FormatChanges writes it as (not set).
  EXPECT_EQ(changes[0].after, std::nullopt);
  EXPECT_EQ(changes[1].name, u"C");
  EXPECT_EQ(changes[1].after, std::optional<std::u16string>(u"4"));
  EXPECT_EQ(changes[2].name, u"D");
  EXPECT_EQ(changes[2].before, std::nullopt);
  EXPECT_EQ(FormatChanges(changes, ""),
            "changed  A: \"1\" -> (not set)\nchanged  C: \"3\" -> \"4\"\n"
            "changed  D: (not set) -> \"5\"\n");
}

// What a review reads first: the change itself, cut down to what differs.
TEST(DiffRows, SaysWhatAChangeDoesInOneLine) {
  // Each line carries a mark: a blank for context, minus for the old side, plus for the new one. A
  // minus and a plus line about the same subject become one "old → new" text, cut down to what
  // differs; in the log row the shared words "Tavro WS is" are dropped. Lines without a partner
  // are given whole behind their mark, and several changes are joined by semicolons. The bytes e2
  // 86 92 are the arrow.
  const struct {
    std::vector<DiffLine> lines;
    const char* expected;
  } cases[] = {
      // a label inside a summary: the value's line that differs
      {{{' ', "log \"X\""},
        {'-', R"(write KVInstallSummary = "Tavro Halvane Workstation\n\nFelica Driver\n")"},
        {'+', R"(write KVInstallSummary = "Tavro Halvane Workstation\n\nFeliCa Driver\n")"},
        {' ', "result S_OK"}},
       "KVInstallSummary \"Felica Driver\" \xe2\x86\x92 \"FeliCa Driver\""},
      // a value of one line: its words that differ
      {{{'-', R"(write FEATURE[TavroWS].actionState = "install")"},
        {'+', R"(write FEATURE[TavroWS].actionState = "")"}},
       "FEATURE[TavroWS].actionState \"install\" \xe2\x86\x92 \"\""},
      {{{'-', R"(log "Tavro WS is installed")"}, {'+', R"(log "Tavro WS is not installed")"}},
       "log \"installed\" \xe2\x86\x92 \"not installed\""},
      // a line only one side has, with its mark; lines of other subjects are not paired
      {{{' ', "log \"X\""}, {'+', R"(write TAVROADMINTOOL = "")"}}, "+ write TAVROADMINTOOL = \"\""},
      {{{'-', R"(write A = "1")"}, {'+', R"(write B = "1")"}}, "- write A = \"1\"; + write B = \"1\""},
      {{{'-', "result S_OK"}, {'+', "result E_OUTOFMEMORY"}}, "result S_OK \xe2\x86\x92 E_OUTOFMEMORY"},
      // two changes in one row, each said
      {{{'-', R"(write A = "x")"},
        {'+', R"(write A = "y")"},
        {' ', "log \"z\""},
        {'-', R"(message "C", style 48: "old")"}},
       "A \"x\" \xe2\x86\x92 \"y\"; - message \"C\", style 48: \"old\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ChangeText(c.lines), c.expected) << c.lines.front().text;
}

// The spans are byte offsets with an exclusive end. "Felica" and "FeliCa" share 4 bytes in front,
// and the common rest starts at 5 in both. In the "caf" row the bytes first differ at 4, inside a
// character, so the start moves back to 3. For "aa" against "a" the shared front has used up the
// single letter, so it cannot count as shared end too: the first span is 1 to 2, the second is
// empty at 1.
TEST(DiffRows, FindsTheCharactersThatDifferOnWholeCodePoints) {
  const struct {
    const char* a;
    const char* b;
    std::size_t begin, a_end, b_end;
  } cases[] = {
      {"Felica Driver", "FeliCa Driver", 4, 5, 5},
      {"abc", "abc", 3, 3, 3},
      {"ab", "abc", 2, 2, 3},
      {"xab", "ab", 0, 1, 0},
      // "é" (c3 a9) and "è" (c3 a8) share their first byte: the span holds the whole character
      {"caf\xc3\xa9!", "caf\xc3\xa8!", 3, 5, 5},
      // a repeated letter is not counted twice: "aa" against "a"
      {"aa", "a", 1, 2, 1},
  };
  for (const auto& c : cases) {
    const auto [a, b] = DifferingSpans(c.a, c.b);
    // The start is expected twice, since the shared front has the same length in both texts.
    EXPECT_EQ(std::make_tuple(a.begin, a.end, b.begin, b.end), std::make_tuple(c.begin, c.a_end, c.begin, c.b_end))
        << c.a << " / " << c.b;
  }
}

TEST(DiffRows, JoinsTheRowsThatMakeTheSameChange) {
  // Builds a row with a single variant: a line of context, the old line and the new one.
  const auto row = [](std::size_t cases, const char* before, const char* after, const char* context) {
    DiffRow r;
    r.cases = cases;
    r.variants.push_back({0, {{' ', context}, {'-', before}, {'+', after}}});
    return r;
  };
  // The first and the third row differ in their context and in the lines around the label, but
  // both come down to the same text once ChangeText has cut them, and that text is what joins
  // them.
  const std::vector<DiffRow> rows = {
      row(10, R"(write S = "A\nFelica Driver")", R"(write S = "A\nFeliCa Driver")", "log \"1\""),
      row(3, R"(write T = "x")", R"(write T = "y")", "log \"1\""),
      row(7, R"(write S = "B\nFelica Driver\nC")", R"(write S = "B\nFeliCa Driver\nC")", "log \"2\""),
  };
  const std::vector<DiffChange> changes = JoinChanges(rows);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].text, "S \"Felica Driver\" \xe2\x86\x92 \"FeliCa Driver\"");
  // The numbers are indexes into `rows`, so a joined change still leads back to the rows it came
  // from.
  EXPECT_EQ(changes[0].rows, (std::vector<std::size_t>{0, 2}));
  // The cases of the joined rows are added up: 10 + 7.
  EXPECT_EQ(changes[0].cases, 17u);
  EXPECT_EQ(changes[1].rows, (std::vector<std::size_t>{1}));
}

// XML 1.0 has no form for NUL, BEL, U+FFFE or U+FFFF, not even as a character reference, so they
// are replaced. Tabs and line ends are allowed, but a parser turns them into blanks inside an
// attribute, so they are written as references. DEL and the C1 controls are legal and become
// references that a reader can see.
TEST(Junit, EscapesWhatXmlCannotHoldAsIs) {
  // The texts are std::string so that the row with a NUL can give its length, 9, and is not cut at
  // the NUL.
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"a & b", "a &amp; b"},
      {"<testcase>", "&lt;testcase&gt;"},
      {"say \"it's\"", "say &quot;it&apos;s&quot;"},
      {"two\nlines\tand\r", "two&#10;lines&#9;and&#13;"},
      {std::string("nul\0bell\x07", 9), "nul" + kReplacement + "bell" + kReplacement},
      {"\xEF\xBF\xBF and \xEF\xBF\xBE", kReplacement + " and " + kReplacement},
      {"del\x7F csi\xC2\x9B", "del&#x7F; csi&#x9B;"},
      {"\xE5\xAE\x89\xE8\xA3\x85 \xF0\x9F\x98\x80", "\xE5\xAE\x89\xE8\xA3\x85 \xF0\x9F\x98\x80"},
      {"bad \xFF byte", "bad " + kReplacement + " byte"},
  };
  for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    EXPECT_EQ(XmlEscape(cases[i].text), cases[i].escaped) << "case " << i;
  }
}

// The host's interfaces, reached as the module reaches them: through the tables.
class HostTest : public ::testing::Test {
 protected:
  // The constructor's body runs once the members are built, so the host is given the address of a
  // live vector. Tests that want a fresh run call RecordInto again.
  HostTest() { host_.RecordInto(&events_); }

  // Asks through the function table, as the module does, and keeps the result in lastResult_. The
  // pointer starts out as 1, not null, so a refusal has to be seen writing null into it.
  void* Query(const IID& iid) {
    void* face = reinterpret_cast<void*>(1);
    lastResult_ = host_.object()->vtbl->QueryInterface(host_.object(), &iid, &face);
    return face;
  }
  // An answered query adds a reference, which the calling test has to give back with Release.
  kvsuite::HostApi* Api() { return static_cast<kvsuite::HostApi*>(Query(kvsuite::kHostApiId)); }
  kvsuite::HostApiBasic* Basic() { return static_cast<kvsuite::HostApiBasic*>(Query(kvsuite::kHostApiBasicId)); }

  SimulatedHost host_;
  std::vector<Event> events_;
  HRESULT lastResult_ = S_OK;
};

TEST_F(HostTest, AnswersForItsInterfacesAndCountsReferences) {
  // The well-known id of IUnknown. The host has to answer it even when both of its own interfaces
  // are refused, because COM uses it to tell whether two pointers are one object.
  const IID unknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  const IID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  const struct {
    const char* name;
    const IID& iid;
    bool refuseApi;
    bool refuseBasic;
    bool answered;
  } cases[] = {
      {"IUnknown", unknown, true, true, true},
      {"HostApi", kvsuite::kHostApiId, false, false, true},
      {"HostApiBasic", kvsuite::kHostApiBasicId, false, false, true},
      {"HostApi refused", kvsuite::kHostApiId, true, false, false},
      {"HostApiBasic refused", kvsuite::kHostApiBasicId, false, true, false},
      {"another interface", other, false, false, false},
  };
  for (const auto& row : cases) {
    // Sets both refusals anew for each row, so nothing carries over from the row before.
    host_.Refuse(row.refuseApi, row.refuseBasic);
    // ReferencesHeld leaves out the reference the host holds on itself, while AddRef and Release
    // return the full count; hence the extra 1 in the sums below.
    const long before = host_.ReferencesHeld();
    void* face = Query(row.iid);
    if (row.answered) {
      EXPECT_NE(face, nullptr) << row.name;
      EXPECT_EQ(lastResult_, S_OK) << row.name;
      EXPECT_EQ(host_.ReferencesHeld(), before + 1) << row.name;
      // Every interface answers for the object's identity.
      auto* api = static_cast<kvsuite::HostApi*>(face);
      // HostApi serves here for whichever interface was answered: COM tables begin with the same
      // three functions, QueryInterface, AddRef and Release, and no others are called through it.
      void* identity = nullptr;
      api->vtbl->QueryInterface(api, &unknown, &identity);
      EXPECT_EQ(identity, host_.object()) << row.name;
      // Two references are open, the query's and the identity's. Starting from none, the first
      // Release returns 2 and the second 1, the host's own.
      EXPECT_EQ(api->vtbl->Release(api), static_cast<ULONG>(1 + before + 1)) << row.name;
      EXPECT_EQ(api->vtbl->Release(api), static_cast<ULONG>(1 + before)) << row.name;
    } else {
      EXPECT_EQ(face, nullptr) << row.name;
      EXPECT_EQ(lastResult_, E_NOINTERFACE) << row.name;
      EXPECT_EQ(host_.ReferencesHeld(), before) << row.name;
    }
  }
  host_.Refuse(false, false);
  kvsuite::HostApi* api = Api();
  EXPECT_EQ(api->vtbl->AddRef(api), 3u);  // the SetupHost's own, the query's, this one
  EXPECT_EQ(host_.ReferencesHeld(), 2);
  api->vtbl->Release(api);
  api->vtbl->Release(api);
  EXPECT_EQ(host_.ReferencesHeld(), 0);
}

TEST_F(HostTest, ServesBothInterfacesFromOnePropertyStore) {
  // The length is given because the value has a NUL in the middle; without it the string would end
  // after "bl".
  host_.properties()[u"Param1"] = std::u16string(u"bl\0ah", 5);
  kvsuite::HostApi* api = Api();
  kvsuite::HostApiBasic* basic = Basic();
  // Strings made by ToHost belong to the test and are freed at its end; so do the values the host
  // hands out, freed after each use.
  BSTR name = ToHost(u"Param1");
  BSTR missing = ToHost(u"Param2");
  BSTR value = nullptr;

  api->vtbl->GetProperty(api, name, &value);
  EXPECT_EQ(sim::FromHost(value), std::u16string(u"bl\0ah", 5)) << "embedded NULs travel";
  SysFreeString(value);
  // SysFreeString does not clear the variable, so it is set to null by hand before it is passed in
  // again.
  value = nullptr;
  api->vtbl->GetProperty(api, missing, &value);
  EXPECT_EQ(value, nullptr) << "a property that is not set is answered with no string";
  basic->vtbl->GetValue(basic, name, &value);
  EXPECT_EQ(sim::FromHost(value), std::u16string(u"bl\0ah", 5));
  SysFreeString(value);

  BSTR written = ToHost(u"remove");
  api->vtbl->SetProperty(api, missing, written);
  // The write through HostApi lands in the store that the test fills directly and that GetValue
  // reads; there is no second copy for the smaller interface.
  EXPECT_EQ(host_.properties()[u"Param2"], u"remove");
  basic->vtbl->WriteLog(basic, written);

  // The variable goes in still holding a string. The host records a kNote event for that, ahead of
  // the kRead of the call itself.
  value = ToHost(u"left over");
  api->vtbl->GetProperty(api, name, &value);
  SysFreeString(value);

  // One kind per call in the order of the calls, except the last read, which gives two. GetValue
  // on the smaller interface is recorded as kValue, apart from the kRead of GetProperty.
  const std::vector<Event::Kind> kinds = {Event::Kind::kRead,  Event::Kind::kRead, Event::Kind::kValue,
                                          Event::Kind::kWrite, Event::Kind::kLog,  Event::Kind::kNote,
                                          Event::Kind::kRead};
  ASSERT_EQ(events_.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(events_[i].kind, kinds[i]) << "event " << i;
  // A read of a property that is not set is recorded too, with no value.
  EXPECT_EQ(events_[1].value, std::nullopt);
  EXPECT_EQ(events_[3].name, u"Param2");
  EXPECT_EQ(events_[4].value, std::optional<std::u16string>(u"remove"));

  for (BSTR text : {name, missing, written}) SysFreeString(text);
  api->vtbl->Release(api);
  basic->vtbl->Release(basic);
}

// Each run records over the last one's events: what it read is answered from
// the store as it is now (cleared and named again in another order, too), and
// the host tells whether the run repeated the last one's observed events, and
// whether its events stood under the same names in the same places.
TEST_F(HostTest, RecordsEachRunOverTheLastAndTellsWhetherItRepeatedIt) {
  kvsuite::HostApi* api = Api();
  BSTR a = ToHost(u"A");
  BSTR b = ToHost(u"B");
  BSTR c = ToHost(u"C");
  BSTR x = ToHost(u"x");
  BSTR y = ToHost(u"y");
  BSTR line = ToHost(u"line");
  // Each row is compared with the run of the row above, so the order matters and a row cannot be
  // moved or dropped alone. "Observed" covers what a run writes and logs, not what it reads: when
  // A goes from "1" to "2", the run still counts as repeated. Writing y instead of x ends the
  // repetition but keeps the names; writing under C instead of B, or leaving out the line, changes
  // both answers.
  const struct {
    const char* name;
    std::function<void(Properties&)> before;  // what the store holds before the run
    BSTR key;                                 // the run writes `written` under this name after its read of A
    BSTR written;
    bool log;                            // and then logs a line
    std::optional<std::u16string> read;  // what the run's read of A answers
    bool repeated;
    bool sameNames;
  } runs[] = {
      {"the first run", [](Properties& store) { store[u"A"] = u"1"; }, b, x, true, u"1", false, false},
      {"the same again", [](Properties&) {}, b, x, true, u"1", true, true},
      {"another value read", [](Properties& store) { store[u"A"] = u"2"; }, b, x, true, u"2", true, true},
      {"another value written", [](Properties&) {}, b, y, true, u"2", false, true},
      {"another name written", [](Properties&) {}, c, y, true, u"2", false, false},
      {"the line left out", [](Properties&) {}, c, y, false, u"2", false, false},
      {"the store named again in another order",
       [](Properties& store) {
         store.clear();
         store[u"Z"] = u"z";
         store[u"A"] = u"3";
       },
       c, y, false, u"3", true, true},
      {"the name read no longer set", [](Properties& store) { store.erase(u"A"); }, c, y, false, std::nullopt, true,
       true},
  };
  for (const auto& run : runs) {
    // The store changes before recording starts, so a read answered from the last run's events
    // would give the old value.
    run.before(host_.properties());
    host_.RecordInto(&events_);
    BSTR value = nullptr;
    api->vtbl->GetProperty(api, a, &value);
    EXPECT_EQ(value == nullptr ? std::nullopt : std::optional<std::u16string>(sim::FromHost(value)), run.read)
        << run.name;
    SysFreeString(value);
    api->vtbl->SetProperty(api, run.key, run.written);
    if (run.log) api->vtbl->WriteLog(api, line);
    // Ends the run. Repeated and SameNames are asked after this, when the number of events is
    // settled.
    host_.RecordInto(nullptr);
    EXPECT_EQ(host_.Repeated(), run.repeated) << run.name;
    EXPECT_EQ(host_.SameNames(), run.sameNames) << run.name;
    // The whole vector is compared, so events of a longer earlier run may not remain: the run
    // without the line has two events where the one before it had three.
    std::vector<Event> expected = {
        Event::Property(Event::Kind::kRead, u"A", run.read),
        Event::Property(Event::Kind::kWrite, sim::FromHost(run.key), sim::FromHost(run.written))};
    if (run.log) expected.push_back(Event::Log(u"line"));
    EXPECT_EQ(events_, expected) << run.name;
  }
  for (BSTR text : {a, b, c, x, y, line}) SysFreeString(text);
  api->vtbl->Release(api);
}

TEST_F(HostTest, AnswersMessageBoxesAndDialogsWithOk) {
  kvsuite::HostApi* api = Api();
  BSTR text = ToHost(u"Hello");
  BSTR caption = ToHost(u"DLL Action");
  // Starts at 0 so that the answer 1, the OK button, has to come from the host.
  LONG answer = 0;
  EXPECT_EQ(api->vtbl->ShowMessage(api, text, caption, 48, &answer), S_OK);
  EXPECT_EQ(answer, 1);
  LONG result = 0;
  EXPECT_EQ(api->vtbl->ShowDialog(api, caption, &result), S_OK);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].kind, Event::Kind::kMessage);
  // A message's caption is recorded as the event's name, its text as the value and its style as
  // the number.
  EXPECT_EQ(events_[0].name, u"DLL Action");
  EXPECT_EQ(events_[0].value, std::optional<std::u16string>(u"Hello"));
  EXPECT_EQ(events_[0].number, 48);
  EXPECT_EQ(events_[1].kind, Event::Kind::kDialog);
  EXPECT_EQ(StyleText(48), "48 (OK button, warning icon)");
  EXPECT_EQ(StyleText(0), "0 (OK button)");
  // 0x24 is 0x04 for Yes and No plus 0x20 for the question icon. The text shows the number in
  // decimal, 36.
  EXPECT_EQ(StyleText(0x24), "36 (Yes and No buttons, question icon)");
  SysFreeString(text);
  SysFreeString(caption);
  api->vtbl->Release(api);
}

// A run that only traces keeps the last step alone and of the others only
// how many ran: the same count, the same last step and the same end, with
// or without an unmet expectation.
TEST(Play, KeepsOnlyTheLastStepWholeWhenOnlyTheTraceReadsTheSteps) {
  const struct {
    const char* name;
    const char* text;
    // How many steps run, the failing one included: in the second row the unmet result stops the
    // play at 2 and InitSummary is not reached.
    std::size_t played;
    bool passed;
  } cases[] = {
      {"passes",
       R"({"steps": [{"set": {"TAVROWS": "true"}, "action": "Clicked_TavroWS"}, {"action": "ValidateTavroWS"},
                     {"action": "InitSummary", "expect": {"result": "S_OK"}}]})",
       3, true},
      {"stops at the second step",
       R"({"steps": [{"set": {"TAVROWS": "true"}, "action": "Clicked_TavroWS"},
                     {"action": "ValidateTavroWS", "expect": {"result": "E_POINTER"}}, {"action": "InitSummary"}]})",
       2, false},
  };
  for (const auto& row : cases) {
    const Scenario scenario = ParseScenario(std::string(row.name) + ".json", row.text);
    ScenarioResult results[2];
    const Keep keeps[] = {Keep::kEveryStep, Keep::kLastStep};
    for (int i = 0; i < 2; ++i) {
      // A session of its own for each play, so the second does not start from the properties the
      // first one left.
      Session session;
      session.Open(sim::Module::NextToProgram(), /*realComputer=*/false);
      results[i] = Play(session, scenario, /*check=*/true, nullptr, keeps[i]);
    }
    const ScenarioResult& whole = results[0];
    const ScenarioResult& kept = results[1];
    // played() counts the steps that ran, not the ones still held, so it can be 3 while `steps`
    // has a single entry.
    ASSERT_EQ(kept.played(), row.played) << row.name;
    ASSERT_EQ(kept.steps.size(), 1u) << row.name << ": only the last step is kept";
    ASSERT_EQ(whole.played(), row.played) << row.name;
    ASSERT_EQ(whole.steps.size(), row.played) << row.name;
    EXPECT_EQ(kept.passed(), row.passed) << row.name;
    EXPECT_EQ(whole.passed(), row.passed) << row.name;
    // Written as step + 1 < played because the count is unsigned, and played - 1 would wrap around
    // for 0.
    for (std::size_t step = 0; step + 1 < row.played; ++step) {
      EXPECT_FALSE(whole.steps[step].events.empty()) << row.name << ", step " << step + 1;
    }
    // Played takes a step's number within the run, not its index in `steps`: with three steps
    // played, Played(2) is the single entry kept.
    EXPECT_EQ(&kept.Played(row.played - 1), &kept.steps.back()) << row.name;
    EXPECT_EQ(kept.steps.back().events, whole.steps.back().events) << row.name;
    EXPECT_EQ(kept.steps.back().result, whole.steps.back().result) << row.name;
    EXPECT_EQ(kept.steps.back().unmet.has_value(), !row.passed) << row.name;
    // The store at the end of the run is held by the result itself, so it is there in both modes;
    // the stores after each step are held when every step is kept.
    EXPECT_EQ(kept.after, whole.after) << row.name;
    EXPECT_FALSE(whole.steps.back().after.empty()) << row.name << ": --update's store after each step";
    EXPECT_TRUE(kept.steps.back().after.empty()) << row.name << ": no page reads it";
  }
}

#if defined(_WIN32)

class WindowsStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure in SetUp keeps GoogleTest from running the test's body, so instance() is not
    // used without a loaded module.
    ASSERT_TRUE(module_.Load(sim::Module::NextToProgram(), &error)) << error;
  }
  HINSTANCE instance() const { return static_cast<HINSTANCE>(module_.handle()); }
  sim::Module module_;
};

// The same search that the Catalog tests describe, here on the module's real resources: the
// language itself, its primary language, then 0x0409. 0x0C07 thus gives the German text and 0x0419
// the English one.
TEST_F(WindowsStrings, LoadsInTheLanguageAskedForWithFallbacks) {
  const struct {
    WORD language;
    UINT id;
    const char* text;
  } cases[] = {
      {0x0409, 101, "Install"},
      {0x0007, 102, "Entfernen"},
      {0x0407, 101, "Installieren"},  // German (Germany): the neutral German block
      {0x0C0C, 102, "Supprimer"},     // French (Canada): the neutral French block
      {0x0011, 101, "\xE6\x8D\xAE\xE3\x81\x88\xE4\xBB\x98\xE3\x81\x91\xE3\x82\x8B"},
      {0x0404, 101, "\xE5\xAE\x89\xE8\xA3\x9D"},
      {0x0804, 101, "\xE5\xAE\x89\xE8\xA3\x85"},
      {0x0C07, 102, "Entfernen"},        // German (Austria)
      {0x0809, 102, "Remove"},           // English (United Kingdom): no English block but en-US
      {0x0419, 103, "Kelvorin client"},  // Russian: not in the table, so English (United States)
  };
  for (const auto& row : cases) {
    // Zeroed and one longer than the limit passed on, so the text read back is terminated whatever
    // the loader writes.
    WCHAR buffer[261] = {};
    const int length = simulation::LoadStringIn(instance(), row.id, row.language, buffer, 260);
    const std::string text = Utf8(reinterpret_cast<const char16_t*>(buffer));
    EXPECT_EQ(text, row.text) << std::hex << row.language << " " << std::dec << row.id;
    // The length is in UTF-16 units without the terminator: 7 for "Install" and 5 for the Japanese
    // text, which takes 15 bytes in UTF-8.
    EXPECT_EQ(static_cast<std::size_t>(length), Utf16(row.text).size());
  }
}

// The limit counts the terminator, as with LoadStringW: 5 leaves room for "Inst", and the value
// returned is 4, the characters copied and not the length of the whole text. Filling the buffer
// with a marker beforehand shows any write beyond the limit.
TEST_F(WindowsStrings, HonoursTheBufferLimit) {
  constexpr WCHAR kSentinel = 0xBEEF;
  WCHAR buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), kSentinel);
  EXPECT_EQ(simulation::LoadStringIn(instance(), 101, 0x0409, buffer, 5), 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Inst");
  for (int i = 5; i < 8; ++i) EXPECT_EQ(buffer[i], kSentinel) << "written past the limit at " << i;

  std::fill(std::begin(buffer), std::end(buffer), kSentinel);
  // A limit of 1 has room for the terminator alone, so the text is empty and nothing is counted.
  EXPECT_EQ(simulation::LoadStringIn(instance(), 101, 0x0409, buffer, 1), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], kSentinel);

  // A limit of 0 hands out the read-only text itself.
  const WCHAR* text = nullptr;
  // With a limit of 0 the buffer argument is taken as the address of a pointer, which is why the
  // cast passes &text; the return value is the text's full length.
  EXPECT_EQ(simulation::LoadStringIn(instance(), 102, 0x0409, reinterpret_cast<LPWSTR>(&text), 0), 6);
  ASSERT_NE(text, nullptr);
  // Resource strings carry a length and need no terminator, so the 6 characters are taken by
  // count.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text), 6), u"Remove");

  // 110 is an empty entry of the block, 300 lies in a block that does not exist.
  for (UINT id : {110u, 300u}) {
    // String resources come in blocks of 16 ids. 110 lies in block 7, ids 96 to 111, together with
    // 101 and 102; 300 would be in block 19. Both cases have to return 0 and still terminate the
    // buffer, whose marker would otherwise be read as text.
    std::fill(std::begin(buffer), std::end(buffer), kSentinel);
    EXPECT_EQ(simulation::LoadStringIn(instance(), id, 0x0409, buffer, 8), 0) << id;
    EXPECT_EQ(buffer[0], 0) << id;
  }
}

#endif

}  // namespace

}  // namespace kvhost
