// A step's expectations held against what it did, in a fixed order: the
// first that fails is the answer of a play; every one that fails is what
// recording the step changes.
#pragma once

#include <optional>
#include <vector>

#include "Play.h"
#include "Scenario.h"

namespace kvhost {

// Adds what held to result->met; the expectation that failed, if one did.
// `store` is the property store after the step.
std::optional<Unmet> Check(const Step& step, const Properties& store, StepResult* result);
// Every expectation of the step that what it did does not meet, in the same order.
std::vector<Unmet> Unmets(const Step& step, const Properties& store, const StepResult& result);

}  // namespace kvhost
