/*
 * Works out which properties differ, either by merging two complete stores or by checking a
 * journal of earlier values against the store as it is now.
 */
#include "Changes.h"

namespace kvhost {

std::vector<Change> Changes(const Properties& before, const Properties& after) {
  std::vector<Change> changes;
  auto old = before.begin();
  auto now = after.begin();
  // Both stores are ordered by name: walk them side by side.
  while (old != before.end() || now != after.end()) {
    // The end tests come before the iterators are read. A smaller old name cannot appear later in
    // the new store, so it was removed.
    if (now == after.end() || (old != before.end() && old->first < now->first)) {
      changes.push_back({old->first, old->second, std::nullopt});
      ++old;
    } else if (old == before.end() || now->first < old->first) {
      changes.push_back({now->first, std::nullopt, now->second});
      ++now;
    } else {
      if (old->second != now->second) changes.push_back({now->first, old->second, now->second});
      ++old;
      ++now;
    }
  }
  return changes;
}

std::vector<Change> Changes(const PropertyJournal& written, const Properties& after) {
  std::vector<Change> changes;
  for (const auto& [name, before] : written) {
    const auto now = after.find(name);
    const std::optional<std::u16string> value = now == after.end() ? std::nullopt
                                                                   : std::optional<std::u16string>(now->second);
    // A property written and then put back to its earlier value is left out, as is one that was
    // unset before and is unset again.
    if (value != before) changes.push_back({name, before, value});
  }
  return changes;
}

}  // namespace kvhost
