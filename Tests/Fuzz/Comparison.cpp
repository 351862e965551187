#include "Tests/Fuzz/Comparison.h"

#include "kvplatform/Ignorable.h"

namespace {

// What the comparison weighs of a text: nothing of one that starts with NUL,
// and none of the characters without a weight.
std::u16string Weighed(const std::u16string& text) {
  std::u16string kept;
  if (!text.empty() && text[0] == u'\0') return kept;
  for (char16_t c : text) {
    if (!kvplatform::IgnorableInComparison(c)) kept.push_back(c);
  }
  return kept;
}

bool Empty(const std::u16string& text) { return text.empty() || text[0] == u'\0'; }

}  // namespace

// An empty text equals only an empty one, so "\u00AD" is not "".
bool PlatformEquals(const std::u16string& value, const std::u16string& constant) {
  if (Empty(value) || Empty(constant)) return Empty(value) == Empty(constant);
  return Weighed(value) == Weighed(constant);
}
