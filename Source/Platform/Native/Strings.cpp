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

// Host strings of up to kShortUnits units live in blocks of one size carved
// from arenas that the layer keeps: a caller allocates and frees a string
// around nearly every host call, most of them short. A block is found from
// its string by the arena it lies in and its place there, so that a free of
// any pointer (a string freed twice, one that was never a host string) is
// told apart without reading memory that is not the layer's; whether a block
// is live is kept beside the arena, not in the block. A free block is
// poisoned under the address sanitizer, and a live one beyond its string's
// end, so that a read of a freed string or past a string's end is caught.
// Longer strings, and every string under valgrind (which tells a read of a
// freed string only when its memory is truly freed: KVPLATFORM_NO_PARKING),
// are allocated one by one and tracked by address.
class Arenas {
 public:
  static constexpr std::size_t kBlockBytes = 1024;
  static constexpr std::size_t kHeader = 2 * sizeof(std::uint32_t);  // a word of its own, then the length prefix
  static constexpr UINT kShortUnits = (kBlockBytes - kHeader) / sizeof(OLECHAR) - 1;
#if defined(KVPLATFORM_NO_PARKING)
  static constexpr bool kUsed = false;
#else
  static constexpr bool kUsed = true;
#endif

  // A free block, or null when every arena is taken: the caller allocates the string on its own.
  unsigned char* Take() {
    if (freeCount_ == 0 && !Grow()) return nullptr;
    const std::uint16_t block = free_[--freeCount_];
    live_[block] = true;
    ++liveCount_;
    return BlockAt(block);
  }
  // The number of a live short string's block, or kNone when `text` is none.
  std::size_t LiveBlockOf(BSTR text) const {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text) - kHeader;
    for (std::size_t arena = 0; arena < arenaCount_; ++arena) {
      const std::uintptr_t offset = at - reinterpret_cast<std::uintptr_t>(bases_[arena]);  // wraps below the arena
      if (offset >= kArenaBytes) continue;
      const std::size_t block = arena * kBlocks + offset / kBlockBytes;
      return offset % kBlockBytes == 0 && live_[block] ? block : kNone;
    }
    return kNone;
  }
  void Give(std::size_t block) {
    live_[block] = false;
    --liveCount_;
    KV_PARK(BlockAt(block), kBlockBytes);
    free_[freeCount_++] = static_cast<std::uint16_t>(block);
  }
  std::size_t live() const { return liveCount_; }
  static constexpr std::size_t kNone = ~std::size_t{0};

 private:
  static constexpr std::size_t kBlocks = 128;  // per arena
  static constexpr std::size_t kArenaBytes = kBlocks * kBlockBytes;
  static constexpr std::size_t kArenas = 64;  // beyond 8,192 short strings live at once, each is allocated on its own
  unsigned char* BlockAt(std::size_t block) const { return bases_[block / kBlocks] + block % kBlocks * kBlockBytes; }
  bool Grow() {
    if (arenaCount_ == kArenas) return false;
    auto* base = static_cast<unsigned char*>(std::malloc(kArenaBytes));
    if (base == nullptr) return false;
    KV_PARK(base, kArenaBytes);
    bases_[arenaCount_] = base;
    // The first block on top, so that a run of strings takes the arena from its start.
    for (std::size_t i = kBlocks; i-- > 0;) free_[freeCount_++] = static_cast<std::uint16_t>(arenaCount_ * kBlocks + i);
    ++arenaCount_;
    return true;
  }
  unsigned char* bases_[kArenas] = {};  // never given back: the layer outlives every module
  std::size_t arenaCount_ = 0;
  bool live_[kArenas * kBlocks] = {};
  std::uint16_t free_[kArenas * kBlocks] = {};
  std::size_t freeCount_ = 0;
  std::size_t liveCount_ = 0;
};

struct StringState {
  unsigned failAt = 0;
  unsigned attempted = 0;
  unsigned badFrees = 0;
  Arenas arenas;
  LiveSet long_;  // the strings not in an arena, by address
};

// Made at load and never destroyed: it outlives every module unload.
StringState& g_state = *new StringState;

std::size_t Length(const OLECHAR* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// A block is a word of its own, the length prefix, the characters and a NUL;
// the string is the address of its characters.
BSTR Fill(unsigned char* block, const OLECHAR* text, UINT length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  const auto prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block + sizeof prefix, &prefix, sizeof prefix);
  auto* chars = reinterpret_cast<BSTR>(block + Arenas::kHeader);
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = 0;
  return chars;
}

// A string allocated on its own and tracked by address: too long for a
// block, every arena taken, or under valgrind.
[[gnu::noinline]] BSTR AllocateAlone(StringState& state, const OLECHAR* text, UINT length) {
  auto* block = static_cast<unsigned char*>(std::malloc(Arenas::kHeader + length * sizeof(OLECHAR) + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  BSTR chars = Fill(block, text, length);
  state.long_.Insert(chars);
  return chars;
}

BSTR Allocate(StringState& state, const OLECHAR* text, UINT length) {
  unsigned char* block = Arenas::kUsed && length <= Arenas::kShortUnits ? state.arenas.Take() : nullptr;
  if (block == nullptr) return AllocateAlone(state, text, length);
  KV_UNPARK(block, Arenas::kHeader + length * sizeof(OLECHAR) + sizeof(OLECHAR));
  return Fill(block, text, length);
}

// A free of a string that no arena holds: one allocated alone, or none at all.
[[gnu::noinline]] void FreeAlone(StringState& state, BSTR text) {
  if (state.long_.Erase(text)) {
    std::free(reinterpret_cast<unsigned char*>(text) - Arenas::kHeader);
  } else {
    ++state.badFrees;
  }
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
  StringState& state = g_state;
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
  StringState& state = g_state;
  if (const std::size_t block = state.arenas.LiveBlockOf(text); block != Arenas::kNone) {
    state.arenas.Give(block);
  } else {
    FreeAlone(state, text);
  }
}

namespace {

UINT LengthOf(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof bytes, sizeof bytes);
  return bytes / sizeof(OLECHAR);
}

}  // namespace

extern "C" UINT SysStringLen(BSTR text) { return LengthOf(text); }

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
  const UINT leftLength = LengthOf(left);
  const UINT rightLength = LengthOf(right);
  if (leftLength == 0 || rightLength == 0) {
    if (leftLength == rightLength) return VARCMP_EQ;
    return leftLength < rightLength ? VARCMP_LT : VARCMP_GT;
  }
  // The same units weigh the same: most comparisons end here.
  if (leftLength == rightLength && std::memcmp(left, right, leftLength * sizeof(OLECHAR)) == 0) return VARCMP_EQ;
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

void FailAllocation(unsigned nth) { g_state.failAt = nth; }
unsigned AllocationsAttempted() { return g_state.attempted; }
std::size_t LiveStrings() {
  LayerGuard guard;
  return g_state.arenas.live() + g_state.long_.size();
}
unsigned BadFrees() {
  LayerGuard guard;
  return g_state.badFrees;
}

BSTR AllocHostString(const WCHAR* text, UINT length) {
  LayerGuard guard;
  return Allocate(g_state, text, length);
}

void ResetCounters() {
  g_state.attempted = 0;
  g_state.badFrees = 0;
  g_state.failAt = 0;
}

}  // namespace kvplatform
