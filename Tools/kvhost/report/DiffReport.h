// A comparison of two modules written out, as text or JSON.
#pragma once

#include <cstddef>
#include <string>

#include "Diff.h"
#include "JsonText.h"

namespace kvhost {

struct DiffLayout {
  std::size_t width = 100;  // the columns a line may take, longer ones cut with "…"; 0: no limit
  bool cases = false;       // each differing case listed too, its lines whole
};

// The answer first: per differing action a heading and its differing cases
// joined into rows, each row the cases that differ in the same way (in each
// language's own texts) with the inputs that are not `any` and what A and B
// do there, a line each, "-" for A's alone, "+" for B's; then, with `cases`,
// each case one by one; and a closing line that counts.
std::string ComparisonText(const Comparison& comparison, const DiffLayout& layout);
Json ComparisonJson(const Comparison& comparison);

}  // namespace kvhost
