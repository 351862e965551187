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
struct Missing {
  std::vector<std::string> written;
  std::vector<std::string> kept;  // a file of that name was there already: left as it was
};
// Writes into `folder` (made if it is not there) one scenario per row not
// reached, its expectations recorded as --update records them. A file that is
// there already is never overwritten: it may be the user's. Throws InputError.
Missing WriteMissing(const Coverage& coverage, const std::string& folder, const std::string& modulePath);

}  // namespace kvhost
