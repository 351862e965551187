// The JUnit report of a run: a suite per scenario file, a case per step.
#pragma once

#include <string>
#include <vector>

#include "Play.h"

namespace kvhost {

std::string JunitReport(const std::vector<ScenarioResult>& results);

}  // namespace kvhost
