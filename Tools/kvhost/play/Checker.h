// A step's expectations held against what it did, in a fixed order: the
// first that fails is the answer.
#pragma once

#include <optional>

#include "Play.h"
#include "Scenario.h"
#include "Session.h"

namespace kvhost {

// Adds what held to result->met; the expectation that failed, if one did.
std::optional<Unmet> Check(const Step& step, Session& session, StepResult* result);

}  // namespace kvhost
