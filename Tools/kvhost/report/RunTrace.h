// The trace of a run as text: a scenario's heading, each step, its end, the
// line of an unmet expectation and the count.
#pragma once

#include <string>

#include "Play.h"
#include "Shared.h"

namespace kvhost {

// The trace of a scenario as text: its heading, each step, its end.
std::string FormatHeading(const ScenarioResult& result, const Paint& paint);
std::string FormatStep(const ScenarioResult& result, std::size_t step, const Paint& paint);
std::string FormatEnd(const ScenarioResult& result, const Paint& paint);
// One line for the error stream: the expectation's place in the file, the
// step as the trace numbers it, and what was expected beside what happened.
std::string UnmetLine(const ScenarioResult& result);

// "3 passed, 1 failed": the last line of a run.
std::string CountLine(const Counts& counts);

}  // namespace kvhost
