// The host's property store, flat: each name is given a slot once, the first
// time it is named, and keeps it until the store is cleared; a slot holds its
// name and, while the property is set, its value. A name is found through a
// small open-addressing index, so that the module's reads and writes cost a
// hash and a comparison, with no node per property. Seen from outside it is
// an ordered map from name to value: it is walked in the order of names and
// holds only the properties that are set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvhost {

// Names in the order of their UTF-16 code units, as std::less orders them;
// compared four units at a time, since names share long beginnings
// ("FEATURE[Tavro...").
struct NameOrder {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const;
};

class Properties {
 public:
  using value_type = std::pair<std::u16string, std::u16string>;  // name, value
  using Slot = std::uint32_t;
  static constexpr Slot kNoSlot = ~Slot{0};

  // The properties that are set, in the order of their names.
  class const_iterator {
   public:
    const value_type& operator*() const { return store_->slots_[store_->order_[at_]].entry; }
    const value_type* operator->() const { return &**this; }
    const_iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }
    bool operator!=(const const_iterator& other) const { return at_ != other.at_; }

   private:
    friend class Properties;
    const_iterator(const Properties* store, std::size_t at) : store_(store), at_(at) { Skip(); }
    void Skip() {
      while (at_ < store_->order_.size() && !store_->slots_[store_->order_[at_]].set) ++at_;
    }
    const Properties* store_;
    std::size_t at_;  // into order_
  };

  Properties() = default;
  Properties(std::initializer_list<value_type> entries);

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, order_.size()}; }
  const_iterator find(std::u16string_view name) const;
  std::size_t count(std::u16string_view name) const { return Value(SlotOf(name)) != nullptr ? 1 : 0; }
  // Throws std::out_of_range when the property is not set.
  const std::u16string& at(std::u16string_view name) const;
  // The property's value, set to the empty string first if it was not set.
  std::u16string& operator[](std::u16string_view name);
  // Sets the property unless it is set already; false then.
  bool insert(const value_type& entry);
  std::size_t erase(std::u16string_view name);
  // Forgets every name, and so every slot.
  void clear();
  bool empty() const { return set_ == 0; }
  std::size_t size() const { return set_; }
  bool operator==(const Properties& other) const;
  bool operator!=(const Properties& other) const { return !(*this == other); }

  // By slot, for the host and the explorer, which name the same properties
  // again and again. A slot stays the name's until clear().
  Slot SlotOf(std::u16string_view name) const;  // kNoSlot: never named
  Slot Intern(std::u16string_view name);        // the name's slot, made (not set) if it has none
  std::size_t slots() const { return slots_.size(); }
  const std::u16string& NameAt(Slot slot) const { return slots_[slot].entry.first; }
  // The value, or null when the property is not set (or the slot is kNoSlot).
  const std::u16string* Value(Slot slot) const {
    return slot < slots_.size() && slots_[slot].set ? &slots_[slot].entry.second : nullptr;
  }
  void Set(Slot slot, std::u16string_view value);
  void Erase(Slot slot);
  // Which names have which slots: a number that changes whenever a name is
  // given a slot or the store is cleared, never to a number it had before
  // (in any store), and that a copy of the store takes along. A slot found
  // for a name, or kNoSlot, stays right while the number stays.
  std::uint64_t naming() const { return naming_; }

 private:
  struct Entry {
    value_type entry;
    bool set = false;
  };
  static std::size_t Hash(std::u16string_view name);
  void Reindex();

  std::vector<Entry> slots_;  // in the order names were first given
  std::vector<Slot> order_;   // every slot, in the order of names
  std::vector<Slot> index_;   // open addressing by Hash, kNoSlot where free; a power of two long
  std::size_t set_ = 0;       // slots that hold a value
  std::uint64_t naming_ = 0;
};

// The value each property written had before its first write (none: not
// set), in the order of the first writes; its slots are those of the store
// the host wrote into. Cleared, it keeps its buffers for the next action.
class PropertyJournal {
 public:
  struct Entry {
    Properties::Slot slot;
    std::optional<std::u16string> before;
  };
  // Notes the slot's value before a write, unless the slot was written already.
  void Note(Properties::Slot slot, const std::u16string* before);
  void clear() { count_ = 0; }
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  const Entry* begin() const { return entries_.data(); }
  const Entry* end() const { return entries_.data() + count_; }

 private:
  std::vector<Entry> entries_;
  std::size_t count_ = 0;
};

}  // namespace kvhost
