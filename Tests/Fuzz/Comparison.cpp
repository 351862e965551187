#include "Tests/Fuzz/Comparison.h"

#include "kvplatform/Ignorable.h"

namespace {

std::u16string Weighed(const std::u16string& text) {
  std::u16string kept;
  for (char16_t c : text) {
    if (!kvplatform::IgnorableInComparison(c)) kept.push_back(c);
  }
  return kept;
}

}  // namespace

// An empty text equals only an empty one, so "\u00AD" is not ""; a text that
// starts with NUL equals only another that does.
bool PlatformEquals(const std::u16string& value, const std::u16string& constant) {
  if (value.empty() || constant.empty()) return value.empty() == constant.empty();
  if ((value[0] == u'\0') != (constant[0] == u'\0')) return false;
  return Weighed(value) == Weighed(constant);
}
