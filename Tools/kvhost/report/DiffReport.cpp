#include "DiffReport.h"

#include <algorithm>
#include <map>

#include "Catalog.h"
#include "DecisionTable.h"
#include "EventJson.h"
#include "TableFormats.h"
#include "Text.h"

namespace kvhost {

namespace {

std::string CaseText(const std::vector<Input>& inputs, const Case& which) {
  std::string text;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const Input& input = inputs[i];
    const std::string value = ClassLabel(input, which[i]);
    const bool property = input.kind == InputKind::kProperty || input.kind == InputKind::kValue;
    text += (text.empty() ? "" : ", ") + Plain(input.name) + (property ? " = " : " ") + value;
  }
  return text;
}

constexpr const char* kNotRun = "(not run)";

std::vector<std::string> SideLines(const std::optional<Outcome>& outcome) {
  return outcome ? OutcomeLines(*outcome) : std::vector<std::string>{kNotRun};
}

std::string SideResult(const std::optional<Outcome>& outcome) {
  return outcome ? ResultName(outcome->result) : kNotRun;
}

// The two sides' lines beside each other, the lines they share on one row
// and each line that only one side has on a row of its own (the longest
// common sequence of lines, as a text diff aligns them).
std::vector<std::pair<std::string, std::string>> Aligned(const std::vector<std::string>& left,
                                                         const std::vector<std::string>& right) {
  const std::size_t n = left.size();
  const std::size_t m = right.size();
  std::vector<std::vector<std::size_t>> common(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      common[i][j] = left[i] == right[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<std::pair<std::string, std::string>> rows;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && left[i] == right[j]) {
      rows.emplace_back(left[i++], right[j++]);
    } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
      rows.emplace_back(left[i++], "");
    } else {
      rows.emplace_back("", right[j++]);
    }
  }
  return rows;
}

// Two outcomes' lines beside each other under the sides' names, each line
// that differs marked with a star.
std::string SideBySide(const std::string& indent, const std::vector<std::string>& left,
                       const std::vector<std::string>& right, const Comparison& comparison) {
  std::size_t width = Width("A: " + comparison.a);
  for (const std::string& line : left) width = std::max(width, Width(line));
  std::string text;
  auto row = [&](const char* mark, const std::string& l, const std::string& r) {
    text += indent + mark + l + std::string(width - Width(l), ' ') + (r.empty() ? " |" : " | " + r) + "\n";
  };
  row("   ", "A: " + comparison.a, "B: " + comparison.b);
  for (const auto& [l, r] : Aligned(left, right)) row(l == r ? "   " : " * ", l, r);
  return text;
}

// Where B's part of a joined outcome begins.
constexpr const char* kSideB =
    "\x1f"
    "B";

// The differing cases joined as explore joins cases, each row the cases that
// differ in the same way: a summary before the cases one by one.
std::string DifferenceRows(const ActionDifference& action, const Comparison& comparison) {
  Exploration joint;
  joint.action = action.action;
  joint.inputs = action.inputs;
  std::map<std::u16string, std::size_t> seen;
  for (const CaseDifference& difference : action.differences) {
    // A's result, A's events, the mark, B's events and B's result, as one outcome's events.
    Outcome outcome;
    outcome.events.push_back(Event::Note(SideResult(difference.a)));
    if (difference.a)
      outcome.events.insert(outcome.events.end(), difference.a->events.begin(), difference.a->events.end());
    outcome.events.push_back(Event::Note(kSideB));
    if (difference.b)
      outcome.events.insert(outcome.events.end(), difference.b->events.begin(), difference.b->events.end());
    outcome.events.push_back(Event::Note(SideResult(difference.b)));
    const auto [at, added] = seen.emplace(OutcomeKey(outcome), joint.outcomes.size());
    if (added) joint.outcomes.push_back(std::move(outcome));
    joint.cases.push_back(difference.inputs);
    joint.outcomeOf.push_back(at->second);
  }
  const DecisionTable table = MakeTable(joint);
  std::string text;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const DecisionRow& row = table.rows[r];
    std::string cells;
    for (std::size_t i = 0; i < joint.inputs.size(); ++i) {
      const std::string cell = CellText(joint.inputs[i], row.cells[i]);
      if (cell == "any") continue;
      const bool property = joint.inputs[i].kind == InputKind::kProperty || joint.inputs[i].kind == InputKind::kValue;
      cells += (cells.empty() ? "" : ", ") + Plain(joint.inputs[i].name) + (property ? ": " : " ") + cell;
    }
    text += "   " + std::to_string(r + 1) + ". " + std::to_string(row.cases) + (row.cases == 1 ? " case" : " cases") +
            (cells.empty() ? "" : ", " + cells) + "\n";
    // Split the joined outcome back into A's and B's lines.
    const std::vector<Event>& events = table.outcomes[row.outcome].events;
    const auto mark = std::find(events.begin(), events.end(), Event::Note(kSideB));
    std::vector<std::string> a = EventLines({events.begin() + 1, mark});
    std::vector<std::string> b = EventLines({mark + 1, events.end() - 1});
    a.push_back("result " + events.front().detail);
    b.push_back("result " + events.back().detail);
    text += SideBySide("   ", a, b, comparison);
  }
  return text + (table.rows.empty() ? "" : "   each case:\n");
}

}  // namespace

std::string ComparisonText(const Comparison& comparison) {
  std::string text;
  std::size_t cases = 0;
  std::size_t differences = 0;
  for (const ActionDifference& action : comparison.actions) {
    cases += action.cases;
    differences += action.differences.size();
    if (!action.differs()) continue;
    text += "== " + action.action + ": ";
    if (!action.problem.empty()) text += action.problem + (action.differences.empty() ? "" : "; ");
    if (!action.differences.empty()) {
      text += std::to_string(action.differences.size()) + " of " + std::to_string(action.cases) + " cases differ";
    }
    text += "\n" + DifferenceRows(action, comparison);
    for (const CaseDifference& difference : action.differences) {
      text += "-- " + CaseText(action.inputs, difference.inputs) + "\n" +
              SideBySide("", SideLines(difference.a), SideLines(difference.b), comparison);
    }
    text += "\n";
  }
  const std::size_t differing = comparison.differing();
  if (differing == 0) {
    return text + "A and B agree on all " + std::to_string(comparison.actions.size()) + " actions, " +
           std::to_string(cases) + " cases\n";
  }
  return text + std::to_string(differing) + " of " + std::to_string(comparison.actions.size()) + " actions differ, " +
         std::to_string(differences) + " cases in all\n";
}

Json ComparisonJson(const Comparison& comparison) {
  Json actions = Json::array();
  for (const ActionDifference& action : comparison.actions) {
    Json differences = Json::array();
    for (const CaseDifference& difference : action.differences) {
      Json inputs = Json::object();
      for (std::size_t i = 0; i < action.inputs.size(); ++i) {
        inputs[action.inputs[i].name] = ClassJson(action.inputs[i], difference.inputs[i]);
      }
      differences.push_back({{"inputs", std::move(inputs)},
                             {"a", difference.a ? OutcomeJson(*difference.a) : Json(nullptr)},
                             {"b", difference.b ? OutcomeJson(*difference.b) : Json(nullptr)}});
    }
    Json entry = {{"action", action.action}, {"cases", action.cases}, {"differs", action.differs()}};
    entry["problem"] = action.problem.empty() ? Json(nullptr) : Json(action.problem);
    entry["differences"] = std::move(differences);
    actions.push_back(std::move(entry));
  }
  return {{"format", kJsonFormat},
          {"a", comparison.a},
          {"b", comparison.b},
          {"differing", comparison.differing()},
          {"actions", std::move(actions)}};
}

}  // namespace kvhost
