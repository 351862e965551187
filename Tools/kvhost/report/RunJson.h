// `play --json`: the run as one document.
#pragma once

#include <cstddef>
#include <vector>

#include "JsonText.h"
#include "Play.h"

namespace kvhost {

Json ResultsJson(const std::vector<ScenarioResult>& results);
// Step `i` of a scenario that was played (or not reached), as ResultsJson writes it.
Json StepJson(const ScenarioResult& result, std::size_t i);

}  // namespace kvhost
