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
// What an expectation compares, as the reports write it: a result's name, a
// verdict or a property's value (null: none), a list of texts, or message
// boxes as objects of the parts they give.
Json ComparedJson(const Compared& compared);

}  // namespace kvhost
