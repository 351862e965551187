// `play --json`: the run as one document.
#pragma once

#include <vector>

#include "JsonText.h"
#include "Play.h"

namespace kvhost {

Json ResultsJson(const std::vector<ScenarioResult>& results);

}  // namespace kvhost
