// Host strings: length-prefixed UTF-16, NUL-terminated, laid out as the
// platform's string allocator lays them out. Every string is tracked so that
// tests can tell leaks and bad frees apart from correct use.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Guard.h"
#include "kvplatform/Control.h"
#include "kvplatform/Ignorable.h"
#include "kvplatform/Win32.h"

namespace {

// The live strings, by address: an open-addressing set that allocates only
// when it grows, so that tracking a string costs a few instructions.
class LiveSet {
 public:
  void Insert(BSTR text) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = Home(text);
    while (slots_[i] != nullptr && slots_[i] != Tombstone()) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i] == nullptr) ++used_;
    slots_[i] = text;
    ++size_;
  }
  // False when `text` is not in the set.
  bool Erase(BSTR text) {
    if (slots_.empty()) return false;
    for (std::size_t i = Home(text); slots_[i] != nullptr; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] != text) continue;
      slots_[i] = Tombstone();
      --size_;
      return true;
    }
    return false;
  }
  std::size_t size() const { return size_; }

 private:
  static BSTR Tombstone() { return reinterpret_cast<BSTR>(std::uintptr_t{1}); }
  std::size_t Home(BSTR text) const {
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    return static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (slots_.size() - 1);
  }
  // Twice the room for the live strings, tombstones dropped.
  void Grow() {
    std::size_t capacity = 64;
    while (capacity < size_ * 4) capacity *= 2;
    std::vector<BSTR> old(capacity, nullptr);
    old.swap(slots_);
    used_ = 0;
    size_ = 0;
    for (BSTR text : old) {
      if (text != nullptr && text != Tombstone()) Insert(text);
    }
  }

  std::vector<BSTR> slots_;
  std::size_t used_ = 0;  // slots that are not empty, tombstones included
  std::size_t size_ = 0;
};

struct StringState {
  unsigned failAt = 0;
  unsigned attempted = 0;
  unsigned badFrees = 0;
  LiveSet live;
};

StringState& State() {
  static StringState* state = new StringState;  // outlives every module unload
  return *state;
}

std::size_t Length(const OLECHAR* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

BSTR Allocate(const OLECHAR* text, UINT length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(std::uint32_t) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  const auto prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &prefix, sizeof prefix);
  auto* chars = reinterpret_cast<BSTR>(block + sizeof prefix);
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = 0;
  kvplatform::LayerGuard guard;
  State().live.Insert(chars);
  return chars;
}

bool InjectedFailure() {
  kvplatform::LayerGuard guard;
  StringState& state = State();
  ++state.attempted;
  if (state.failAt == 0) return false;
  if (--state.failAt != 0) return false;
  return true;
}

}  // namespace

extern "C" BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  if (InjectedFailure()) return nullptr;
  return Allocate(text, length);
}

extern "C" BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(Length(text)));
}

extern "C" void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  kvplatform::LayerGuard guard;
  StringState& state = State();
  if (!state.live.Erase(text)) {
    ++state.badFrees;
    return;
  }
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

extern "C" UINT SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof bytes, sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

namespace {

// The next character of `text` from `*at` on that the comparison weighs, or
// 0 at the end.
OLECHAR NextWeighed(BSTR text, UINT length, UINT* at) {
  while (*at < length && kvplatform::IgnorableInComparison(text[*at])) ++*at;
  return *at < length ? text[(*at)++] : 0;
}

}  // namespace

// The locale-aware comparison as the module uses it (flags 0: letter case and
// every other difference count). An empty text equals only an empty one. Of
// two texts that are not empty, one that starts with NUL comes before one
// that does not; otherwise they are compared on the characters that have a
// weight, so that "tr\u00ADue" equals "true" while "\u00AD" is not "" and
// "\0true" is neither "" nor "true". The order of two different texts is
// that of their first weighed characters that differ: the module asks only
// whether they are equal.
extern "C" HRESULT VarBstrCmp(BSTR left, BSTR right, LCID /*locale*/, ULONG /*flags*/) {
  const UINT leftLength = SysStringLen(left);
  const UINT rightLength = SysStringLen(right);
  if (leftLength == 0 || rightLength == 0) {
    if (leftLength == rightLength) return VARCMP_EQ;
    return leftLength < rightLength ? VARCMP_LT : VARCMP_GT;
  }
  const bool leftLed = left[0] == 0;
  const bool rightLed = right[0] == 0;
  if (leftLed != rightLed) return leftLed ? VARCMP_LT : VARCMP_GT;
  UINT leftAt = 0;
  UINT rightAt = 0;
  for (;;) {
    const OLECHAR l = NextWeighed(left, leftLength, &leftAt);
    const OLECHAR r = NextWeighed(right, rightLength, &rightAt);
    if (l != r) return l < r ? VARCMP_LT : VARCMP_GT;
    if (l == 0) return VARCMP_EQ;
  }
}

namespace kvplatform {

void FailAllocation(unsigned nth) { State().failAt = nth; }
unsigned AllocationsAttempted() { return State().attempted; }
std::size_t LiveStrings() {
  LayerGuard guard;
  return State().live.size();
}
unsigned BadFrees() {
  LayerGuard guard;
  return State().badFrees;
}

BSTR AllocHostString(const WCHAR* text, UINT length) { return Allocate(text, length); }

void ResetCounters() {
  State().attempted = 0;
  State().badFrees = 0;
  State().failAt = 0;
}

}  // namespace kvplatform
