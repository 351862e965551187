// diff over explorations made by hand: every action and every case of
// either side is compared or said to be one side's alone, each named by its
// side; what the text, the JSON and the exit status rest on agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../TemporaryFiles.h"
#include "Diff.h"
#include "DiffReport.h"
#include "DiffSide.h"
#include "Explore.h"
#include "ExploreJson.h"
#include "Text.h"
#include "setuphostsim/Module.h"

namespace kvhost {

namespace {

constexpr std::size_t kAbsent = 0;
constexpr std::size_t kEmpty = 1;
constexpr std::size_t kTrue = 2;

Input Box(const char* name) { return {InputKind::kProperty, name, PropertyClasses(InputKind::kProperty)}; }

// An exploration of `action` over the box alone: each case logs its text.
Exploration Explored(const std::string& action, const std::vector<std::pair<std::size_t, std::string>>& cases,
                     std::vector<Input> inputs = {Box("BOX")}) {
  Exploration exploration;
  exploration.action = action;
  exploration.inputs = std::move(inputs);
  for (const auto& [which, text] : cases) {
    Case one(exploration.inputs.size(), 0);
    one[0] = static_cast<std::uint8_t>(which);
    exploration.cases.push_back(one);
    exploration.outcomeOf.push_back(exploration.outcomes.size());
    exploration.outcomes.push_back({S_OK, {Event::Log(Utf16(text))}});
  }
  return exploration;
}

std::string Logged(const std::optional<Outcome>& outcome) {
  return outcome ? Utf8(outcome->events.at(0).value.value_or(u"")) : "(not run)";
}

TEST(Diff, ComparesEveryActionAndCaseOfBothSides) {
  Exploration unvaried = Explored("Unvaried", {{kAbsent, "x"}});
  unvaried.unvaried = {"XP"};
  const std::vector<Exploration> a = {
      Explored("Same", {{kAbsent, "x"}, {kTrue, "y"}}),
      Explored("Cases", {{kAbsent, "a only"}, {kEmpty, "both"}, {kTrue, "A's"}}),
      Explored("OnlyA", {{kAbsent, "x"}}),
      Explored("Inputs", {{kAbsent, "x"}}),
      unvaried,
  };
  const std::vector<Exploration> b = {
      Explored("Same", {{kAbsent, "x"}, {kTrue, "y"}}),
      Explored("OnlyB", {{kAbsent, "x"}}),
      Explored("Cases", {{kTrue, "B's"}, {kEmpty, "both"}, {4, "b only"}}),
      Explored("Inputs", {{kAbsent, "x"}}, {Box("BOX"), Box("OTHER")}),
      Explored("Unvaried", {{kAbsent, "x"}}),
  };
  const Comparison comparison = Compare(a, b);
  const struct {
    const char* action;
    const char* problem;
    std::size_t cases;                                             // compared case by case
    std::vector<std::pair<std::string, std::string>> differences;  // what A and B logged
  } expected[] = {
      {"Same", "", 2, {}},
      {"Cases", "", 2, {{"a only", "(not run)"}, {"A's", "B's"}, {"(not run)", "b only"}}},
      {"OnlyA", "explored in A only", 0, {}},
      {"Inputs", "explored over other inputs: A varies BOX; B varies BOX, OTHER", 0, {}},
      {"Unvaried", "A reads what the space does not vary: XP", 1, {}},
      {"OnlyB", "explored in B only", 0, {}},
  };
  ASSERT_EQ(comparison.actions.size(), sizeof expected / sizeof expected[0]);
  for (std::size_t i = 0; i < comparison.actions.size(); ++i) {
    const ActionDifference& action = comparison.actions[i];
    EXPECT_EQ(action.action, expected[i].action);
    EXPECT_EQ(action.problem, expected[i].problem) << action.action;
    EXPECT_EQ(action.cases, expected[i].cases) << action.action;
    std::vector<std::pair<std::string, std::string>> sides;
    for (const CaseDifference& difference : action.differences) {
      sides.emplace_back(Logged(difference.a), Logged(difference.b));
    }
    // A's cases in A's order, then those B alone ran, in B's.
    EXPECT_EQ(sides, expected[i].differences) << action.action;
    EXPECT_EQ(action.differs(), std::string(action.action) != "Same") << action.action;
  }
  EXPECT_EQ(comparison.differing(), 5u);
}

// explore's JSON may list an outcome twice, or a case twice: equal outcomes
// agree whichever of their places a case names, and a case one side gives
// twice is matched once, its second time standing alone.
TEST(Diff, OutcomesAgreeByWhatTheyAreAndACaseIsMatchedOnce) {
  const auto logged = [](const char* text) { return Outcome{S_OK, {Event::Log(Utf16(text))}}; };
  const struct {
    const char* name;
    std::vector<std::pair<std::size_t, std::size_t>> a;  // per case: its class of BOX, its outcome
    std::vector<Outcome> aOutcomes;
    std::vector<std::pair<std::size_t, std::size_t>> b;
    std::vector<Outcome> bOutcomes;
    std::size_t compared;
    std::vector<std::pair<std::string, std::string>> differences;
  } rows[] = {
      {"B lists one outcome twice",
       {{kAbsent, 0}, {kTrue, 1}},
       {logged("x"), logged("y")},
       {{kAbsent, 1}, {kTrue, 2}},
       {logged("y"), logged("x"), logged("y")},
       2,
       {}},
      {"A gives a case twice",
       {{kAbsent, 0}, {kAbsent, 0}},
       {logged("x")},
       {{kAbsent, 0}},
       {logged("x")},
       1,
       {{"x", "(not run)"}}},
      {"B gives a case A lacks twice",
       {{kAbsent, 0}},
       {logged("x")},
       {{kTrue, 0}, {kAbsent, 1}, {kTrue, 0}},
       {logged("y"), logged("x")},
       1,
       {{"(not run)", "y"}, {"(not run)", "y"}}},
  };
  for (const auto& row : rows) {
    const auto side = [](const std::vector<std::pair<std::size_t, std::size_t>>& cases, std::vector<Outcome> outcomes) {
      Exploration exploration;
      exploration.action = "Twice";
      exploration.inputs = {Box("BOX")};
      exploration.outcomes = std::move(outcomes);
      for (const auto& [which, outcome] : cases) {
        exploration.cases.push_back({static_cast<std::uint8_t>(which)});
        exploration.outcomeOf.push_back(outcome);
      }
      return exploration;
    };
    const Comparison comparison = Compare({side(row.a, row.aOutcomes)}, {side(row.b, row.bOutcomes)});
    ASSERT_EQ(comparison.actions.size(), 1u) << row.name;
    const ActionDifference& action = comparison.actions[0];
    EXPECT_EQ(action.cases, row.compared) << row.name;
    std::vector<std::pair<std::string, std::string>> sides;
    for (const CaseDifference& difference : action.differences) {
      sides.emplace_back(Logged(difference.a), Logged(difference.b));
    }
    EXPECT_EQ(sides, row.differences) << row.name;
  }
}

// An action named twice against explore's JSON is the JSON's whole exploration of it both times.
TEST(Diff, AnActionNamedTwiceIsTheJsonsWholeExplorationEachTime) {
  const Exploration explored = Explored("ShowMessageBox", {{kAbsent, "x"}, {kTrue, "y"}});
  const ScenarioFile file(ExplorationsText({explored}, ExploreOptions{}));
  DiffSide a(file.path());
  DiffSide b(file.path());
  const sim::ActionRow* action = sim::FindAction("ShowMessageBox");
  const auto [left, right] = ExploreBoth(a, b, {action, action}, ExploreOptions{});
  for (const std::vector<Exploration>* side : {&left, &right}) {
    ASSERT_EQ(side->size(), 2u);
    for (const Exploration& given : *side) {
      EXPECT_EQ(given.action, "ShowMessageBox");
      EXPECT_EQ(given.cases, explored.cases);
      EXPECT_EQ(given.outcomes, explored.outcomes);
      EXPECT_EQ(given.outcomeOf, explored.outcomeOf);
    }
  }
  EXPECT_EQ(Compare(left, right).differing(), 0u);
}

// The text names each side by its own file, marks what only B does "+" and
// what only A does "-", and its last line counts what differs, never "agree"
// while anything does: the exit status rests on the same count.
TEST(Diff, TextSaysWhichSideDidWhat) {
  Comparison comparison = Compare({Explored("Cases", {{kAbsent, "A's"}, {kEmpty, "a only"}})},
                                  {Explored("Cases", {{kAbsent, "B's"}, {kTrue, "b only"}})});
  comparison.a = "released.json";
  comparison.b = "new.dll";
  const std::string text = ComparisonText(comparison, DiffLayout{0, true, false, {}});
  EXPECT_EQ(text.substr(0, text.find("== ")), "- A: released.json\n+ B: new.dll\n\n");
  for (const char* line : {"-- BOX = absent\n   - log \"A's\"\n   + log \"B's\"\n",
                           "-- BOX = \"\"\n   - log \"a only\"\n   - result S_OK\n   + (not run)\n",
                           "-- BOX = \"true\"\n   - (not run)\n   + log \"b only\"\n   + result S_OK\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "1 of 1 actions differ, 3 cases in all\n");

  // An action one side lacks differs as a whole, without a case of its own.
  Comparison lacking = Compare({}, {Explored("OnlyB", {{kAbsent, "x"}})});
  lacking.a = "a.json";
  lacking.b = "b.json";
  ASSERT_EQ(lacking.differing(), 1u);
  const std::string lacks = ComparisonText(lacking, DiffLayout{0, false, false, {}});
  EXPECT_EQ(lacks.find("agree"), std::string::npos) << lacks;
  EXPECT_NE(lacks.find("== OnlyB: explored in B only\n"), std::string::npos) << lacks;
  EXPECT_EQ(lacks.substr(lacks.rfind('\n', lacks.size() - 2) + 1), "1 of 1 actions differ, 0 cases in all\n");

  Comparison same = Compare({Explored("Same", {{kAbsent, "x"}})}, {Explored("Same", {{kAbsent, "x"}})});
  EXPECT_EQ(ComparisonText(same, DiffLayout{0, false, false, {}}), "A and B agree on all 1 actions, 1 cases\n");
}

TEST(Diff, JsonGivesEachSideItsOwnOutcome) {
  Comparison comparison = Compare({Explored("Cases", {{kAbsent, "A's"}, {kEmpty, "a only"}})},
                                  {Explored("Cases", {{kAbsent, "B's"}, {kTrue, "b only"}})});
  comparison.a = "a.json";
  comparison.b = "b.json";
  const Json json = ComparisonJson(comparison);
  EXPECT_EQ(json["a"], "a.json");
  EXPECT_EQ(json["b"], "b.json");
  EXPECT_EQ(json["differing"], 1);
  const Json& differences = json["actions"][0]["differences"];
  ASSERT_EQ(differences.size(), 3u);
  const auto logged = [](const Json& outcome) {
    return outcome.is_null() ? std::string("(not run)") : outcome["events"][0]["text"].get<std::string>();
  };
  EXPECT_EQ(logged(differences[0]["a"]), "A's");
  EXPECT_EQ(logged(differences[0]["b"]), "B's");
  EXPECT_EQ(logged(differences[1]["a"]), "a only");
  EXPECT_EQ(logged(differences[1]["b"]), "(not run)");
  EXPECT_EQ(logged(differences[2]["a"]), "(not run)");
  EXPECT_EQ(logged(differences[2]["b"]), "b only");
}

// Two modules that read different inputs: each side is explored over what
// either reads, so the other edition's box, which only B looks at, is varied
// on both sides and compared case by case, whichever side reads more.
TEST(Diff, ExploresTwoModulesOverTheInputsEitherReads) {
#if defined(_WIN32)
  const std::string readsLess = sim::Module::NextToProgram("KVSuiteExt-reads-less.dll");
#else
  const std::string readsLess = sim::Module::NextToProgram("KVSuiteExt-reads-less.so");
#endif
  const sim::ActionRow* click = sim::FindAction("Clicked_TavroWS");
  for (const bool lessFirst : {true, false}) {
    DiffSide shipped(sim::Module::NextToProgram());
    DiffSide changed(readsLess);
    const auto [a, b] = lessFirst ? ExploreBoth(changed, shipped, {click}, ExploreOptions{})
                                  : ExploreBoth(shipped, changed, {click}, ExploreOptions{});
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(a[0].inputs == b[0].inputs) << "one space for both";
    std::vector<std::string> names;
    for (const Input& input : a[0].inputs) names.push_back(input.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "TAVROKIOSK"), names.end()) << Join(names, ", ");
    const Comparison comparison = Compare(a, b);
    ASSERT_EQ(comparison.actions.size(), 1u);
    const ActionDifference& action = comparison.actions[0];
    EXPECT_EQ(action.problem, "") << "lessFirst " << lessFirst;
    // Both boxes ticked: the shipped module refuses, the changed one, which never looks, requests.
    EXPECT_FALSE(action.differences.empty());
    for (const CaseDifference& difference : action.differences) {
      ASSERT_TRUE(difference.a && difference.b);
      std::string boxes;
      for (std::size_t i = 0; i < action.inputs.size(); ++i) {
        const std::optional<std::u16string>& value = action.inputs[i].classes[difference.inputs[i]].value;
        if (action.inputs[i].name == "TAVROWS" || action.inputs[i].name == "TAVROKIOSK") {
          boxes += value == std::u16string(u"true") ? "t" : "-";
        }
      }
      EXPECT_EQ(boxes, "tt") << "a case that differs has both boxes ticked";
    }
  }
}

}  // namespace

}  // namespace kvhost
