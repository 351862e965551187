/*
 * Reduces both texts to what counts before comparing them, unless an exact comparison is asked
 * for.
 */
#include "Tests/Fuzz/Comparison.h"

namespace {

std::u16string Compared(const std::u16string& text) {
  // Must precede the loop, which would turn "\0blah" into "blah".
  if (!text.empty() && text[0] == u'\0') return std::u16string();
  std::u16string kept;
  for (char16_t c : text) {
    if (c != u'\u00AD' && c != u'\uFEFF' && c != u'\0') kept.push_back(c);
  }
  return kept;
}

}  // namespace

bool PlatformEquals(const std::u16string& value, const std::u16string& constant, bool exact) {
  return exact ? value == constant : Compared(value) == Compared(constant);
}
