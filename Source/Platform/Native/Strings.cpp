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

  // A free block, or null when a new arena cannot be had.
  unsigned char* Take() {
    if (free_.empty() && !Grow()) return nullptr;
    const Block block = free_.back();
    free_.pop_back();
    arenas_[block.arena].live[block.index] = true;
    ++live_;
    return arenas_[block.arena].base + block.index * kBlockBytes;
  }
  // The block of a live short string, or null when `text` is none.
  unsigned char* LiveBlockOf(BSTR text, std::size_t* arena, std::size_t* index) const {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(text) - kHeader;
    for (std::size_t a = 0; a < arenas_.size(); ++a) {
      const std::uintptr_t offset = at - reinterpret_cast<std::uintptr_t>(arenas_[a].base);  // wraps below the arena
      if (offset >= kArenaBytes) continue;
      if (offset % kBlockBytes != 0 || !arenas_[a].live[offset / kBlockBytes]) return nullptr;
      *arena = a;
      *index = offset / kBlockBytes;
      return arenas_[a].base + offset;
    }
    return nullptr;
  }
  void Give(std::size_t arena, std::size_t index) {
    arenas_[arena].live[index] = false;
    --live_;
    KV_PARK(arenas_[arena].base + index * kBlockBytes, kBlockBytes);
    free_.push_back({static_cast<std::uint32_t>(arena), static_cast<std::uint32_t>(index)});
  }
  std::size_t live() const { return live_; }

 private:
  static constexpr std::size_t kBlocks = 128;
  static constexpr std::size_t kArenaBytes = kBlocks * kBlockBytes;
  struct Arena {
    unsigned char* base;
    bool live[kBlocks];
  };
  struct Block {
    std::uint32_t arena;
    std::uint32_t index;
  };
  bool Grow() {
    auto* base = static_cast<unsigned char*>(std::malloc(kArenaBytes));
    if (base == nullptr) return false;
    KV_PARK(base, kArenaBytes);
    arenas_.push_back({base, {}});
    // The first block on top, so that a run of strings takes the arena from its start.
    for (std::size_t i = kBlocks; i-- > 0;) {
      free_.push_back({static_cast<std::uint32_t>(arenas_.size() - 1), static_cast<std::uint32_t>(i)});
    }
    return true;
  }
  std::vector<Arena> arenas_;  // never given back: the layer outlives every module
  std::vector<Block> free_;
  std::size_t live_ = 0;
};

struct StringState {
  unsigned failAt = 0;
  unsigned attempted = 0;
  unsigned badFrees = 0;
  Arenas arenas;
  LiveSet long_;  // the strings beyond Arenas::kShortUnits, by address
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
BSTR Allocate(StringState& state, const OLECHAR* text, UINT length) {
  const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(OLECHAR);
  const bool isShort = Arenas::kUsed && length <= Arenas::kShortUnits;
  auto* block = isShort ? state.arenas.Take()
                        : static_cast<unsigned char*>(std::malloc(Arenas::kHeader + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  if (isShort) KV_UNPARK(block, Arenas::kHeader + bytes + sizeof(OLECHAR));
  const auto prefix = static_cast<std::uint32_t>(bytes);
  std::memcpy(block + sizeof prefix, &prefix, sizeof prefix);
  auto* chars = reinterpret_cast<BSTR>(block + Arenas::kHeader);
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[length] = 0;
  if (!isShort) state.long_.Insert(chars);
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
  std::size_t arena;
  std::size_t index;
  if (state.arenas.LiveBlockOf(text, &arena, &index) != nullptr) {
    state.arenas.Give(arena, index);
  } else if (state.long_.Erase(text)) {
    std::free(reinterpret_cast<unsigned char*>(text) - Arenas::kHeader);
  } else {
    ++state.badFrees;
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
