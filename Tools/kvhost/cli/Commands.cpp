#include "Commands.h"

namespace kvhost {

const std::vector<CommandRow>& Commands() {
  static const std::vector<CommandRow> kCommands = {
      {"list", "what the module exports and what a scenario can name", "SECTION",
       "actions, products, features, languages or windows (default: all of them)", nullptr, nullptr, ListCommand},
      {"run", "one action on properties given as NAME=VALUE: its trace, result and what it changed", "ACTION",
       "the action (kvhost list shows them)", "NAME=VALUE",
       "a property that the store holds before the action (a property not given is not set)", RunCommand},
      {"play", "play scenario files and check what each step expects", "SCENARIO", "scenario files (JSON)", nullptr,
       nullptr, PlayCommand},
      {"explore", "every case of the actions over the inputs they read, as decision tables", "ACTION",
       "the actions (default: all 23)", nullptr, nullptr, ExploreCommand},
      {"diff", "compare two modules case by case and print every case where they differ", "SIDE",
       "A and B, each a module or the output of explore --format json; then the actions (default: all)", nullptr,
       nullptr, DiffCommand},
  };
  return kCommands;
}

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
    names += (i == 0 ? "" : i + 1 == rows.size() ? " or " : ", ") + std::string(rows[i].name);
  }
  return names;
}

}  // namespace kvhost
