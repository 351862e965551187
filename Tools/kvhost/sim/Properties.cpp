/*
 * Keeps properties in numbered slots, with a hash index to find a name and a list of slots sorted
 * by name for ordered walks. Intern adds a name without setting it, Set and Erase switch its value
 * on and off, and the functions that take names are built on these. A name keeps its slot after
 * its value is erased, until clear() drops them all. The naming number, drawn from a counter
 * shared by all stores, changes when a name is added or the store is cleared, so that a slot
 * remembered elsewhere can be checked. PropertyJournal notes what slots held before they were
 * written.
 */
#include "Properties.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace kvhost {

// Skips equal starts four units at a time, then lets the loop over single units find the
// difference. The blocks are only tested for equality, since on a little-endian processor their
// numbers do not sort as the text does. "FEATURE1" and "FEATURE2" differ in the second block, and
// unit 7 decides. A name that begins another sorts before it.
bool NameOrder::operator()(std::u16string_view a, std::u16string_view b) const {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  std::size_t i = 0;
  for (; i + 4 <= common; i += 4) {
    std::uint64_t left;
    std::uint64_t right;
    std::memcpy(&left, a.data() + i, sizeof left);
    std::memcpy(&right, b.data() + i, sizeof right);
    if (left != right) break;
  }
  for (; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

namespace {

// The last naming given out, to any store.
std::atomic<std::uint64_t> g_namings{0};

bool Same(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

Properties::Properties(std::initializer_list<value_type> entries) {
  // Of two entries with the same name the first one counts, as insert leaves a set value alone.
  for (const value_type& entry : entries) insert(entry);
}

// The length and eight units, four from the ninth on and the last four, where
// names differ ("FEATURE[<id>].<state>", "TAVROWS"); a short name whole. The
// index compares the names it finds by this.
std::size_t Properties::Hash(std::u16string_view name) {
  const std::size_t size = name.size();
  std::uint64_t hash = size * 0x9E3779B97F4A7C15ull;
  // Twelve is the shortest length at which units 8 to 11 exist; there both reads take the same
  // four. Longer names that differ only elsewhere share a hash, which costs a longer search but no
  // wrong answer.
  if (size >= 12) {
    std::uint64_t inner;
    std::uint64_t last;
    std::memcpy(&inner, name.data() + 8, sizeof inner);
    std::memcpy(&last, name.data() + size - 4, sizeof last);
    hash = (hash ^ inner) * 0xFF51AFD7ED558CCDull;
    hash = (hash ^ last) * 0xC4CEB9FE1A85EC53ull;
  } else {
    for (const char16_t unit : name) hash = (hash ^ unit) * 0xC4CEB9FE1A85EC53ull;
  }
  // The index uses only the low bits, and multiplying carries differences upwards, so the high
  // bits are brought down.
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

Properties::Slot Properties::SlotOf(std::u16string_view name) const {
  if (index_.empty()) return kNoSlot;
  const std::size_t mask = index_.size() - 1;
  // Goes on from place to place, round the end, until it meets the name or a free place. This ends
  // because Intern keeps free places in the index, and no name is taken out singly, so no gap can
  // hide a later one. A name that is interned but not set is found too.
  for (std::size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
    const Slot slot = index_[i];
    if (slot == kNoSlot || Same(slots_[slot].entry.first, name)) return slot;
  }
}

Properties::Slot Properties::Intern(std::u16string_view name) {
  if (const Slot found = SlotOf(name); found != kNoSlot) return found;
  const auto slot = static_cast<Slot>(slots_.size());
  slots_.push_back({{std::u16string(name), std::u16string()}, false});
  naming_ = ++g_namings;
  const auto at = std::lower_bound(order_.begin(), order_.end(), name, [this](Slot one, std::u16string_view wanted) {
    return NameOrder{}(slots_[one].entry.first, wanted);
  });
  order_.insert(at, slot);
  // At most half full, so that a search meets a free place soon.
  if (slots_.size() * 2 > index_.size()) {
    // The new slot is already in slots_, so it is placed along with the others. The ninth name
    // does this, as 18 is more than 16.
    Reindex();
  } else {
    const std::size_t mask = index_.size() - 1;
    std::size_t i = Hash(name) & mask;
    while (index_[i] != kNoSlot) i = (i + 1) & mask;
    index_[i] = slot;
  }
  return slot;
}

void Properties::Reindex() {
  // Sizes are powers of two, so that size - 1 serves as a mask. Nine names need 36 places and get
  // 64.
  std::size_t size = 16;
  while (size < slots_.size() * 4) size *= 2;
  index_.assign(size, kNoSlot);
  const std::size_t mask = size - 1;
  for (Slot slot = 0; slot < slots_.size(); ++slot) {
    std::size_t i = Hash(slots_[slot].entry.first) & mask;
    while (index_[i] != kNoSlot) i = (i + 1) & mask;
    index_[i] = slot;
  }
}

void Properties::Set(Slot slot, std::u16string_view value) {
  Entry& entry = slots_[slot];
  entry.entry.second.assign(value.data(), value.size());
  // set_ counts the properties that are set, so writing over a value must not raise it.
  if (!entry.set) ++set_;
  entry.set = true;
}

void Properties::Erase(Slot slot) {
  // A slot that is not set is passed over, so set_ is not lowered twice. The old text stays in the
  // slot.
  if (slot >= slots_.size() || !slots_[slot].set) return;
  slots_[slot].set = false;
  --set_;
}

Properties::const_iterator Properties::find(std::u16string_view name) const {
  const Slot slot = SlotOf(name);
  if (Value(slot) == nullptr) return end();
  const auto at = std::lower_bound(order_.begin(), order_.end(), name, [this](Slot one, std::u16string_view wanted) {
    return NameOrder{}(slots_[one].entry.first, wanted);
  });
  return {this, static_cast<std::size_t>(at - order_.begin())};
}

const std::u16string& Properties::at(std::u16string_view name) const {
  const std::u16string* value = Value(SlotOf(name));
  if (value == nullptr) throw std::out_of_range("the property is not set");
  return *value;
}

std::u16string& Properties::operator[](std::u16string_view name) {
  const Slot slot = Intern(name);
  // An erased slot still holds its old text, which would come back here if it were not set to
  // empty first.
  if (!slots_[slot].set) Set(slot, {});
  return slots_[slot].entry.second;
}

bool Properties::insert(const value_type& entry) {
  const Slot slot = Intern(entry.first);
  if (slots_[slot].set) return false;
  Set(slot, entry.second);
  return true;
}

std::size_t Properties::erase(std::u16string_view name) {
  const Slot slot = SlotOf(name);
  if (Value(slot) == nullptr) return 0;
  Erase(slot);
  return 1;
}

void Properties::clear() {
  // Slot numbers start again from 0 for other names, so a slot remembered from before must no
  // longer match.
  naming_ = ++g_namings;
  slots_.clear();
  order_.clear();
  index_.clear();
  set_ = 0;
}

bool Properties::operator==(const Properties& other) const {
  if (size() != other.size()) return false;
  for (auto mine = begin(), theirs = other.begin(); mine != end(); ++mine, ++theirs) {
    if (!Same(mine->first, theirs->first) || !Same(mine->second, theirs->second)) return false;
  }
  return true;
}

void PropertyJournal::Note(Properties::Slot slot, const std::u16string* before) {
  // Only the first note for a slot counts, so the journal keeps the value from before the first
  // write, however many follow.
  for (const Entry& entry : *this) {
    if (entry.slot == slot) return;
  }
  // Entries past count_ are left from earlier use and are filled again, with their text buffers,
  // before the vector grows.
  if (count_ == entries_.size()) entries_.push_back({slot, std::nullopt});
  Entry& entry = entries_[count_++];
  entry.slot = slot;
  if (before == nullptr) {
    entry.before.reset();
  } else if (entry.before) {
    entry.before->assign(*before);
  } else {
    entry.before.emplace(*before);
  }
}

}  // namespace kvhost
