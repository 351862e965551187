// Explore's JSON document: written here, read back by explore/ExploreReader.h.
#pragma once

#include <string>
#include <vector>

#include "Explore.h"
#include "JsonText.h"

namespace kvhost {

// Explore's JSON document for a set of explorations, each with its decision
// table's rows where `tables` gives them.
Json ExplorationsJson(const std::vector<Exploration>& explorations, const ExploreOptions& options,
                      const std::vector<Json>* tables = nullptr, bool withCases = true);
// The same document as text, indented by two, with one case to a line.
std::string ExplorationsText(const std::vector<Exploration>& explorations, const ExploreOptions& options,
                             const std::vector<Json>* tables = nullptr);

}  // namespace kvhost
