/*
 * Turns a finished Coverage into readable text and into JSON, changing nothing in it and keeping
 * no state between calls. The text is built in layers: small helpers word a count or a set of
 * names, these make up one line per action, and a closing line sums up all actions, with the
 * unreached rows listed after it on request. The JSON instead carries each row with its inputs,
 * outcome and reached value. Both walk a part's rows and its reached values by one index, so the
 * two must be equally long.
 */
#include "CoverageReport.h"

#include <cmath>
#include <cstdio>

#include "Catalog.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

std::string Counted(std::size_t reached, std::size_t of, const std::string& unit) {
  return std::to_string(reached) + " of " + std::to_string(of) + " " + unit;
}

// An empty set adds nothing, so the count before it stands alone; {"a", "b"} gives " (a, b)" with
// its own leading space, in the set's sorted order.
std::string Listed(const std::set<std::string>& names) {
  return names.empty() ? "" : " (" + Join(std::vector<std::string>(names.begin(), names.end()), ", ") + ")";
}

std::string LanguagesText(const std::set<std::string>& languages) {
  return "texts in " + Counted(languages.size(), TableLanguages().count, "languages") + Listed(languages);
}

std::string WindowsText(const std::set<std::string>& windows) {
  return "Windows versions " + std::to_string(windows.size()) + " of " + std::to_string(WindowsVersions().count) +
         Listed(windows);
}

// What a decision is, said for each action counted in decisions: "each
// feature's table on its own, and the one of Windows".
std::string DecisionsMeaning(const ActionCoverage& action) {
  // A part whose name is no feature's id is collected here and named in the text; with none, the
  // "and the one of" clause is left out.
  std::vector<std::string> others;
  for (const CoveragePart& part : action.parts) {
    bool feature = false;
    for (const FeatureRow& row : Features()) feature = feature || part.name == row.id;
    if (!feature) others.push_back(part.name);
  }
  return " (each feature's table on its own" + (others.empty() ? "" : ", and the one of " + Join(others, ", ")) + ")";
}

}  // namespace

// Rows are indexed from 0 but shown from 1: index 0 reads "row 1", or "decision NAME 1" where rows
// are counted per part and the number alone would be ambiguous.
std::string RowName(const ActionCoverage& action, const CoveragePart& part, std::size_t row) {
  if (action.unit == CoverageUnit::kRows) return "row " + std::to_string(row + 1);
  return "decision " + part.name + " " + std::to_string(row + 1);
}

std::string ActionCoverageLine(const ActionCoverage& action) {
  std::string line = std::string(action.action->name) + ": " +
                     Counted(action.Reached(), action.Rows(), UnitName(action.unit, action.Rows()));
  if (action.unit == CoverageUnit::kDecisions) line += DecisionsMeaning(action);
  if (action.textsVary) line += ", " + LanguagesText(action.languages);
  if (action.asksWindows) line += ", " + WindowsText(action.windows);
  // AfterOf may give null, which must not be appended to a string, so the word "action" takes its
  // place.
  if (action.outside > 0) {
    line += ", " + std::to_string(action.outside) + (action.outside == 1 ? " call" : " calls") +
            " outside the tables (no host object, an interface refused, or no earlier " +
            (AfterOf(*action.action) != nullptr ? AfterOf(*action.action) : "action") + ")";
  }
  return line;
}

std::string PercentText(const Coverage& coverage) {
  char text[16];
  // Rounded down, not to nearest: 99.96 becomes 999 tenths and prints as 99.9%, so 100.0% never
  // appears while a row is still missing.
  std::snprintf(text, sizeof text, "%.1f%%", std::floor(coverage.Percent() * 10) / 10);
  return text;
}

std::string CoverageLine(const Coverage& coverage) {
  return "all actions: " + Counted(coverage.Reached(), coverage.Rows(), "rows and decisions") + " (" +
         PercentText(coverage) + "); " + LanguagesText(coverage.Languages()) + "; " + WindowsText(coverage.Windows());
}

std::string CoverageText(const Coverage& coverage, bool rowsMissed) {
  std::string text = "-- coverage of the decision tables (kvhost explore's rows; the bounded summaries' decisions)\n";
  for (const ActionCoverage& action : coverage.actions) text += "   " + ActionCoverageLine(action) + "\n";
  text += "   " + CoverageLine(coverage) + "\n";
  if (!rowsMissed) return text;
  // Set at the first missed row, so full coverage prints no "not reached" heading.
  bool heading = false;
  for (const ActionCoverage& action : coverage.actions) {
    for (const CoveragePart& part : action.parts) {
      for (std::size_t r = 0; r < part.table.rows.size(); ++r) {
        if (part.reached[r] != 0) continue;
        if (!heading) text += "-- not reached\n";
        heading = true;
        text += "   " + std::string(action.action->name) + ", " + RowName(action, part, r) + ": " + RowInputs(part, r) +
                "\n";
        // A row holds an index into its table's outcomes, not the outcome itself.
        for (const std::string& line : OutcomeLines(part.table.outcomes[part.table.rows[r].outcome])) {
          text += "       " + line + "\n";
        }
      }
    }
  }
  return text;
}

Json CoverageJson(const Coverage& coverage) {
  Json actions = Json::array();
  for (const ActionCoverage& action : coverage.actions) {
    Json parts = Json::array();
    for (const CoveragePart& part : action.parts) {
      Json rows = Json::array();
      for (std::size_t r = 0; r < part.table.rows.size(); ++r) {
        // Numbered from 1 to match the rows named in the text.
        rows.push_back({{"row", r + 1},
                        {"inputs", RowInputs(part, r)},
                        {"outcome", OutcomeLines(part.table.outcomes[part.table.rows[r].outcome])},
                        {"reached", part.reached[r]}});
      }
      parts.push_back({{"decision", part.name.empty() ? Json(nullptr) : Json(part.name)}, {"rows", rows}});
    }
    // The constant 2 keeps the unit's wording the same whatever the number of rows. Null languages
    // or windows mean the action does not depend on them; an empty list means that it does but
    // none was reached.
    actions.push_back({{"action", action.action->name},
                       {"unit", UnitName(action.unit, 2)},
                       {"reached", action.Reached()},
                       {"rows", action.Rows()},
                       {"outside", action.outside},
                       {"languages", action.textsVary ? Json(action.languages) : Json(nullptr)},
                       {"windows", action.asksWindows ? Json(action.windows) : Json(nullptr)},
                       {"parts", parts}});
  }
  // The percentage is cut to tenths as in the text, so the two reports agree.
  return {{"reached", coverage.Reached()},
          {"rows", coverage.Rows()},
          {"percent", std::floor(coverage.Percent() * 10) / 10},
          {"languages", coverage.Languages()},
          {"languageCount", TableLanguages().count},
          {"windows", coverage.Windows()},
          {"windowsCount", WindowsVersions().count},
          {"actions", actions}};
}

}  // namespace kvhost
