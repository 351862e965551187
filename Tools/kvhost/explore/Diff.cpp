#include "Diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "Explore.h"

namespace kvhost {

namespace {

std::string InputNames(const std::vector<Input>& inputs) {
  std::string names;
  for (const Input& input : inputs) names += (names.empty() ? "" : ", ") + input.name;
  return names;
}

std::uint64_t CaseHash(const Case& which) {
  std::uint64_t hash = 0xcbf29ce484222325ull ^ which.size();
  for (const std::uint8_t c : which) hash = (hash ^ c) * 0x100000001b3ull;
  return hash ^ (hash >> 29);
}

// The same cases on both sides in the same order, each once, as explore runs a whole space (in the order of
// its classes, the last input changing fastest): each case is found at its own place on the other side.
bool SameCasesOnce(const std::vector<Case>& a, const std::vector<Case>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] || (i > 0 && !(a[i - 1] < a[i]))) return false;
  }
  return true;
}

// Whether outcome i of A equals outcome j of B, each pair compared once it
// is found equal: A's outcome is kept beside the last of B's found equal to
// it, and most cases of one A outcome have one B outcome.
class SameOutcomes {
 public:
  SameOutcomes(const Exploration& a, const Exploration& b) : a_(a), b_(b), equalTo_(a.outcomes.size(), kNone) {}
  bool operator()(std::size_t i, std::size_t j) {
    if (equalTo_[i] == j) return true;
    if (a_.outcomes[i] != b_.outcomes[j]) return false;
    equalTo_[i] = j;
    return true;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  const Exploration& a_;
  const Exploration& b_;
  std::vector<std::size_t> equalTo_;
};

// B's cases, each found again by its classes: the first of cases given twice
// stands for them all, and a case once matched is taken.
class CasesOf {
 public:
  explicit CasesOf(const std::vector<Case>& cases) : cases_(cases), slotOf_(cases.size()) {
    std::size_t size = 16;
    while (size < 2 * cases.size()) size *= 2;
    slots_.assign(size, {0, kEmpty, false});
    for (std::size_t j = 0; j < cases.size(); ++j) {
      const std::uint64_t hash = CaseHash(cases[j]);
      const std::size_t at = Probe(cases[j], hash);
      if (slots_[at].index == kEmpty) slots_[at] = {hash, j, false};
      slotOf_[j] = at;
    }
  }
  // The first of B's cases equal to `which` that no case has taken yet, taken now; or kEmpty.
  std::size_t Take(const Case& which) {
    Slot& slot = slots_[Probe(which, CaseHash(which))];
    if (slot.index == kEmpty || slot.taken) return kEmpty;
    slot.taken = true;
    return slot.index;
  }
  // Whether B's case j, or the first case equal to it, is still untaken; and that first case.
  bool Untaken(std::size_t j) const { return !slots_[slotOf_[j]].taken; }
  std::size_t FirstOf(std::size_t j) const { return slots_[slotOf_[j]].index; }

  static constexpr std::size_t kEmpty = ~std::size_t{0};

 private:
  struct Slot {
    std::uint64_t hash;
    std::size_t index;
    bool taken;
  };
  std::size_t Probe(const Case& which, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = (hash ^ (hash >> 32)) & mask;
    while (slots_[at].index != kEmpty && !(slots_[at].hash == hash && cases_[slots_[at].index] == which)) {
      at = (at + 1) & mask;
    }
    return at;
  }

  const std::vector<Case>& cases_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> slotOf_;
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
  SameOutcomes same(*a, *b);
  if (SameCasesOnce(a->cases, b->cases)) {
    for (std::size_t i = 0; i < a->cases.size(); ++i) {
      const std::size_t mine = a->outcomeOf[i];
      const std::size_t theirs = b->outcomeOf[i];
      if (!same(mine, theirs)) {
        difference.differences.push_back({a->cases[i], a->outcomes[mine], b->outcomes[theirs]});
      }
    }
    difference.cases = a->cases.size();
    return difference;
  }
  CasesOf others(b->cases);
  for (std::size_t i = 0; i < a->cases.size(); ++i) {
    const std::size_t mine = a->outcomeOf[i];
    const std::size_t found = others.Take(a->cases[i]);
    if (found == CasesOf::kEmpty) {
      difference.differences.push_back({a->cases[i], a->outcomes[mine], std::nullopt});
      continue;
    }
    ++difference.cases;
    const std::size_t theirs = b->outcomeOf[found];
    if (!same(mine, theirs)) {
      difference.differences.push_back({a->cases[i], a->outcomes[mine], b->outcomes[theirs]});
    }
  }
  // Cases B ran and A did not, in B's order.
  for (std::size_t j = 0; j < b->cases.size(); ++j) {
    if (others.Untaken(j)) {
      difference.differences.push_back({b->cases[j], std::nullopt, b->outcomes[b->outcomeOf[others.FirstOf(j)]]});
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
