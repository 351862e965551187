// A decision table written out: as text, Markdown, CSV or JSON, and what
// the module does in a row as lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "DecisionTable.h"
#include "Explore.h"
#include "JsonText.h"

namespace kvhost {

std::string TableText(const Exploration& exploration, const DecisionTable& table);
std::string TableMarkdown(const Exploration& exploration, const DecisionTable& table);
// A header line, then one line per row; every exploration in one file, the
// action in the first column.
std::string TableCsv(const std::vector<Exploration>& explorations, const std::vector<DecisionTable>& tables);
Json TableJson(const Exploration& exploration, const DecisionTable& table);

}  // namespace kvhost
