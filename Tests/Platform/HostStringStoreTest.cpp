// The native layer's host strings: short ones live in blocks of the layer's
// own arenas, handed out again once freed, and longer ones are tracked by
// address. Strings on both sides of that bound, freed in an order that leaves
// holes among the blocks and empties runs of the tracking set from their
// middle, must keep their texts, lengths and counts; a pointer that is no
// live string is a bad free, and leaves every string as it was.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kvplatform/Control.h"
#include "kvplatform/Win32.h"

namespace {

std::u16string TextOf(std::size_t length, std::size_t seed) {
  std::u16string text(length, u'\0');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + (seed * 7 + i) % 26);
  return text;
}

// Lengths at the edges of the blocks' sizes (507 units is the longest a block
// holds), and one far beyond them.
constexpr std::size_t kLengths[] = {0, 1, 15, 16, 17, 64, 65, 256, 257, 506, 507, 508, 509, 1000};

struct Held {
  BSTR string;
  std::u16string text;
};

void ExpectIntact(const std::vector<Held>& held) {
  for (std::size_t i = 0; i < held.size(); ++i) {
    if (held[i].string == nullptr) continue;
    ASSERT_EQ(SysStringLen(held[i].string), held[i].text.size()) << "string " << i;
    EXPECT_EQ(std::u16string(held[i].string, held[i].text.size()), held[i].text) << "string " << i;
    EXPECT_EQ(held[i].string[held[i].text.size()], u'\0') << "string " << i << " ends with NUL";
  }
}

TEST(HostStringStore, KeepsEveryTextWhileOthersAreFreedAndReused) {
  const std::size_t liveBefore = kvplatform::LiveStrings();
  const unsigned badBefore = kvplatform::BadFrees();
  std::vector<Held> held;
  for (std::size_t round = 0; round < 6; ++round) {
    for (std::size_t length : kLengths) {
      std::u16string text = TextOf(length, held.size());
      BSTR string = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      ASSERT_NE(string, nullptr);
      held.push_back({string, std::move(text)});
    }
  }
  EXPECT_EQ(kvplatform::LiveStrings(), liveBefore + held.size());
  // Every third, then every other of the rest: holes in the middle of the set's runs.
  for (std::size_t step : {3, 2}) {
    for (std::size_t i = 0; i < held.size(); i += step) {
      if (held[i].string == nullptr) continue;
      SysFreeString(held[i].string);
      held[i].string = nullptr;
    }
    ExpectIntact(held);
    // New strings take the blocks just freed; the ones still held must not change.
    for (std::size_t i = 0; i < held.size(); i += step * 2) {
      if (held[i].string != nullptr) continue;
      held[i].text = TextOf(held[i].text.size(), i + 1000);
      held[i].string = SysAllocStringLen(held[i].text.data(), static_cast<UINT>(held[i].text.size()));
      ASSERT_NE(held[i].string, nullptr);
    }
    ExpectIntact(held);
  }
  std::size_t live = 0;
  for (const Held& one : held) live += one.string != nullptr ? 1 : 0;
  EXPECT_EQ(kvplatform::LiveStrings(), liveBefore + live);
  for (Held& one : held) {
    SysFreeString(one.string);
    one.string = nullptr;
  }
  EXPECT_EQ(kvplatform::LiveStrings(), liveBefore);
  EXPECT_EQ(kvplatform::BadFrees(), badBefore);
}

TEST(HostStringStore, AFreedStringFreedAgainIsABadFree) {
  for (std::size_t length : kLengths) {
    const std::u16string text = TextOf(length, length);
    BSTR string = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    ASSERT_NE(string, nullptr);
    const std::size_t live = kvplatform::LiveStrings();
    const unsigned bad = kvplatform::BadFrees();
    SysFreeString(string);
    EXPECT_EQ(kvplatform::LiveStrings(), live - 1) << "length " << length;
    SysFreeString(string);  // NOLINT(clang-analyzer-unix.Malloc): the second free is the point
    EXPECT_EQ(kvplatform::BadFrees(), bad + 1) << "length " << length;
    EXPECT_EQ(kvplatform::LiveStrings(), live - 1) << "length " << length;
  }
}

// Inside a live string, just before it, or no string of the layer's at all:
// each is refused and counted, and the strings stay live and whole.
TEST(HostStringStore, APointerThatIsNoLiveStringIsABadFree) {
  OLECHAR notOurs[8] = {u'x'};
  for (std::size_t length : kLengths) {
    const std::u16string text = TextOf(length, length + 1);
    std::vector<Held> held;
    for (int i = 0; i < 2; ++i) {
      held.push_back({SysAllocStringLen(text.data(), static_cast<UINT>(text.size())), text});
      ASSERT_NE(held.back().string, nullptr);
    }
    const std::size_t live = kvplatform::LiveStrings();
    const unsigned bad = kvplatform::BadFrees();
    const BSTR strays[] = {held[0].string + 1, held[0].string - 4, held[1].string + length + 1, notOurs + 4};
    for (BSTR stray : strays) SysFreeString(stray);  // NOLINT(clang-analyzer-unix.Malloc): freeing strays is the point
    EXPECT_EQ(kvplatform::BadFrees(), bad + std::size(strays)) << "length " << length;
    EXPECT_EQ(kvplatform::LiveStrings(), live) << "length " << length;
    ExpectIntact(held);
    for (const Held& one : held) SysFreeString(one.string);
    EXPECT_EQ(kvplatform::LiveStrings(), live - 2) << "length " << length;
  }
}

}  // namespace
