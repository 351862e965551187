// play --coverage: the calls a run played, placed in explore's tables, and a
// scenario written for each row that no call reached.
#pragma once

#include <string>
#include <vector>

#include "Coverage.h"
#include "Play.h"

namespace kvhost {

// The tables of every action of the module at `modulePath`, with the calls of `results` placed in them.
Coverage CoverageOf(const std::vector<ScenarioResult>& results, const std::string& modulePath);
// Writes into `folder` one scenario per row not reached, its expectations
// recorded as --update records them; returns the files written. Throws InputError.
std::vector<std::string> WriteMissing(const Coverage& coverage, const std::string& folder,
                                      const std::string& modulePath);

}  // namespace kvhost
