// The trace of a run as text: a scenario's heading, each step, its end, the
// line of an unmet expectation and the count.
#pragma once

#include <string>

#include "Play.h"
#include "Trace.h"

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
// "2. Client features, click TAVROWS": a step as the trace numbers it.
std::string StepTitle(const ScenarioResult& result, std::size_t step);
// An expected or actual value as the trace, the JUnit report and the unmet line show it.
std::string Shown(const Json& value);
// An expected or actual value as people read it: as Shown shows its JSON, a
// property that is not set as "(not set)".
std::string ComparedText(const Compared& value);
// The actual value of an unmet expectation, and its note.
std::string ActualText(const Unmet& unmet);

}  // namespace kvhost
