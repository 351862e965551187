// A comparison of two modules written out, as text or JSON.
#pragma once

#include <cstddef>
#include <string>

#include "Diff.h"
#include "JsonText.h"
#include "Shared.h"

namespace kvhost {

struct DiffLayout {
  std::size_t width = 100;  // the columns a line may take, longer ones cut with "…"; 0: no limit
  bool cases = false;       // each differing case listed too, its lines whole
  bool rows = false;        // each change's rows listed under it
  Paint paint;              // "-" lines red, "+" lines green, the characters that changed in reverse
};

// The answer first: per differing action a heading, the bound of its space
// where it was bounded, and its changes, a line each: the rows that make the
// same change, how many cases, and the change (ChangeText); with `rows`, each
// change's rows under it: the cases that differ in the same way (in each
// language's own texts), the inputs that are not `any` and what A and B do
// there, a line each, "-" for A's alone, "+" for B's, the characters that
// changed marked; then, with `cases`, each case one by one; the bounds of the
// actions that agree; and a closing line that counts.
std::string ComparisonText(const Comparison& comparison, const DiffLayout& layout);
Json ComparisonJson(const Comparison& comparison);

}  // namespace kvhost
