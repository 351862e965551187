// A run's coverage of the decision tables, as text and as JSON: a line per
// action and one for all, then each row not reached in the table's words.
#pragma once

#include <string>
#include <vector>

#include "Coverage.h"
#include "JsonText.h"

namespace kvhost {

// "InitMaintSummary: 5 of 32 decisions (a decision per feature...), texts in 2 of 10 languages (de, en-US)".
std::string ActionCoverageLine(const ActionCoverage& action);
// "all actions: 97 of 147 rows and decisions (65.9%); texts in 3 of 10 languages (...); Windows ... 2 of 10 (...)".
std::string CoverageLine(const Coverage& coverage);
// The share as printed: rounded down to a tenth, so that 99.96 never reads 100.0.
std::string PercentText(const Coverage& coverage);
// The per-action lines and the line for all; with `rowsMissed`, then every row
// not reached, in the table's words, with what the module does there.
std::string CoverageText(const Coverage& coverage, bool rowsMissed);
Json CoverageJson(const Coverage& coverage);
// How a part's row is named: "row 3", "decision TavroWS 2".
std::string RowName(const ActionCoverage& action, const CoveragePart& part, std::size_t row);

}  // namespace kvhost
