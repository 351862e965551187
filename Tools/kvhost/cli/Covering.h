// play --coverage: the calls a run played, placed in explore's tables, and a
// scenario written for each row that no call reached.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Console.h"
#include "Coverage.h"
#include "Junit.h"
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

// The run's coverage as JUnit properties: the share, the counts, a line per action.
JunitProperties CoverageProperties(const Coverage& coverage);

// The coverage where the run's text goes (the trace, else standard error as
// one line), the scenarios of --write-missing (`*errored` when they cannot be
// written); false when the coverage is under --fail-under, which it then says.
bool SayCoverage(const Coverage& coverage, const Options& options, bool trace, Console& console, bool* errored);

}  // namespace kvhost
