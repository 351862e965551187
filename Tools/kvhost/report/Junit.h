// The JUnit report of a run: a suite per scenario file, a case per step.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Play.h"

namespace kvhost {

// Properties of the whole run (its coverage), by name, in the order given.
using JunitProperties = std::vector<std::pair<std::string, std::string>>;
// The run's properties stand first in <testsuites>.
std::string JunitReport(const std::vector<ScenarioResult>& results, const JunitProperties& properties = {});

}  // namespace kvhost
