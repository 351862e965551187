// A comparison of two modules written out, as text or JSON.
#pragma once

#include <string>

#include "Diff.h"
#include "JsonText.h"

namespace kvhost {

// Each differing case with its inputs and the two outcomes side by side, a
// line per action, and a closing line.
std::string ComparisonText(const Comparison& comparison);
Json ComparisonJson(const Comparison& comparison);

}  // namespace kvhost
