// The host's flat property store against an ordered map: the same sequence of
// sets, erases and clears leaves both holding the same properties, walked in
// the same order; slots stay their names' while names are added; and the
// journal keeps each property's value before its first write.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Changes.h"
#include "Properties.h"

namespace kvhost {
namespace {

// Names that share long beginnings, differ in length by one unit, or hold a
// NUL, and enough of them to make the store grow its index several times.
std::vector<std::u16string> Names() {
  // The length 3 keeps the NUL and the B after it; without it the name would end at the NUL and be
  // a second "A".
  std::vector<std::u16string> names = {u"",
                                       u"A",
                                       u"AB",
                                       std::u16string(u"A\0B", 3),
                                       u"FEATURE[TavroWS].actionState",
                                       u"FEATURE[TavroWS].actionStat",
                                       u"FEATURE[TavroWS].installState",
                                       u"FEATURE[TavroKiosk].actionState"};
  // The letter comes from i % 26 and the number of x's from i / 26, so no two names are alike: 0
  // gives FEATURE[a].x, 27 gives FEATURE[bx].x and 59 gives FEATURE[hxx].x.
  for (int i = 0; i < 60; ++i)
    names.push_back(u"FEATURE[" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                    std::u16string(static_cast<std::size_t>(i / 26), u'x') + u"].x");
  return names;
}

void ExpectSame(const Properties& store, const std::map<std::u16string, std::u16string>& expected, int step) {
  ASSERT_EQ(store.size(), expected.size()) << "step " << step;
  auto want = expected.begin();
  for (const auto& [name, value] : store) {
    // Keeps the map's iterator from being read at its end, should the walk give more properties
    // than size() told.
    ASSERT_NE(want, expected.end()) << "step " << step;
    EXPECT_EQ(name, want->first) << "step " << step << ": walked in the order of names";
    EXPECT_EQ(value, want->second) << "step " << step;
    ++want;
  }
  // Asks for all the names, not just those that are set, so a property that was erased but can
  // still be found is caught too.
  for (const std::u16string& name : Names()) {
    const auto found = expected.find(name);
    const bool set = found != expected.end();
    EXPECT_EQ(store.count(name), set ? 1u : 0u) << "step " << step;
    ASSERT_EQ(store.find(name) != store.end(), set) << "step " << step;
    if (set) {
      EXPECT_EQ(store.find(name)->second, found->second) << "step " << step;
      EXPECT_EQ(store.at(name), found->second) << "step " << step;
    }
  }
}

TEST(PropertyStore, HoldsWhatAnOrderedMapHoldsAfterTheSameChanges) {
  const std::vector<std::u16string> names = Names();
  Properties store;
  std::map<std::u16string, std::u16string> expected;
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed: each run makes the same changes, so a step
  // named in a failure can be reached again. The product wraps, which is defined for unsigned, and
  // the shift drops the low bits, which vary least.
  const auto next = [&seed](unsigned bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (int step = 0; step < 2000; ++step) {
    const std::u16string& name = names[next(static_cast<unsigned>(names.size()))];
    // About one value in four is empty. An empty value is still a set property, and the store must
    // not take it for one that is absent.
    const std::u16string value = next(4) == 0 ? u"" : u"v" + std::u16string(next(40), u'z');
    // A draw below 6 cannot reach the default case. Only steps 999 and 1999 draw below 7, so a
    // clear can come at those two alone and the store has many steps to fill up in between.
    switch (next(step % 1000 == 999 ? 7 : 6)) {
      case 0:
        store.Set(store.Intern(name), value);
        expected[name] = value;
        break;
      case 1:
        store[name] = value;
        expected[name] = value;
        break;
      case 2:
        // When the name is already there, insert keeps the old value and returns false; ExpectSame
        // then shows whether the store kept it as the map did.
        EXPECT_EQ(store.insert({name, value}), expected.insert({name, value}).second) << "step " << step;
        break;
      case 3:
        EXPECT_EQ(store.erase(name), expected.erase(name)) << "step " << step;
        break;
      case 4:
        store.Erase(store.SlotOf(name));  // a name never given has no slot: nothing happens
        expected.erase(name);
        break;
      case 5: {
        const Properties copy = store;
        EXPECT_TRUE(copy == store) << "step " << step;
        break;
      }
      default:
        store.clear();
        expected.clear();
        break;
    }
    ExpectSame(store, expected, step);
    // A failed ASSERT in ExpectSame leaves only that function, so the loop has to be ended here,
    // or each later step would report the same difference again.
    if (HasFatalFailure()) return;
  }
  EXPECT_THROW(static_cast<void>(Properties{}.at(u"A")), std::out_of_range);
}

TEST(PropertyStore, ASlotStaysItsNamesWhileOthersAreAddedAndErased) {
  Properties store;
  const std::vector<std::u16string> names = Names();
  std::vector<Properties::Slot> slots;
  // The slots are collected while the store is still growing, so the first of them are compared
  // below after all the later names have been added.
  for (const std::u16string& name : names) slots.push_back(store.Intern(name));
  store.Set(slots[4], u"install");
  // Erasing takes the value and leaves the name its slot: the loop below expects the same slot for
  // this name as before, with no value in it.
  store.Erase(slots[4]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(store.SlotOf(names[i]), slots[i]) << i;
    EXPECT_EQ(store.Intern(names[i]), slots[i]) << i << ": named once";
    EXPECT_EQ(store.NameAt(slots[i]), names[i]) << i;
    EXPECT_EQ(store.Value(slots[i]), nullptr) << i << ": a slot made by naming holds no value";
  }
  // Empty although each name has a slot, because only properties that hold a value count.
  EXPECT_TRUE(store.empty());
  EXPECT_EQ(store.SlotOf(u"never named"), Properties::kNoSlot);
  EXPECT_EQ(store.Value(Properties::kNoSlot), nullptr);
}

TEST(PropertyStore, TheJournalKeepsTheValueBeforeEachFirstWrite) {
  Properties store = {{u"B", u"old"}, {u"D", u"same"}};
  PropertyJournal journal;
  // Were slot 0 still marked as noted after the clear, the first write to the property that gets
  // this slot would be missed below and the journal would come out short.
  journal.Note(0, nullptr);  // left over from an earlier action
  journal.clear();
  // C, then B twice, then A, then D written with the value it had.
  const struct {
    const char16_t* name;
    const char16_t* value;
  } writes[] = {{u"C", u"1"}, {u"B", u"new"}, {u"B", u"newer"}, {u"A", u""}, {u"D", u"same"}};
  for (const auto& write : writes) {
    const Properties::Slot slot = store.Intern(write.name);
    // Must come before Set, or the journal would keep the new value as the old one. Value gives
    // null for a property not yet set, which becomes an entry with no value before.
    journal.Note(slot, store.Value(slot));
    store.Set(slot, write.value);
  }
  ASSERT_EQ(journal.size(), 4u) << "one entry per property written";
  std::vector<std::u16string> order;
  for (const PropertyJournal::Entry& entry : journal) order.push_back(store.NameAt(entry.slot));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"C", u"B", u"A", u"D"})) << "in the order of the first writes";
  // The second entry is B. Its second write found "new" in the store, but only the first write is
  // noted, so "old" stays.
  EXPECT_EQ(journal.begin()[1].before, std::optional<std::u16string>(u"old"));
  // Changes come sorted by name, not in the journal's order, and pair the value noted with the one
  // the store holds now. B goes from "old" to "newer", with "new" not mentioned.
  const std::vector<Change> changes = Changes(journal, store);
  ASSERT_EQ(changes.size(), 3u) << "D holds what it held";
  EXPECT_EQ(changes[0].name, u"A");
  // No value before and an empty one after is a change: A was not set, and now it is.
  EXPECT_EQ(changes[0].before, std::nullopt);
  EXPECT_EQ(changes[0].after, std::optional<std::u16string>(u""));
  EXPECT_EQ(changes[1].name, u"B");
  EXPECT_EQ(changes[1].before, std::optional<std::u16string>(u"old"));
  EXPECT_EQ(changes[1].after, std::optional<std::u16string>(u"newer"));
  EXPECT_EQ(changes[2].name, u"C");
  EXPECT_EQ(changes[2].after, std::optional<std::u16string>(u"1"));
}

}  // namespace
}  // namespace kvhost
