#include "Diff.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "Explore.h"

namespace kvhost {

namespace {

std::string InputNames(const std::vector<Input>& inputs) {
  std::string names;
  for (const Input& input : inputs) names += (names.empty() ? "" : ", ") + input.name;
  return names;
}

// A case's classes hashed as the bytes they are.
struct CaseHash {
  std::size_t operator()(const Case& which) const {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(which.data()), which.size()));
  }
};

ActionDifference CompareAction(const std::string& action, const Exploration* a, const Exploration* b) {
  ActionDifference difference;
  difference.action = action;
  // A module explored over a JSON's cases takes the JSON's bound: either side may say it.
  for (const Exploration* side : {a, b}) {
    if (difference.bound.empty() && side != nullptr && side->bounded()) difference.bound = side->note;
  }
  if (a == nullptr || b == nullptr) {
    difference.problem = std::string("explored in ") + (a == nullptr ? "B" : "A") + " only";
    return difference;
  }
  difference.inputs = a->inputs;
  if (!(a->inputs == b->inputs)) {
    difference.problem = "explored over other inputs: A varies " + InputNames(a->inputs) + "; B varies " +
                         InputNames(b->inputs);
    return difference;
  }
  for (const auto& [side, exploration] : {std::pair{"A", a}, std::pair{"B", b}}) {
    if (exploration->unvaried.empty()) continue;
    std::string names;
    for (const std::string& name : exploration->unvaried) names += (names.empty() ? "" : ", ") + name;
    difference.problem += std::string(difference.problem.empty() ? "" : "; ") + side +
                          " reads what the space does not vary: " + names;
  }
  std::unordered_map<Case, const Outcome*, CaseHash> others;
  others.reserve(b->cases.size());
  for (std::size_t i = 0; i < b->cases.size(); ++i) others.emplace(b->cases[i], &b->outcomes[b->outcomeOf[i]]);
  for (std::size_t i = 0; i < a->cases.size(); ++i) {
    const Outcome& mine = a->outcomes[a->outcomeOf[i]];
    const auto found = others.find(a->cases[i]);
    if (found == others.end()) {
      difference.differences.push_back({a->cases[i], mine, std::nullopt});
      continue;
    }
    ++difference.cases;
    if (*found->second != mine) difference.differences.push_back({a->cases[i], mine, *found->second});
    others.erase(found);
  }
  // Cases B ran and A did not, in B's order.
  for (const Case& which : b->cases) {
    if (const auto found = others.find(which); found != others.end()) {
      difference.differences.push_back({which, std::nullopt, *found->second});
    }
  }
  return difference;
}

}  // namespace

std::size_t Comparison::differing() const {
  return static_cast<std::size_t>(
      std::count_if(actions.begin(), actions.end(), [](const ActionDifference& action) { return action.differs(); }));
}

Comparison Compare(const std::vector<Exploration>& a, const std::vector<Exploration>& b) {
  Comparison comparison;
  for (const Exploration& exploration : a) {
    comparison.actions.push_back(CompareAction(exploration.action, &exploration, ExplorationOf(b, exploration.action)));
  }
  for (const Exploration& exploration : b) {
    if (ExplorationOf(a, exploration.action) == nullptr) {
      comparison.actions.push_back(CompareAction(exploration.action, nullptr, &exploration));
    }
  }
  return comparison;
}

}  // namespace kvhost
