// Explore's JSON read back into explorations, as report/ExploreJson.h writes
// it: every member the tables and diff use checked first.
#pragma once

#include <string>
#include <vector>

#include "Explore.h"

namespace kvhost {

// The explorations that `text`, the bytes of `file`, holds. Throws InputError
// naming the place in `file` that is not JSON, or not explore's.
std::vector<Exploration> ReadExplorations(const std::string& text, const std::string& file);

}  // namespace kvhost
