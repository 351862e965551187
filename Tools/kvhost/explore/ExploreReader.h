// Explore's JSON document read back into explorations, as report/ExploreJson.h
// writes it: every member the tables and diff use checked first.
#pragma once

#include <string>
#include <vector>

#include "Explore.h"
#include "JsonText.h"

namespace kvhost {

// Throws InputError naming the place in `file` that is not explore's JSON.
std::vector<Exploration> ExplorationsFromJson(const Json& document, const std::string& file);

}  // namespace kvhost
