/*
 * Reports each property whose value differs, with an empty optional where it is not set. One
 * overload merges two whole stores; the other starts from the journal of writes and looks up only
 * those slots in the store. Both return their rows in name order.
 */
#include "Changes.h"

#include <algorithm>

namespace kvhost {

std::vector<Change> Changes(const Properties& before, const Properties& after) {
  std::vector<Change> changes;
  auto old = before.begin();
  auto now = after.begin();
  // Both stores are ordered by name: walk them side by side.
  while (old != before.end() || now != after.end()) {
    // The end tests come first, since an iterator at its end must not be read.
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
  // By name, as the store is walked.
  std::vector<const PropertyJournal::Entry*> byName;
  for (const PropertyJournal::Entry& entry : written) byName.push_back(&entry);
  std::sort(byName.begin(), byName.end(), [&after](const PropertyJournal::Entry* a, const PropertyJournal::Entry* b) {
    return NameOrder{}(after.NameAt(a->slot), after.NameAt(b->slot));
  });
  std::vector<Change> changes;
  for (const PropertyJournal::Entry* entry : byName) {
    const std::u16string* now = after.Value(entry->slot);
    const std::optional<std::u16string> value = now == nullptr ? std::nullopt : std::optional<std::u16string>(*now);
    // A value written and then put back, such as 1 to 2 to 1, gives no row; an unset property that
    // now holds an empty string does.
    if (value != entry->before) changes.push_back({after.NameAt(entry->slot), entry->before, value});
  }
  return changes;
}

}  // namespace kvhost
