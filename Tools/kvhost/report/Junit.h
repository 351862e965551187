// The JUnit report of a run: a suite per scenario file, a case per step.
#pragma once

#include <string>
#include <vector>

#include "Play.h"

namespace kvhost {

std::string JunitReport(const std::vector<ScenarioResult>& results);
// A file's path as reports name it: relative to the working directory where
// it lies below it, with forward slashes.
std::string ReportPath(const std::string& file);

}  // namespace kvhost
