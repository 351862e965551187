// What the module exports against the tests' own list of its actions, both
// ways, and the simulator's list against the tests' list. A new export fails
// here until every list of the actions knows it, and the message says where
// those lists are.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Support/Module.h"
#include "setuphostsim/Actions.h"

namespace {

// Every place a new action goes is listed once, in CONTRIBUTING.md.
constexpr const char* kPlacesToTouch = "\nThe places a new action goes: CONTRIBUTING.md, \"Adding an action\".";

// Both lists become sets and are checked in each direction, so one run reports all the
// differences, not just the first.
TEST(Exports, AreExactlyTheActionsTheTestsList) {
  std::vector<std::string> names;
  std::string error;
  // Without the export names the comparisons below would report every listed action as missing, so
  // the test stops here.
  ASSERT_TRUE(module::ExportNames(&names, &error)) << error;
  const std::set<std::string> exported(names.begin(), names.end());
  // A set drops duplicates silently; comparing its size with that of the source list brings them
  // to light.
  EXPECT_EQ(exported.size(), names.size()) << "an export is named twice";
  std::set<std::string> listed;
  for (const module::ListedAction& action : module::ListedActions()) listed.insert(action.name);
  EXPECT_EQ(listed.size(), module::ListedActions().size()) << "the tests list an action twice";

  for (const std::string& name : exported) {
    if (listed.count(name) == 0)
      ADD_FAILURE() << name << " is exported, but the tests do not list it." << kPlacesToTouch;
  }
  for (const std::string& name : listed) {
    if (exported.count(name) == 0) {
      ADD_FAILURE() << name << " is listed by the tests, but the module does not export it." << kPlacesToTouch;
    }
  }
}

// Each listed action is looked up in the simulator's map, compared by shape and struck out, so
// what is left at the end is unknown to the tests.
TEST(Exports, SimulatorListsTheTestsActionsInTheirShapes) {
  std::map<std::string, bool> simulated;  // takes a verdict, by name
  for (const sim::ActionRow& action : sim::Actions()) {
    simulated[action.name] = action.shape == sim::ActionShape::kHostAndVerdict;
  }
  for (const module::ListedAction& listed : module::ListedActions()) {
    const auto found = simulated.find(listed.name);
    if (found == simulated.end()) {
      ADD_FAILURE() << listed.name << " is missing from the simulator's list." << kPlacesToTouch;
      // There is no entry to compare or erase, and using the end iterator below would be
      // undefined.
      continue;
    }
    EXPECT_EQ(found->second, listed.takesVerdict)
        << listed.name << (listed.takesVerdict ? " takes a verdict" : " takes the host object alone")
        << ", but not in the simulator's list";
    // Erasing also means that a name listed twice by the tests is reported as missing the second
    // time.
    simulated.erase(found);
  }
  for (const auto& [name, verdict] : simulated) {
    ADD_FAILURE() << name << " is in the simulator's list, but the tests do not list it." << kPlacesToTouch;
  }
}

}  // namespace
