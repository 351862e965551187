#include "Coverage.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "Catalog.h"
#include "Session.h"
#include "Text.h"
#include "setuphostsim/FeatureNames.h"

namespace kvhost {

namespace {

struct FreeHostText {
  void operator()(BSTR text) const { SysFreeString(text); }
};
using HostText = std::unique_ptr<OLECHAR, FreeHostText>;

// Whether the module takes `value` for `constant`: the platform's
// locale-aware comparison, as the module compares, which passes over
// characters without a weight ("tr\u00ADue" is "true" there).
bool TakenFor(const std::u16string& value, const std::u16string& constant) {
  const HostText left(ToHost(value));
  const HostText right(ToHost(constant));
  return left && right && VarBstrCmp(left.get(), right.get(), LOCALE_USER_DEFAULT, /*flags=*/0) == VARCMP_EQ;
}

// The feature whose property the input is (its checkbox or a state), or empty.
std::string FeatureOfInput(const Input& input) {
  if (input.kind != InputKind::kProperty) return {};
  for (const FeatureRow& feature : Features()) {
    for (const std::string& name :
         {sim::CheckboxOf(feature.id), sim::ActionStateOf(feature.id), sim::InstallStateOf(feature.id)}) {
      if (name == input.name) return feature.id;
    }
  }
  return {};
}

// The decisions of a bounded action: one group of inputs per feature, and one
// of the inputs that belong to no feature (the language aside, held at its
// class). Fewer than two groups: the action is not made of independent decisions.
std::vector<std::pair<std::string, std::vector<std::size_t>>> Groups(const Exploration& exploration) {
  std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
  std::vector<std::size_t> rest;
  for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
    const Input& input = exploration.inputs[i];
    if (input.kind == InputKind::kLanguage) continue;
    const std::string feature = FeatureOfInput(input);
    if (feature.empty()) {
      rest.push_back(i);
      continue;
    }
    auto at = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == feature; });
    if (at == groups.end()) at = groups.insert(groups.end(), {feature, {}});
    at->second.push_back(i);
  }
  if (!rest.empty()) {
    std::vector<std::string> names;
    for (std::size_t i : rest) names.push_back(exploration.inputs[i].name);
    groups.emplace_back(Join(names, ", "), rest);
  }
  return groups;
}

// Where each input is held while another decision is explored: the class that,
// varied alone from the first classes, leaves the fewest events (the first on
// a tie), so that a decision's rows show what that decision does and little
// of the others. The bounded space holds every input alone.
std::vector<std::uint8_t> HeldClasses(const Exploration& exploration) {
  const std::size_t n = exploration.inputs.size();
  std::vector<std::uint8_t> held(n, 0);
  std::vector<std::size_t> fewest(n, std::numeric_limits<std::size_t>::max());
  for (std::size_t c = 0; c < exploration.cases.size(); ++c) {
    const Case& which = exploration.cases[c];
    const std::size_t varied =
        static_cast<std::size_t>(std::count_if(which.begin(), which.end(), [](auto k) { return k != 0; }));
    if (varied > 1) continue;
    const std::size_t events = exploration.outcomes[exploration.outcomeOf[c]].events.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (varied == 1 && which[i] == 0) continue;
      if (events < fewest[i]) {
        fewest[i] = events;
        held[i] = which[i];
      }
    }
  }
  return held;
}

CoveragePart WholePart(Exploration exploration) {
  CoveragePart part;
  for (std::size_t i = 0; i < exploration.inputs.size(); ++i) part.varied.push_back(i);
  part.table = MakeTable(exploration);
  part.exploration = std::move(exploration);
  part.reached.assign(part.table.rows.size(), 0);
  return part;
}

// Whether the outcome of any row's first case changes with the language of the texts.
bool TextsVary(Session& session, const sim::ActionRow& action, const CoveragePart& part) {
  std::vector<Input> inputs = part.exploration.inputs;
  std::size_t language = inputs.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].kind == InputKind::kLanguage) language = i;
  }
  if (language == inputs.size()) return false;
  inputs[language].classes.clear();
  for (std::size_t l = 0; l < TableLanguages().count; ++l)
    inputs[language].classes.push_back({std::nullopt, ProductState::kAbsent, l});
  for (const DecisionRow& row : part.table.rows) {
    // The row's first case in every language of the table: one outcome, or more.
    ExploreOptions options;
    options.maxCases = TableLanguages().count;
    std::vector<Input> space = inputs;
    for (std::size_t i = 0; i < space.size(); ++i) {
      if (i == language) continue;
      space[i].classes = {space[i].classes[part.exploration.cases[row.first][i]]};
    }
    const Exploration languages = Explore(session, action, options, &space);
    if (languages.outcomes.size() > 1) return true;
  }
  return false;
}

}  // namespace

const char* UnitName(CoverageUnit unit, std::size_t count) {
  if (unit == CoverageUnit::kRows) return count == 1 ? "row" : "rows";
  return count == 1 ? "decision" : "decisions";
}

std::size_t CoveragePart::Reached() const {
  return static_cast<std::size_t>(std::count_if(reached.begin(), reached.end(), [](std::size_t n) { return n > 0; }));
}

std::size_t ActionCoverage::Rows() const {
  std::size_t rows = 0;
  for (const CoveragePart& part : parts) rows += part.table.rows.size();
  return rows;
}

std::size_t ActionCoverage::Reached() const {
  std::size_t reached = 0;
  for (const CoveragePart& part : parts) reached += part.Reached();
  return reached;
}

std::size_t Coverage::Rows() const {
  std::size_t rows = 0;
  for (const ActionCoverage& action : actions) rows += action.Rows();
  return rows;
}

std::size_t Coverage::Reached() const {
  std::size_t reached = 0;
  for (const ActionCoverage& action : actions) reached += action.Reached();
  return reached;
}

std::set<std::string> Coverage::Languages() const {
  std::set<std::string> languages;
  for (const ActionCoverage& action : actions) {
    if (action.textsVary) languages.insert(action.languages.begin(), action.languages.end());
  }
  return languages;
}

std::set<std::string> Coverage::Windows() const {
  std::set<std::string> windows;
  for (const ActionCoverage& action : actions) {
    if (action.asksWindows) windows.insert(action.windows.begin(), action.windows.end());
  }
  return windows;
}

double Coverage::Percent() const {
  const std::size_t rows = Rows();
  return rows == 0 ? 100.0 : 100.0 * static_cast<double>(Reached()) / static_cast<double>(rows);
}

std::size_t ClassOf(const Input& input, const Properties& store, const Computer& computer) {
  switch (input.kind) {
    case InputKind::kProperty:
    case InputKind::kValue: {
      std::optional<std::u16string> value;
      if (const auto found = store.find(Utf16(input.name)); found != store.end()) value = found->second;
      std::optional<std::size_t> taken;
      std::optional<std::size_t> nearMiss;
      for (std::size_t c = 0; c < input.classes.size(); ++c) {
        const std::optional<std::u16string>& candidate = input.classes[c].value;
        if (candidate == value) return c;
        if (!candidate || !value) continue;
        // Only a constant is taken for another value: the empty value is the empty one alone.
        if (!taken && !candidate->empty() && !IsNearMiss(input.kind, *candidate) && TakenFor(*value, *candidate)) {
          taken = c;
        }
        if (!nearMiss && IsNearMiss(input.kind, *candidate)) nearMiss = c;
      }
      return taken ? *taken : nearMiss.value_or(0);
    }
    case InputKind::kProduct:
      for (std::size_t c = 0; c < input.classes.size(); ++c) {
        if (input.classes[c].product == computer.products[FindProduct(input.name).value()]) return c;
      }
      return 0;
    case InputKind::kWindows:
      for (std::size_t c = 0; c < input.classes.size(); ++c) {
        const VersionRow& version = ExploreWindows()[input.classes[c].index];
        if (version.major == computer.windows.major && version.minor == computer.windows.minor) return c;
      }
      return 0;
    case InputKind::kLanguage: {
      const WORD texts = TextsLanguage(computer.language).id;
      for (std::size_t c = 0; c < input.classes.size(); ++c) {
        if (TableLanguages().begin()[input.classes[c].index].id == texts) return c;
      }
      return 0;
    }
  }
  return 0;
}

std::optional<std::size_t> RowOf(const CoveragePart& part, const Case& which) {
  for (std::size_t r = 0; r < part.table.rows.size(); ++r) {
    const DecisionRow& row = part.table.rows[r];
    bool holds = true;
    for (std::size_t i = 0; i < which.size() && holds; ++i) holds = (row.cells[i] >> which[i] & 1u) != 0;
    if (holds) return r;
  }
  return std::nullopt;
}

std::string RowInputs(const CoveragePart& part, std::size_t row) {
  std::vector<std::string> cells;
  for (std::size_t i : part.varied) {
    const Input& input = part.exploration.inputs[i];
    const std::uint32_t cell = part.table.rows[row].cells[i];
    if (cell == Full(input)) continue;
    cells.push_back(input.name + " " + CellText(input, cell));
  }
  return cells.empty() ? "any inputs" : Join(cells, ", ");
}

Coverage MakeCoverage(Session& session, const std::vector<const sim::ActionRow*>& actions) {
  Coverage coverage;
  const ExploreOptions options;  // one language, the default bound: the rows explore prints
  for (const sim::ActionRow* action : actions) {
    ActionCoverage covered;
    covered.action = action;
    Exploration whole = Explore(session, *action, options);
    for (const Input& input : whole.inputs)
      covered.asksWindows = covered.asksWindows || input.kind == InputKind::kWindows;
    const auto groups = whole.bounded() ? Groups(whole) : decltype(Groups(whole)){};
    if (groups.size() < 2) {
      covered.parts.push_back(WholePart(std::move(whole)));
    } else {
      // A bounded table's rows are combinations of the groups' decisions: each
      // group is explored whole with the others held, a small table of its own.
      covered.unit = CoverageUnit::kDecisions;
      const std::vector<std::uint8_t> held = HeldClasses(whole);
      for (const auto& [name, varied] : groups) {
        std::vector<Input> space = whole.inputs;
        for (std::size_t i = 0; i < space.size(); ++i) {
          if (std::find(varied.begin(), varied.end(), i) == varied.end())
            space[i].classes = {space[i].classes[held[i]]};
        }
        CoveragePart part = WholePart(Explore(session, *action, options, &space));
        part.name = name;
        part.varied = varied;
        covered.parts.push_back(std::move(part));
      }
    }
    for (const CoveragePart& part : covered.parts)
      covered.textsVary = covered.textsVary || TextsVary(session, *action, part);
    coverage.actions.push_back(std::move(covered));
  }
  return coverage;
}

void Reach(Coverage* coverage, const PlayedCall& call) {
  const auto found = std::find_if(coverage->actions.begin(), coverage->actions.end(),
                                  [&](const ActionCoverage& action) { return action.action == call.action; });
  if (found == coverage->actions.end()) return;
  ActionCoverage& action = *found;
  const bool answersEarlier = AfterOf(*call.action) != nullptr;
  if (!call.plainHost || (answersEarlier && call.earlier == nullptr)) {
    ++action.outside;
    return;
  }
  action.languages.insert(TextsLanguage(call.computer.language).name);
  action.windows.insert(call.computer.windows.name);
  bool placed = true;
  for (CoveragePart& part : action.parts) {
    const std::vector<Input>& inputs = part.exploration.inputs;
    Case which(inputs.size(), 0);
    for (std::size_t i : part.varied) {
      // The values that an answering action tests are those the earlier one read.
      const Properties& store = answersEarlier && inputs[i].kind == InputKind::kValue ? *call.earlier : *call.store;
      which[i] = static_cast<std::uint8_t>(ClassOf(inputs[i], store, call.computer));
    }
    const std::optional<std::size_t> row = RowOf(part, which);
    if (row) {
      ++part.reached[*row];
    } else {
      placed = false;
    }
  }
  ++(placed ? action.calls : action.outside);
}

}  // namespace kvhost
