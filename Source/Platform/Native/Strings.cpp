// Host strings: length-prefixed UTF-16, NUL-terminated, laid out as the
// platform's string allocator lays them out. Every string is tracked so that
// tests can tell leaks and bad frees apart from correct use.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KV_PARK(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define KV_UNPARK(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define KV_PARK(block, bytes) ((void)(block), (void)(bytes))
#define KV_UNPARK(block, bytes) ((void)(block), (void)(bytes))
#endif

#include "Guard.h"
#include "kvplatform/Control.h"
#include "kvplatform/Ignorable.h"
#include "kvplatform/Win32.h"

namespace {

// The live strings, by address: an open-addressing set that allocates only
// when it grows, so that tracking a string costs a few instructions. A string
// erased takes the later ones of its run back towards their home slots, so
// that no slot is left marked as erased and runs stay as short as the load allows.
class LiveSet {
 public:
  void Insert(BSTR text) {
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = Home(text);
    while (slots_[i] != nullptr) i = Next(i);
    slots_[i] = text;
    ++size_;
  }
  // False when `text` is not in the set.
  bool Erase(BSTR text) {
    if (slots_.empty()) return false;
    std::size_t i = Home(text);
    while (slots_[i] != text) {
      if (slots_[i] == nullptr) return false;
      i = Next(i);
    }
    // Each later string of the run moves into the hole unless its home lies after the hole.
    for (std::size_t j = Next(i); slots_[j] != nullptr; j = Next(j)) {
      const std::size_t home = Home(slots_[j]);
      const bool homeAfterHole = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (homeAfterHole) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = nullptr;
    --size_;
    return true;
  }
  std::size_t size() const { return size_; }

 private:
  std::size_t Home(BSTR text) const {
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    return static_cast<std::size_t>((address >> 4) * 0x9E3779B97F4A7C15ull >> 20) & (slots_.size() - 1);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }
  // Four times the room for the live strings.
  void Grow() {
    std::size_t capacity = 64;
    while (capacity < (size_ + 1) * 4) capacity *= 2;
    std::vector<BSTR> old(capacity, nullptr);
    old.swap(slots_);
    size_ = 0;
    for (BSTR text : old) {
      if (text != nullptr) Insert(text);
    }
  }

  std::vector<BSTR> slots_;
  std::size_t size_ = 0;
};

// Blocks of freed strings, kept by size to be handed out again: a caller
// allocates and frees a string around nearly every host call, most of them
// short. A parked block is poisoned under the address sanitizer, so that a
// read of a freed string is still caught; under valgrind nothing is parked.
class Parking {
 public:
  // The size class of a string of `length` units, or kClasses when it is too long to park.
  static std::size_t ClassOf(UINT length) {
    std::size_t sizeClass = 0;
    while (sizeClass < kClasses && length > Units(sizeClass)) ++sizeClass;
    return sizeClass;
  }
  // The block's bytes for a string of that class (at least `length` units).
  static std::size_t Bytes(std::size_t sizeClass, UINT length) {
    const std::size_t units = sizeClass < kClasses ? Units(sizeClass) : length;
    return kHeader + units * sizeof(OLECHAR) + sizeof(OLECHAR);
  }
  void* Take(std::size_t sizeClass) {
    if (sizeClass >= kClasses || counts_[sizeClass] == 0) return nullptr;
    void* block = slots_[sizeClass][--counts_[sizeClass]];
    KV_UNPARK(block, Bytes(sizeClass, 0));
    return block;
  }
  // False when the block is not kept (too long, or its class is full): the caller frees it.
  bool Park(void* block, std::size_t sizeClass) {
#if defined(KVPLATFORM_NO_PARKING)
    (void)block;
    (void)sizeClass;
    return false;
#else
    if (sizeClass >= kClasses || counts_[sizeClass] == kSlots) return false;
    KV_PARK(block, Bytes(sizeClass, 0));
    slots_[sizeClass][counts_[sizeClass]++] = block;
    return true;
#endif
  }
  // The size class and the length prefix come first.
  static constexpr std::size_t kHeader = 2 * sizeof(std::uint32_t);

 private:
  static constexpr std::size_t kClasses = 5;  // up to 16, 32, 64, 128, 256 units
  static constexpr std::size_t kSlots = 64;
  static std::size_t Units(std::size_t sizeClass) { return std::size_t{16} << sizeClass; }
  void* slots_[kClasses][kSlots] = {};
  std::size_t counts_[kClasses] = {};
};

struct StringState {
  unsigned failAt = 0;
  unsigned attempted = 0;
  unsigned badFrees = 0;
  LiveSet live;
  Parking parking;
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

// A block is the size class, the length prefix, the characters and a NUL;
// the string is the address of its characters.
BSTR Allocate(StringState& state, const OLECHAR* text, UINT length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  const std::size_t sizeClass = Parking::ClassOf(length);
  void* taken = state.parking.Take(sizeClass);
  if (taken == nullptr) taken = std::malloc(Parking::Bytes(sizeClass, length));
  auto* block = static_cast<unsigned char*>(taken);
  if (block == nullptr) return nullptr;
  const auto classWord = static_cast<std::uint32_t>(sizeClass);
  const auto prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &classWord, sizeof classWord);
  std::memcpy(block + sizeof classWord, &prefix, sizeof prefix);
  auto* chars = reinterpret_cast<BSTR>(block + Parking::kHeader);
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = 0;
  state.live.Insert(chars);
  return chars;
}

bool InjectedFailure(StringState& state) {
  ++state.attempted;
  if (state.failAt == 0) return false;
  if (--state.failAt != 0) return false;
  return true;
}

}  // namespace

extern "C" BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  kvplatform::LayerGuard guard;
  StringState& state = State();
  if (InjectedFailure(state)) return nullptr;
  return Allocate(state, text, length);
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
  auto* block = reinterpret_cast<unsigned char*>(text) - Parking::kHeader;
  std::uint32_t sizeClass;
  std::memcpy(&sizeClass, block, sizeof sizeClass);
  if (!state.parking.Park(block, sizeClass)) std::free(block);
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

BSTR AllocHostString(const WCHAR* text, UINT length) {
  LayerGuard guard;
  return Allocate(State(), text, length);
}

void ResetCounters() {
  State().attempted = 0;
  State().badFrees = 0;
  State().failAt = 0;
}

}  // namespace kvplatform
