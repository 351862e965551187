// The texts users must read, in each language of the string table, by
// language id.
#pragma once

#include <string>
#include <vector>

#include "TextIds.h"
#include "kvtexts/Texts.h"

// One row of the table. The pair of languageId and id is the key and should occur once, since the
// lookup stops at the first row that matches it.
struct ExpectedText {
  // For the reader of the table only: no lookup compares it, so a misspelt name here changes no
  // test result.
  const char* language;
  // A Windows language id: the low ten bits name the language, the bits above them the regional
  // variant. 0x0404 and 0x0804 are both language 0x04, with variants 1 and 2, which keeps the two
  // Chinese tables apart. 0x0007 has variant 0, German of no particular region.
  unsigned short languageId;
  // A bare number and not a TextId, so the rows stand on their own. It must equal the value of an
  // enumerator, or the lookups by TextId never reach the row.
  unsigned id;
  // The fake host records its arguments as UTF-8 too, so an expected text is compared with the
  // shown one byte by byte. Nothing is trimmed or normalised: a space after a full stop, or a
  // full-width stop in place of a plain one, decides whether a test passes.
  const char* text;  // UTF-8
};

// Every text of the string table, from the PO files the module's table is
// made of (kvtexts/Texts.h is generated from them). That table, compiled, is
// checked byte for byte against a dump of the one the module shipped with
// (Tests/Texts/KVSuiteExt.resources).
inline const std::vector<ExpectedText> kExpectedTexts = [] {
  std::vector<ExpectedText> texts;
  for (const kvtexts::Text& text : kvtexts::kTexts) {
    for (const kvtexts::Language& language : kvtexts::kLanguages) {
      if (language.id == text.language) texts.push_back({language.name, language.id, text.id, text.text});
    }
  }
  return texts;
}();

// The texts of the pseudo-locale, which only the test build of the module
// carries.
inline const std::vector<ExpectedText> kPseudoTexts = [] {
  std::vector<ExpectedText> texts;
  const kvtexts::Language& pseudo = kvtexts::kPseudoLanguage;
  for (const kvtexts::PseudoText& text : kvtexts::kPseudoTexts)
    texts.push_back({pseudo.name, pseudo.id, text.id, text.text});
  return texts;
}();

// The text of a message in a language; "(no such text)" when the table has none.
inline std::string TextIn(unsigned short language, unsigned id) {
  for (const auto* table : {&kExpectedTexts, &kPseudoTexts}) {
    for (const ExpectedText& entry : *table) {
      if (entry.languageId == language && entry.id == id) return entry.text;
    }
  }
  return "(no such text)";
}

// The language this run of the tests expects the module to speak: English
// (United States) unless KV_EXPECT_LANGUAGE gives another language id (hex).
unsigned short RunLanguage();

// Does not compete with the overload above, as a TextId never converts to unsigned implicitly.
// TextIn(0x0007, TextId::kRemove) looks up id 102 and gives "Entfernen".
inline std::string TextIn(unsigned short language, TextId text) { return TextIn(language, IdOf(text)); }
// RunLanguage reads the environment on each call, so nothing is cached here. With
// KV_EXPECT_LANGUAGE unset, TextId::kRemove gives "Remove"; with it set to 000C, "Supprimer".
// RunLanguage is defined in HostTest.cpp, which a program using this function must link.
inline std::string TextOfRun(TextId text) { return TextIn(RunLanguage(), IdOf(text)); }
