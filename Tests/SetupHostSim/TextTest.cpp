// Text conversion: exact for every well-formed text, and for an ill-formed one
// the offset of its first ill-formed part and U+FFFD for each such part.
#include <gtest/gtest.h>

#include <iterator>

#include "setuphostsim/FeatureNames.h"
#include "setuphostsim/Text.h"

namespace {

// U+FFFD as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";
// The value of firstIllFormed when there is nothing to report, so that offset 0 can still mean a
// fault in the very first unit.
constexpr std::size_t kWellFormed = sim::Converted<std::string>::kWellFormed;

TEST(Text, ConvertsWellFormedTextBothWaysExactly) {
  // The cases cover UTF-8 sequences of one, two, three and four bytes; the last kind becomes a
  // surrogate pair in UTF-16. The text with a NUL is given its length, 3, because a literal alone
  // would be cut at "a".
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"TAVROWS = 'true'", u"TAVROWS = 'true'"},
      {"Entfernen \xC3\xBC", u"Entfernen \u00FC"},
      {"\xE5\xAE\x89\xE8\xA3\x85", u"\u5B89\u88C5"},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},  // U+10FFFF, the last there is
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"", u""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto wide = sim::ToUtf16(cases[i].utf8);
    EXPECT_EQ(wide.text, cases[i].utf16) << "case " << i;
    EXPECT_TRUE(wide.ok()) << "case " << i;
    const auto narrow = sim::ToUtf8(cases[i].utf16);
    EXPECT_EQ(narrow.text, cases[i].utf8) << "case " << i;
    EXPECT_TRUE(narrow.ok()) << "case " << i;
  }
}

TEST(Text, ReportsIllFormedUtf8AndReplacesEachPart) {
  // Offsets count bytes of the input: in the text cut short, "ok " takes 0 to 2, so the fault is
  // at 3. The bytes of a broken sequence are replaced one by one, which is why the surrogate ED A0
  // 80 gives three marks. The literal with FF is split in two because the b would otherwise be
  // read as a further hex digit.
  const struct {
    std::string utf8;
    std::size_t firstIllFormed;
    std::string shown;  // the text converted back
  } cases[] = {
      {"a\xFF"
       "b",
       1, "a" + kReplacement + "b"},
      {"\xC0\xAF", 0, kReplacement + kReplacement},                     // an overlong '/'
      {"ok \xE5\xAE", 3, "ok " + kReplacement + kReplacement},          // cut short
      {"\xED\xA0\x80", 0, kReplacement + kReplacement + kReplacement},  // a surrogate written as UTF-8
      {"\xF4\x90\x80\x80", 0, kReplacement + kReplacement + kReplacement + kReplacement},  // beyond U+10FFFF
      {"\x80 then \xFF", 0, kReplacement + " then " + kReplacement},                       // only the first is reported
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto wide = sim::ToUtf16(cases[i].utf8);
    EXPECT_FALSE(wide.ok()) << "case " << i;
    EXPECT_EQ(wide.firstIllFormed, cases[i].firstIllFormed) << "case " << i;
    // Converting back turns each U+FFFD into its UTF-8 form, so the number and the places of the
    // replacements can be compared as ordinary text.
    EXPECT_EQ(sim::ToUtf8(wide.text).text, cases[i].shown) << "case " << i;
  }
}

TEST(Text, ReportsUnpairedSurrogates) {
  // Offsets count UTF-16 units here, not characters: in the third case the valid pair takes units
  // 0 and 1 and the blank unit 2, so the lone half is at 3.
  const struct {
    std::u16string utf16;
    std::size_t firstIllFormed;
    std::string shown;
  } cases[] = {
      {std::u16string(1, u'\xD800'), 0, kReplacement},
      {u"ab\xDE00\xD83D", 2, "ab" + kReplacement + kReplacement},  // the halves in the wrong order
      {u"\xD83D\xDE00 \xDC00", 3, "\xF0\x9F\x98\x80 " + kReplacement},
      {u"x\xD83Dy", 1, "x" + kReplacement + "y"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto narrow = sim::ToUtf8(cases[i].utf16);
    EXPECT_FALSE(narrow.ok()) << "case " << i;
    EXPECT_EQ(narrow.firstIllFormed, cases[i].firstIllFormed) << "case " << i;
    EXPECT_EQ(narrow.text, cases[i].shown) << "case " << i;
  }
  // A correct pair must not be reported, although each half on its own would be.
  EXPECT_EQ(sim::ToUtf8(u"\xD83D\xDE00").firstIllFormed, kWellFormed);
}

TEST(Text, TakesAHostStringWholeAndAnAbsentOneAsEmpty) {
  const std::u16string withNul(u"tr\0ue", 5);
  // A BSTR carries its own length, so all 5 units go in, the NUL included. The cast is needed
  // because OLECHAR need not be char16_t; on Windows it is wchar_t.
  BSTR text = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(withNul.data()), 5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(sim::FromHost(text), withNul);
  SysFreeString(text);
  EXPECT_EQ(sim::FromHost(nullptr), u"");
}

TEST(FeatureNames, DeriveFromTheIdInBothKindsOfText) {
  const struct {
    const char* id;
    const char* checkbox;
  } cases[] = {
      {"TavroWS", "TAVROWS"},
      {"ValiditySecure2", "VALIDITYSECURE2"},
      {"CardReadersXP", "CARDREADERSXP"},
      {"Felica", "FELICA"},
  };
  for (const auto& c : cases) {
    const std::string id = c.id;
    // The ids are ASCII, so copying each character into a wider one is an exact conversion.
    const std::u16string wideId(id.begin(), id.end());
    EXPECT_EQ(sim::CheckboxOf(id), c.checkbox);
    EXPECT_EQ(sim::ActionStateOf(id), "FEATURE[" + id + "].actionState");
    EXPECT_EQ(sim::InstallStateOf(id), "FEATURE[" + id + "].installState");
    EXPECT_EQ(sim::CheckboxOf(wideId), sim::ToUtf16(c.checkbox).text);
    // The wide result is compared with the converted narrow one, which the lines above have
    // checked against literal text, so both versions are held to the same rule.
    EXPECT_EQ(sim::ActionStateOf(wideId), sim::ToUtf16(sim::ActionStateOf(id)).text);
    EXPECT_EQ(sim::InstallStateOf(wideId), sim::ToUtf16(sim::InstallStateOf(id)).text);
  }
  // Only ASCII letters change case.
  EXPECT_EQ(sim::CheckboxOf(u"\u00E4b_c"), u"\u00E4B_C");
}

}  // namespace
