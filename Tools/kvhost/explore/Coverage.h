// What a suite of played steps covers of the module's decisions: each call
// placed in the decision table of its action (the rows explore prints), or,
// for an action whose rows are combinations of independent decisions (a
// summary lists each feature on its own), in the small table of each
// decision. Also the languages the texts were read in and the Windows
// versions played. The reports print it (report/CoverageText.h...).
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Computer.h"
#include "DecisionTable.h"
#include "Explore.h"
#include "Host.h"

namespace kvhost {

class Session;

// What a played call is counted in: the rows of the action's whole table, or
// its decisions (one small table per feature, the other features held where
// they add least).
enum class CoverageUnit { kRows, kDecisions };
// "rows", "decisions"; and the singular.
const char* UnitName(CoverageUnit unit, std::size_t count);

// One decision table: the action's whole one, or one decision's.
struct CoveragePart {
  std::string name;                 // empty for the whole table, else the feature's id or "Windows"
  std::vector<std::size_t> varied;  // the inputs this part varies, into exploration.inputs
  Exploration exploration;          // held inputs have their one class
  DecisionTable table;
  std::vector<std::size_t> reached;  // per row, the calls that reached it
  std::size_t Reached() const;
};

struct ActionCoverage {
  const sim::ActionRow* action = nullptr;
  CoverageUnit unit = CoverageUnit::kRows;
  std::vector<CoveragePart> parts;  // one for rows, one per decision
  bool textsVary = false;           // what the module does depends on the language's texts
  bool asksWindows = false;         // the action asks for the Windows version
  std::size_t calls = 0;            // calls placed in its tables
  std::size_t outside = 0;          // calls that no row holds (a null host, no earlier action...)
  std::set<std::string> languages;  // the texts' languages played, by name
  std::set<std::string> windows;    // the Windows versions played, by name
  std::size_t Rows() const;
  std::size_t Reached() const;
};

struct Coverage {
  std::vector<ActionCoverage> actions;
  std::size_t Rows() const;
  std::size_t Reached() const;
  // The languages and versions played by the actions that depend on them.
  std::set<std::string> Languages() const;
  std::set<std::string> Windows() const;
  // Reached per hundred rows; 100 when there are none.
  double Percent() const;
};

// One call of an action as a scenario played it: the store the action found,
// the computer, and for an action that answers from an earlier one
// (KVSuiteExt_Evaluate), the store that earlier action found when it last ran.
struct PlayedCall {
  const sim::ActionRow* action = nullptr;
  const Properties* store = nullptr;
  Computer computer;
  bool plainHost = true;                // a host object with both interfaces
  const Properties* earlier = nullptr;  // null: the earlier action has not run
};

// The tables of every action of `actions`, explored in `session` (in
// English (United States), as explore's rows are counted), nothing reached yet.
Coverage MakeCoverage(Session& session, const std::vector<const sim::ActionRow*>& actions);
// Places the call in its action's rows or decisions.
void Reach(Coverage* coverage, const PlayedCall& call);

// The class of the input that a value falls in: its own where it is one of
// the classes, else that of the constant the platform's comparison takes it
// for ("tr\u00ADue" for "true"), else that of a near miss, since a value that
// equals none of the rules' constants takes the paths that a near miss takes. A Windows
// version with the numbers of a class is that class, any other counts as the
// first (a version that is not XP); a language is its texts' language.
std::size_t ClassOf(const Input& input, const Properties& store, const Computer& computer);

// The row of `part` that holds a case, or none.
std::optional<std::size_t> RowOf(const CoveragePart& part, const Case& which);
// A row in the table's own words: the cells that are not "any", by name
// ("TAVROWS \"true\", kiosk any but installed"), or "any inputs".
std::string RowInputs(const CoveragePart& part, std::size_t row);

}  // namespace kvhost
