// What changed in the property store: each property with its value before
// and after, in the order of names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Host.h"

namespace kvhost {

struct Change {
  std::u16string name;
  std::optional<std::u16string> before;
  std::optional<std::u16string> after;
};
std::vector<Change> Changes(const Properties& before, const Properties& after);
// The same for an action, from what it wrote into `after`: each property it
// wrote with its value before the first write, in the order of names; the
// events hold the order of the writes.
std::vector<Change> Changes(const PropertyJournal& written, const Properties& after);

}  // namespace kvhost
