// Text as kvhost shows it: every character that a reader would not see as
// itself is written as an escape, each output keeping what it needs; a
// terminal's columns are counted as it draws them; a long label is cut.
#include <gtest/gtest.h>

#include <string>

#include "Text.h"

namespace kvhost {

namespace {

TEST(Text, PlainWritesEveryHiddenCharacterAsAnEscape) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b[31m\x07", "\\u001b[31m\\u0007"},
      {"DEL \x7f, C1 \xc2\x80 \xc2\x9b \xc2\x9f", "DEL \\u007f, C1 \\u0080 \\u009b \\u009f"},
      // The marks, embeddings, overrides and isolates that reorder text.
      {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad\xe2\x80\xae", "\\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
      // The zero-width characters and the byte order mark, which hide.
      {"\xe2\x80\x8b\xe2\x80\x8c\xe2\x80\x8d", "\\u200b\\u200c\\u200d"},
      {"\xe2\x81\xa0\xe2\x81\xa4\xef\xbb\xbf", "\\u2060\\u2064\\ufeff"},
      {"invoice\xe2\x80\xaetxt.exe", "invoice\\u202etxt.exe"},
      // What a reader sees as itself stays: letters of every script, the no-break space.
      {"\xc3\xa9 \xe4\xb8\xad \xed\x95\x9c \xc2\xa0 \xe2\x80\x90",
       "\xc3\xa9 \xe4\xb8\xad \xed\x95\x9c \xc2\xa0 \xe2\x80\x90"},
      // Bytes that are not UTF-8 are U+FFFD.
      {"cut \xff short", "cut \xef\xbf\xbd short"},
  };
  for (const auto& row : cases) EXPECT_EQ(Plain(row.text), row.shown) << row.shown;
}

// JSON escapes the C0 controls itself: EscapeC1 adds DEL, C1 and the format
// characters. XML has its own way with controls: EscapeFormat adds only the
// format characters.
TEST(Text, EachOutputEscapesWhatItsFormatLeavesRaw) {
  const std::string text = "\"\\n \x7f \xc2\x85 \xe2\x80\x8f \xef\xbb\xbf \xc3\xa9\"";
  EXPECT_EQ(EscapeC1(text), "\"\\n \\u007f \\u0085 \\u200f \\ufeff \xc3\xa9\"");
  EXPECT_EQ(EscapeFormat(text), "\"\\n \x7f \xc2\x85 \\u200f \\ufeff \xc3\xa9\"");
  EXPECT_EQ(Quoted(u"a\u200fb\u0085\n"), "\"a\\u200fb\\u0085\\n\"");
}

TEST(Text, CountsTheColumnsATerminalDraws) {
  const struct {
    const char* text;
    std::size_t columns;
  } cases[] = {
      {"abc", 3},
      {"\xc3\xa9t\xc3\xa9", 3},         // accented letters: one each
      {"\xe5\xae\x89\xe8\xa3\x85", 4},  // CJK ideographs: two each
      {"\xe6\x8d\xae\xe3\x81\x88", 4},  // an ideograph and a kana
      {"\xec\x9e\xa5\xec\xb9\x98", 4},  // Hangul syllables
      {"\xef\xbc\xa1", 2},              // a full-width letter
      {"\xef\xbd\xb1", 1},              // a half-width kana
      {"\xf0\xa0\x80\x80", 2},          // an ideograph beyond the BMP
      {"\xe1\x84\x80", 2},              // a Hangul jamo
      {"Install \xe6\x8d\xae\xe3\x81\x88\xe4\xbb\x98\xe3\x81\x91\xe3\x82\x8b", 18},
  };
  for (const auto& row : cases) EXPECT_EQ(Width(row.text), row.columns) << row.text;
}

TEST(Text, CutsALabelsValuePastFortyThreeCharacters) {
  const auto label = [](std::size_t characters) { return LabelValue(std::u16string(characters, u'x')); };
  EXPECT_EQ(label(40), "\"" + std::string(40, 'x') + "\"");
  EXPECT_EQ(label(43), "\"" + std::string(43, 'x') + "\"") << "three more than shown are not worth a cut";
  EXPECT_EQ(label(44), "\"" + std::string(40, 'x') + "\"... (44 characters)");
  // Counted in characters: a surrogate pair is one.
  std::u16string wide;
  for (int i = 0; i < 44; ++i) wide += u"\U00020000";
  const std::string cut = LabelValue(wide);
  const std::string end = "\"... (44 characters)";
  ASSERT_GT(cut.size(), end.size());
  EXPECT_EQ(cut.substr(cut.size() - end.size()), end);
  EXPECT_EQ(LabelValue(std::nullopt), "(not set)");
}

}  // namespace

}  // namespace kvhost
