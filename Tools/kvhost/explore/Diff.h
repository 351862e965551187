// Two modules, or two of explore's outputs, compared case by case over the
// same space: every case where they do something different.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Explore.h"

namespace kvhost {

struct CaseDifference {
  Case inputs;
  std::optional<Outcome> a;  // the outcome, or none where that side did not run the case
  std::optional<Outcome> b;
};

struct ActionDifference {
  std::string action;
  std::vector<Input> inputs;  // A's
  std::size_t cases = 0;      // compared
  std::string problem;        // why the action could not be compared case by case, or empty
  std::string bound;          // why the space compared is bounded, as explore says it (empty: explored whole)
  std::vector<CaseDifference> differences;
  bool differs() const { return !problem.empty() || !differences.empty(); }
};

struct Comparison {
  std::string a;  // how each side is named in the report
  std::string b;
  std::vector<ActionDifference> actions;
  std::size_t differing() const;
};

// Compares explorations of the same actions; an action explored on one side
// only, or over other inputs, differs as a whole.
Comparison Compare(const std::vector<Exploration>& a, const std::vector<Exploration>& b);

}  // namespace kvhost
