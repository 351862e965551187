/*
 * Holds the table of subcommands and the lookups and help texts built from it. Commands() builds
 * the table on its first call and gives every caller the same constant rows. CommandNamed,
 * CommandNames and ExitStatusHelp walk those rows each time, so a row added to the table shows up
 * in all three without further change.
 */
#include "Commands.h"

#include <string>

#include "setuphostsim/Actions.h"

namespace kvhost {

const std::vector<CommandRow>& Commands() {
  // The count of the simulator's list, which KVSuiteExt.def gives.
  static const std::string kAllActions = "the actions (default: all " + std::to_string(sim::Actions().count) + ")";
  // The explore row keeps kAllActions.c_str(), a bare pointer. The string is therefore static as
  // well and is built before the table, so that the pointer holds as long as the rows do.
  static const std::vector<CommandRow> kCommands = {
      {"list", "what the module exports and what a scenario can name", "SECTION",
       "actions, products, features, properties, languages or windows (default: all of them)", nullptr, nullptr,
       "the module has every action", "the module lacks an action", ListCommand},
      {"run", "one action on properties given as NAME=VALUE: its trace, result and what it changed", "ACTION",
       "the action (kvhost list shows them)", "NAME=VALUE",
       "a property that the store holds before the action (a property not given is not set)",
       "the action ran, whatever it returned", nullptr, RunCommand},
      {"play", "play scenario files and check what each step expects", "SCENARIO", "scenario files (JSON)", nullptr,
       nullptr, "every scenario passed",
       "an expectation was not met, the coverage is under --fail-under, or --update --check would change a file",
       PlayCommand},
      {"explore", "every case of the actions over the inputs they read, as decision tables", "ACTION",
       kAllActions.c_str(), nullptr, nullptr, "the tables are written", nullptr, ExploreCommand},
      {"diff", "compare two modules case by case and print every case where they differ", "SIDE",
       "A and B, each a module or the output of explore --format json; then the actions (default: all)", nullptr,
       nullptr, "A and B agree on every case", "A and B differ", DiffCommand},
  };
  return kCommands;
}

// Compares whole names, case included. The row belongs to the static table, so the caller may keep
// the pointer but must not free it.
const CommandRow* CommandNamed(const std::string& name) {
  for (const CommandRow& row : Commands()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

std::string CommandNames() {
  std::string names;
  const std::vector<CommandRow>& rows = Commands();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With five rows, index 0 gets no separator, 1 to 3 get ", " and 4 gets " or ". Index 0 is
    // tested first, so a table of one row would give the bare name.
    names += (i == 0 ? "" : i + 1 == rows.size() ? " or " : ", ") + std::string(rows[i].name);
  }
  return names;
}

std::string ExitStatusHelp(const CommandRow* command) {
  std::string done = "done";
  std::string verdict;
  if (command != nullptr) {
    done = command->done;
    if (command->verdict != nullptr) verdict = command->verdict;
  } else {
    for (const CommandRow& row : Commands()) {
      // Rows with a null verdict are passed over. The others are joined as "list: the module lacks
      // an action; play: ...", and the test for an empty verdict keeps a "; " from leading the
      // text.
      if (row.verdict != nullptr) verdict += (verdict.empty() ? "" : "; ") + std::string(row.name) + ": " + row.verdict;
    }
  }
  return "Exit status:\n  0   " + done + "\n" + (verdict.empty() ? "" : "  1   " + verdict + "\n") +
         "  2   bad input, a module that cannot be loaded or output that cannot be written\n"
         "  70  kvhost or the module it runs crashed\n"
         "  71  the module ended the process before the run finished\n"
         "  124 an action did not return within the time limit (--time-limit)";
}

}  // namespace kvhost
