// The exploration engine: how cases are chosen and joined into rows, and the
// module explored for real, beside a copy of it with one rule inverted.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "DecisionTable.h"
#include "Diff.h"
#include "DiffReport.h"
#include "DiffSide.h"
#include "Explore.h"
#include "ExploreJson.h"
#include "ExploreReader.h"
#include "Scenario.h"
#include "Session.h"
#include "Text.h"

namespace kvhost {

namespace {

// These are places in the class list that PropertyClasses gives an ordinary property; a case holds
// one such place for each input. Place 3 is "True" and has no constant. For an input of kind
// kValue the same place can mean another value: there place 2 is "blah".
constexpr std::size_t kAbsent = 0;
constexpr std::size_t kEmpty = 1;
constexpr std::size_t kTrue = 2;
constexpr std::size_t kZero = 4;

// An ordinary property gets ten classes, and the numbers expected below rest on that: two such
// inputs make 100 cases, three make 1000.
Input Property(const char* name, InputKind kind = InputKind::kProperty) { return {kind, name, PropertyClasses(kind)}; }

// A cell of a row is a set of classes, with bit n standing for class n, so Only(kZero) is 1 << 4 =
// 16.
std::uint32_t Only(std::size_t which) { return 1u << which; }
// Ten classes give (1 << 10) - 1 = 1023, all ten bits set. The shift needs an input with fewer
// than 32 classes.
std::uint32_t AllOf(const Input& input) { return (1u << input.classes.size()) - 1; }

Outcome LogOutcome(const std::string& text) { return {S_OK, {Event::Log(Utf16(text))}}; }

// Reads the first event alone. An outcome without events makes at() throw, while an event without
// a value reads as empty text.
std::string LoggedText(const Outcome& outcome) { return Utf8(outcome.events.at(0).value.value_or(u"")); }

// Every case of `inputs`, each with the log line that `decide` gives it.
Exploration Synthetic(std::vector<Input> inputs, const std::function<std::string(const Case&)>& decide) {
  Exploration exploration;
  exploration.action = "Synthetic";
  exploration.inputs = std::move(inputs);
  std::string note;
  // The two inputs used below make 100 cases, far under this bound, so the space is complete and
  // the note can be dropped.
  exploration.cases = Enumerate(exploration.inputs, 1000000, &exploration.fullCount, &note);
  std::map<std::string, std::size_t> seen;
  for (const Case& which : exploration.cases) {
    const std::string text = decide(which);
    // The text is offered with the index a new outcome would get. If the text is already known,
    // the map keeps the earlier index and `at` leads to it, so equal texts share one outcome. When
    // only A decides, the ninety cases without a tick share one index and the ten ticked ones the
    // other.
    const auto [at, added] = seen.emplace(text, exploration.outcomes.size());
    if (added) exploration.outcomes.push_back(LogOutcome(text));
    exploration.outcomeOf.push_back(at->second);
  }
  return exploration;
}

// A row holds a case when each of its cells has the bit of the case's class for that input; one
// cell without it is enough to rule the case out.
bool Holds(const DecisionRow& row, const Case& which) {
  for (std::size_t i = 0; i < which.size(); ++i) {
    if ((row.cells[i] & Only(which[i])) == 0) return false;
  }
  return true;
}

// Every case stands in exactly one row, the row says what the case did, and
// the rows hold no case that was not run.
void ExpectRowsCoverCases(const Exploration& exploration, const DecisionTable& table) {
  // The loop below walks the cases that were run, so it cannot notice a row that claims more than
  // those. Comparing the sum of the rows' own counts with the number of cases catches that.
  std::size_t held = 0;
  for (const DecisionRow& row : table.rows) held += row.cases;
  EXPECT_EQ(held, exploration.cases.size()) << exploration.action;
  for (std::size_t i = 0; i < exploration.cases.size(); ++i) {
    const Case& which = exploration.cases[i];
    std::size_t rows = 0;
    for (const DecisionRow& row : table.rows) {
      if (!Holds(row, which)) continue;
      ++rows;
      // The table keeps outcomes in their generalised form, with an echoed value replaced by its
      // input's name. The case's raw outcome has to go through the same step with the case's own
      // values, or a row joined over several values would match none of them.
      EXPECT_EQ(table.outcomes[row.outcome],
                Generalised(exploration.outcomes[exploration.outcomeOf[i]], exploration.inputs, which))
          << exploration.action << ", case " << i;
    }
    // Zero rows means a lost case, two or more an overlap. A failed ASSERT leaves this helper but
    // not the test that called it, so a sweep over many actions goes on to the next one.
    ASSERT_EQ(rows, 1u) << exploration.action << ", case " << i;
  }
}

// Writes a row as its cells in input order, then the logged text, such as "any | \"0\" ->
// install". Callers compare whole vectors, so the order of the rows counts as well as their
// content.
std::vector<std::string> RowTexts(const Exploration& exploration, const DecisionTable& table) {
  std::vector<std::string> texts;
  for (const DecisionRow& row : table.rows) {
    std::string text;
    for (std::size_t i = 0; i < exploration.inputs.size(); ++i) {
      text += (i == 0 ? "" : " | ") + CellText(exploration.inputs[i], row.cells[i]);
    }
    texts.push_back(text + " -> " + LoggedText(table.outcomes[row.outcome]));
  }
  return texts;
}

// In the third entry "nothing" covers 99 of the 100 cases, which no single row can express without
// taking in the install case. It needs two rows that do not overlap: 10 * 9 = 90 cases where B is
// not "0", and 9 * 1 = 9 where B is "0" but A is not "true". The last row holds the one case left.
TEST(DecisionTable, JoinsTheCasesOfOneOutcomeAndSaysAnyWhereAnInputDoesNotMatter) {
  const struct {
    const char* name;
    std::function<std::string(const Case&)> decide;
    std::vector<std::string> rows;
  } cases[] = {
      {"the same whatever the inputs", [](const Case&) { return std::string("same"); }, {"any | any -> same"}},
      {"only A decides",
       [](const Case& c) { return std::string(c[0] == kTrue ? "ticked" : "not ticked"); },
       {"any but \"true\" | any -> not ticked", "\"true\" | any -> ticked"}},
      {"both decide together",
       [](const Case& c) { return std::string(c[0] == kTrue && c[1] == kZero ? "install" : "nothing"); },
       {"any | any but \"0\" -> nothing", "any but \"true\" | \"0\" -> nothing", "\"true\" | \"0\" -> install"}},
      {"two classes of B alike",
       [](const Case& c) { return std::string(c[1] == kAbsent || c[1] == kEmpty ? "empty" : "set"); },
       {"any | absent, \"\" -> empty", "any | any but absent, \"\" -> set"}},
  };
  for (const auto& row : cases) {
    const Exploration exploration = Synthetic({Property("A"), Property("B")}, row.decide);
    const DecisionTable table = MakeTable(exploration);
    EXPECT_EQ(RowTexts(exploration, table), row.rows) << row.name;
    ExpectRowsCoverCases(exploration, table);
  }
}

// With ten classes, a cell of two is written by naming them, and a cell of eight by naming the two
// it leaves out after "any but". A full cell is "any", with no class named.
TEST(DecisionTable, ACellNamesTheFewerClasses) {
  const Input input = Property("A");
  const struct {
    std::uint32_t cell;
    const char* text;
  } cases[] = {
      {AllOf(input), "any"},
      {Only(kAbsent), "absent"},
      {Only(kEmpty), "\"\""},
      {AllOf(input) & ~Only(kTrue), "any but \"true\""},
      {AllOf(input) & ~Only(kAbsent) & ~Only(kEmpty), "any but absent, \"\""},
      {Only(kAbsent) | Only(kEmpty), "absent, \"\""},
  };
  for (const auto& row : cases) EXPECT_EQ(CellText(input, row.cell), row.text) << row.text;
}

TEST(DecisionTable, AValueEchoedInALogLineStandsForItsInput) {
  // The last two inputs are of kind kValue, so kTrue in their positions selects 'blah' and not
  // "true".
  const std::vector<Input> inputs = {Property("TAVROKIOSK"), Property("TAVROWS"), Property("Param1", InputKind::kValue),
                                     Property("Param2", InputKind::kValue)};
  const struct {
    Case which;  // TAVROKIOSK, TAVROWS, Param1, Param2
    const char* logged;
    const char* shown;
  } cases[] = {
      {{kAbsent, 3, kAbsent, kAbsent}, "TAVROWS = 'True'", "TAVROWS = '{TAVROWS}'"},
      // A property that is not set is logged as the empty string.
      {{kAbsent, kAbsent, kAbsent, kAbsent}, "TAVROWS = ''", "TAVROWS = '{TAVROWS}'"},
      // The same value in another input does not take the line.
      {{kTrue, kTrue, kAbsent, kAbsent}, "TAVROWS = 'true'", "TAVROWS = '{TAVROWS}'"},
      {{kAbsent, kAbsent, kTrue, kEmpty},
       "KVSuiteExt_Validate: Param1: 'blah', Param2: ''",
       "KVSuiteExt_Validate: Param1: '{Param1}', Param2: '{Param2}'"},
      // A line that logs something other than the value stays as it is.
      {{kAbsent, kTrue, kAbsent, kAbsent}, "TAVROWS = 'True'", "TAVROWS = 'True'"},
      {{kAbsent, kTrue, kAbsent, kAbsent}, "Tavro WS is installed", "Tavro WS is installed"},
  };
  // The match is exact in case: TAVROWS at kTrue holds 'true', so a line that says 'True' did not
  // echo it and keeps its text. Where two inputs hold the same value, the name in the line settles
  // which one is put in, although TAVROKIOSK comes first in the list.
  for (const auto& row : cases) {
    EXPECT_EQ(LoggedText(Generalised(LogOutcome(row.logged), inputs, row.which)), row.shown) << row.logged;
  }
}

// A line that is not well-formed UTF-16 is generalised as its UTF-8 reads,
// with U+FFFD for what does not convert; a name with a brace can appear only
// once another input's value is written {NAME}, and is then generalised too.
TEST(DecisionTable, LinesNotWellFormedAndNamesWithBracesAreGeneralisedAsTheyRead) {
  const struct {
    std::vector<Input> inputs;
    Case which;
    std::u16string logged;
    std::u16string shown;
  } cases[] = {
      {{Property("TAVROWS")}, {kTrue}, u"TAVROWS = 'true' \xD800", u"TAVROWS = '{TAVROWS}' \uFFFD"},
      {{Property("TAVROWS")}, {kTrue}, u"\xDC00 is not TAVROWS", u"\uFFFD is not TAVROWS"},
      {{Property("TAVROWS")}, {kTrue}, u"no name \xD800", u"no name \uFFFD"},
      {{Property("K"), Property("{K}'")}, {kTrue, kEmpty}, u"K = 'true' = ''", u"K = '{K}' = '{{K}'}'"},
      {{Property("{K}'"), Property("K")}, {kEmpty, kTrue}, u"K = 'true' = ''", u"K = '{K}' = ''"},
  };
  for (const auto& row : cases) {
    const Outcome outcome{S_OK, {Event::Log(row.logged)}};
    EXPECT_EQ(Generalised(outcome, row.inputs, row.which).events.at(0).value, row.shown) << Utf8(row.logged);
  }
  // In a table, each case of such inputs stands in a row that shows what it did.
  const std::vector<Input> braces = {Property("K"), Property("{K}'")};
  const Exploration exploration = Synthetic(braces, [&](const Case& which) {
    return "K = '" + Utf8(braces[0].classes[which[0]].value.value_or(u"")) + "' = '" +
           Utf8(braces[1].classes[which[1]].value.value_or(u"")) + "'";
  });
  ExpectRowsCoverCases(exploration, MakeTable(exploration));
}

// A case keeps a few classes in itself and more on the heap: either way it
// holds, copies, moves and orders its classes as a vector of bytes does.
TEST(Case, HoldsCopiesMovesAndOrdersItsClassesAsAVectorOfBytes) {
  for (const std::size_t size : {0u, 1u, 23u, 24u, 25u, 60u}) {
    std::vector<std::uint8_t> bytes;
    Case grown;
    for (std::size_t i = 0; i < size; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(i * 7 + 1));
      grown.push_back(bytes.back());
    }
    ASSERT_EQ(grown.size(), size);
    EXPECT_TRUE(std::equal(grown.begin(), grown.end(), bytes.begin(), bytes.end())) << size;
    const Case copied = grown;
    EXPECT_EQ(copied, grown) << size;
    Case moved = Case(grown);
    EXPECT_EQ(moved, grown) << size;
    // Assigned over cases of every size, small and large, by copy and by move.
    for (const std::size_t over : {0u, 3u, 40u}) {
      Case target(over, 9);
      target = grown;
      EXPECT_EQ(target, grown) << size << " over " << over;
      Case into(over, 9);
      Case from = grown;
      into = std::move(from);
      EXPECT_EQ(into, grown) << size << " moved over " << over;
    }
    EXPECT_EQ(Case(size, 3), Case(size, 3));
    if (size == 0) continue;
    Case changed = grown;
    changed[size - 1] = static_cast<std::uint8_t>(changed[size - 1] + 1);
    EXPECT_NE(changed, grown) << size;
    const std::vector<std::uint8_t> larger(changed.begin(), changed.end());
    EXPECT_EQ(grown < changed, bytes < larger) << size;
    EXPECT_EQ(changed < grown, larger < bytes) << size;
    Case shorter(size - 1, 0);
    std::copy(bytes.begin(), bytes.end() - 1, shorter.begin());
    EXPECT_TRUE(shorter < grown) << size;
    EXPECT_FALSE(grown < shorter) << size;
  }
}

// With ten classes each, 999 is one short of the full 1000. The fallback then runs the case of all
// first classes, 3 * 9 = 27 that move one input, and 3 * 9 * 9 = 243 that move two: 271. These do
// not fit a bound of 100, so there the pairs go as well and 28 cases remain.
TEST(Enumerate, RunsEveryCombinationWithinTheBoundAndEveryPairBeyondIt) {
  const std::vector<Input> inputs = {Property("A"), Property("B"), Property("C")};
  const struct {
    std::size_t maxCases;
    std::size_t cases;
    bool pairs;  // every pair of classes of every two inputs is among the cases
    const char* note;
  } rows[] = {
      {1000, 1000, true, ""},
      {999, 1 + 27 + 3 * 81, true,
       "3 inputs make 1000 cases, more than the bound of 999 (--max-cases): explored 271, each input alone and every pair of inputs over all their classes, the others at their first class"},
      {100, 1 + 27, false,
       "3 inputs make 1000 cases, more than the bound of 100 (--max-cases): explored each input alone over all its classes, the others at their first class"},
  };
  for (const auto& row : rows) {
    double full = 0;
    std::string note;
    const std::vector<Case> cases = Enumerate(inputs, row.maxCases, &full, &note);
    EXPECT_EQ(full, 1000.0);
    EXPECT_EQ(cases.size(), row.cases) << row.maxCases;
    EXPECT_EQ(note, row.note);
    // A set drops repeats, so equal sizes prove that the parts of a bounded run do not overlap,
    // for instance that the case of all first classes is not run again for each input.
    const std::set<Case> distinct(cases.begin(), cases.end());
    EXPECT_EQ(distinct.size(), cases.size()) << "a case runs twice with a bound of " << row.maxCases;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      for (std::size_t j = i + 1; j < inputs.size(); ++j) {
        std::set<std::pair<int, int>> seen;
        for (const Case& c : cases) seen.emplace(c[i], c[j]);
        // Two inputs of ten classes have 100 pairs. With single inputs alone, a pair of inputs
        // shows just 1 + 9 + 9 = 19 of them, so the comparison has to be false in the last entry.
        EXPECT_EQ(seen.size() == 100, row.pairs) << "inputs " << i << " and " << j << ", bound " << row.maxCases;
      }
    }
  }
}

std::string ChangedModule() {
#if defined(_WIN32)
  return sim::Module::NextToProgram("KVSuiteExt-changed.dll");
#else
  return sim::Module::NextToProgram("KVSuiteExt-changed.so");
#endif
}

// Keeps the order of the inputs, so a test that compares these names also pins the order in which
// they are listed.
std::vector<std::string> Names(const std::vector<Input>& inputs) {
  std::vector<std::string> names;
  for (const Input& input : inputs) names.push_back(input.name);
  return names;
}

// The test framework builds a new fixture for each test, so each starts with its own session.
// Within one test the explorations share that session and run one after the other on it.
class ModuleExplore : public ::testing::Test {
 protected:
  void SetUp() override { session_.Open(sim::Module::NextToProgram(), /*realComputer=*/false); }
  Exploration Explored(const char* action, const ExploreOptions& options = {}) {
    // FindAction's result is dereferenced unchecked, so callers must pass the name of an action
    // that exists.
    return Explore(session_, *sim::FindAction(action), options);
  }
  Session session_;
};

// None of these runs is bounded, so each count is the product of the inputs' class counts.
// ShowMessageBox lists a language and still makes one case, which means that its language has a
// single class there; the number of classes depends on the action.
TEST_F(ModuleExplore, FindsTheInputsByRunningTheAction) {
  const struct {
    const char* action;
    std::vector<std::string> inputs;
    std::size_t cases;
  } cases[] = {
      {"Clicked_TavroWS", {"TAVROWS", "FEATURE[TavroWS].installState", "TAVROKIOSK", "kiosk", "language"}, 3000},
      // The earlier copy is probed only once the box is ticked and a prerequisite is found: a pair of inputs.
      {"Clicked_TavroAdminTool",
       {"TAVROADMINTOOL", "FEATURE[TavroAdminTool].installState", "workstation", "server", "admin-tools", "language"},
       2700},
      {"InitClientFeatures", {"Windows", "language"}, 3},
      // Its parameters are read by the action it runs after.
      {"KVSuiteExt_Evaluate", {"Param1", "Param2", "language"}, 64},
      {"ShowMessageBox", {"language"}, 1},
  };
  for (const auto& row : cases) {
    const Exploration exploration = Explored(row.action);
    EXPECT_EQ(Names(exploration.inputs), row.inputs) << row.action;
    EXPECT_EQ(exploration.cases.size(), row.cases) << row.action;
    EXPECT_FALSE(exploration.bounded()) << row.action;
  }
}

TEST_F(ModuleExplore, EveryRowOfEveryActionHoldsExactlyItsCases) {
  ExploreOptions options;
  options.maxCases = 1000;  // the larger spaces bounded, so that the check stays quick
  for (const sim::ActionRow& action : sim::Actions()) {
    const Exploration exploration = Explore(session_, action, options);
    // Clicked_TavroWS has 3000 cases and so is cut by this bound. The check therefore also covers
    // tables of incomplete spaces, where a row must not spread over combinations that were not
    // run.
    ExpectRowsCoverCases(exploration, MakeTable(exploration));
  }
}

TEST_F(ModuleExplore, TheSameModuleGivesTheSameBytes) {
  const char* actions[] = {"Clicked_TavroWS", "KVSuiteExt_Evaluate", "InitSummary"};
  std::vector<Exploration> first;
  std::vector<Exploration> second;
  for (const char* action : actions) first.push_back(Explored(action));
  // The second pass starts after the whole first one, so the other actions run between the two
  // explorations of an action. Anything they left behind in the shared session that changed a
  // result would show in the text.
  for (const char* action : actions) second.push_back(Explored(action));
  // The last action, InitSummary, has to be a bounded one, so that the comparison also covers the
  // text of an incomplete exploration.
  EXPECT_TRUE(first.back().bounded());
  EXPECT_EQ(ExplorationsText(first, {}), ExplorationsText(second, {}));
}

TEST_F(ModuleExplore, ItsJsonReadBackAgreesWithTheModule) {
  std::vector<Exploration> explored = {Explored("Clicked_TavroKiosk"), Explored("ValidateClientFeatures")};
  const std::vector<Exploration> read = ReadExplorations(ExplorationsText(explored, {}), "x.json");
  const Comparison comparison = Compare(explored, read);
  EXPECT_EQ(comparison.differing(), 0u);
  ASSERT_EQ(comparison.actions.size(), 2u);
  EXPECT_EQ(comparison.actions[0].cases, explored[0].cases.size());
  EXPECT_TRUE(read[1].bounded());
}

TEST_F(ModuleExplore, AModuleThatReadsWhatTheSpaceLacksDiffers) {
  Exploration whole = Explored("Clicked_TavroWS");
  std::vector<Input> narrower = whole.inputs;
  // Position 2 relies on the input order that FindsTheInputsByRunningTheAction pins for this
  // action.
  narrower.erase(narrower.begin() + 2);  // TAVROKIOSK
  // The given list takes the place of the inputs found by running the action. The module still
  // reads TAVROKIOSK, which now has no classes to vary, so the exploration records it as unvaried.
  const Exploration narrow = Explore(session_, *sim::FindAction("Clicked_TavroWS"), {}, &narrower);
  EXPECT_EQ(narrow.unvaried, std::vector<std::string>{"TAVROKIOSK"});
  // The same exploration stands on both sides, so no outcome can differ. The problem must be
  // reported all the same, or two equally incomplete runs would pass for agreement.
  const Comparison comparison = Compare({narrow}, {narrow});
  ASSERT_EQ(comparison.actions.size(), 1u);
  EXPECT_EQ(comparison.actions[0].problem,
            "A reads what the space does not vary: TAVROKIOSK; B reads what the space does not vary: TAVROKIOSK");
}

void ExpectSameCases(const Exploration& got, const Exploration& ran, const std::string& what) {
  EXPECT_EQ(got.cases, ran.cases) << what;
  EXPECT_EQ(got.outcomeOf, ran.outcomeOf) << what;
  EXPECT_TRUE(got.outcomes == ran.outcomes) << what << ": the same outcomes, numbered in the same order";
}

// Cases whose outcomes are known are not run again: those of the last
// discovery round in the next, and those of a known exploration in a space
// that holds its inputs. What is taken over must be what running them gives.
TEST_F(ModuleExplore, CasesAlreadyRunAreTakenOverAsTheyWouldRun) {
  // Nested discovery, an action after another, a bounded space, the Windows version.
  const char* actions[] = {"Clicked_TavroAdminTool", "KVSuiteExt_Evaluate", "InitSummary", "InitClientFeatures"};
  for (const char* name : actions) {
    const sim::ActionRow& action = *sim::FindAction(name);
    const Exploration found = Explored(name);
    // Every case of the found space, run.
    const Exploration ran = Explore(session_, action, {}, &found.inputs);
    ExpectSameCases(found, ran, std::string(name) + ", discovered in rounds");

    const unsigned long queries = simulation::VersionQueries();
    ExpectSameCases(Explore(session_, action, {}, &found.inputs, &found), ran, std::string(name) + ", known");
    EXPECT_EQ(simulation::VersionQueries(), queries) << name << ": no case of a known space runs again";

    // An input the action does not read, at its first class in the known cases.
    std::vector<Input> wider = found.inputs;
    wider.insert(wider.begin(), Property("FEATURE[Felica].actionState"));
    ExpectSameCases(Explore(session_, action, {}, &wider, &found), Explore(session_, action, {}, &wider),
                    std::string(name) + ", in a wider space");
  }
}

// When the rounds run out before the space settles, the last round's space
// and what each of its cases did are the exploration, not an empty one.
TEST_F(ModuleExplore, RoundsThatRunOutLeaveTheLastRoundsSpace) {
  const sim::ActionRow& action = *sim::FindAction("Clicked_TavroAdminTool");
  const Exploration settled = Explored("Clicked_TavroAdminTool");
  ASSERT_TRUE(settled.settled);
  for (std::size_t rounds = 1; rounds <= 3; ++rounds) {
    ExploreOptions options;
    options.maxRounds = rounds;
    const Exploration cut = Explore(session_, action, options);
    const std::string what = std::to_string(rounds) + " rounds";
    EXPECT_FALSE(cut.settled) << what;
    ASSERT_FALSE(cut.inputs.empty()) << what;
    EXPECT_LT(cut.inputs.size(), settled.inputs.size()) << what;
    ASSERT_FALSE(cut.cases.empty()) << what;
    ExpectSameCases(cut, Explore(session_, action, {}, &cut.inputs), what);
  }
}

TEST(ExploreJson, AFileThatIsNotExploresOutputIsRefusedWithItsPlace) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"format": 1, "actions": [})",
       "x.json:1:27: syntax error while parsing value - unexpected '}'; expected '[', '{', or a literal"},
      {R"({"format": 1, "format": 1, "actions": []})", "x.json:1:15: the key \"format\" is given twice (first at 1:2)"},
      {R"({"actions": [], "format": 1})",
       "x.json: actions: holds no action, so nothing would be compared (not the JSON of kvhost explore)"},
      {R"({"format": 1})", "x.json: the document: lacks \"actions\" (not the JSON of kvhost explore)"},
      {R"({"format": 2, "actions": []})", "x.json: format: is not 1 (not the JSON of kvhost explore)"},
      {R"({"format": 1, "actions": [{"action": "Clicked_Nobody"}]})",
       "x.json: actions[0].action: unknown action (not the JSON of kvhost explore)"},
      {R"({"format": 1, "actions": [{"action": "ShowMessageBox", "inputs": [{"kind": "language", "name": "language", "classes": ["en-US"]}], "after": null, "space": 1, "bounded": null, "unvaried": [], "outcomes": [], "cases": [[1, 0]]}]})",
       "x.json: actions[0].cases[0]: names a class the input lacks (not the JSON of kvhost explore)"},
      // An index beyond 32 bits is not cut to fit a 32-bit size_t (4294967296 is not class 0).
      {R"({"format": 1, "actions": [{"action": "ShowMessageBox", "inputs": [{"kind": "language", "name": "language", "classes": ["en-US"]}], "after": null, "space": 1, "bounded": null, "unvaried": [], "outcomes": [], "cases": [[4294967296, 0]]}]})",
       "x.json: actions[0].cases[0]: names a class the input lacks (not the JSON of kvhost explore)"},
      // The outcome a case names, in a row of small numbers (held packed) and in one with a signed number.
      {R"({"format": 1, "actions": [{"action": "ShowMessageBox", "inputs": [{"kind": "language", "name": "language", "classes": ["en-US"]}], "after": null, "space": 1, "bounded": null, "unvaried": [], "outcomes": [], "cases": [[0, 0]]}]})",
       "x.json: actions[0].cases[0]: names an outcome the action lacks (not the JSON of kvhost explore)"},
      {R"({"format": 1, "actions": [{"action": "ShowMessageBox", "inputs": [{"kind": "language", "name": "language", "classes": ["en-US"]}], "after": null, "space": 1, "bounded": null, "unvaried": [], "outcomes": [], "cases": [[0, -1]]}]})",
       "x.json: actions[0].cases[0]: names an outcome the action lacks (not the JSON of kvhost explore)"},
      {R"({"format": 1, "actions": [{"action": "ShowMessageBox", "inputs": [{"kind": "language", "name": "language", "classes": ["en-US"]}], "after": null, "space": 1, "bounded": null, "unvaried": [], "outcomes": [], "cases": [[0]]}]})",
       "x.json: actions[0].cases[0]: must list a class per input and an outcome (not the JSON of kvhost explore)"},
      {R"({"format": 1, "actions": [{"action": "ShowMessageBox", "inputs": [{"kind": "product", "name": "kiosk", "classes": ["gone"]}]}]})",
       "x.json: actions[0].inputs[0].classes[0]: unknown product state (not the JSON of kvhost explore)"},
  };
  for (const auto& row : cases) {
    try {
      ReadExplorations(row.text, "x.json");
      ADD_FAILURE() << "accepted " << row.text;
    } catch (const InputError& error) {
      EXPECT_STREQ(error.what(), row.error);
    }
  }
}

// diff's text: cases that differ the same way in several languages are one
// row, a line marked "~" where a language has its own text; a language whose
// cases differ in another way is a row of its own; a line too long for the
// width is cut, and shown whole among the cases.
TEST(DiffReport, JoinsTheLanguagesOfCasesThatDifferTheSameWay) {
  Input box = Property("BOX");
  Input language{InputKind::kLanguage, "language", {}};
  for (std::size_t i = 0; i < 3; ++i) language.classes.push_back({std::nullopt, ProductState::kAbsent, i});
  const auto message = [](const char16_t* text) { return Event::Message(u"Caption", text, 48); };
  const auto write = [](const char16_t* name, const char16_t* value) {
    return Event::Property(Event::Kind::kWrite, name, std::u16string(value));
  };
  const auto refused = [&](const char16_t* text, bool clears) {
    Outcome outcome{S_OK, {message(text)}};
    if (clears) outcome.events.push_back(write(u"BOX", u""));
    return outcome;
  };
  ActionDifference action;
  action.action = "Clicked_Box";
  action.inputs = {box, language};
  action.cases = 30;
  // A ticked box: refused in each language's words; B also clears it.
  const char16_t* refusals[] = {u"Refused, and this text is long enough to be cut", u"Abgelehnt", u"Rechazado"};
  for (std::uint8_t l = 0; l < 3; ++l) {
    action.differences.push_back({{kTrue, l}, refused(refusals[l], false), refused(refusals[l], true)});
  }
  // An empty box: en-US and es write another value; de logs instead, another way to differ.
  const auto writes = [&](const char16_t* value) { return Outcome{S_OK, {write(u"X", value)}}; };
  action.differences.push_back({{kEmpty, 0}, writes(u"1"), writes(u"2")});
  action.differences.push_back({{kEmpty, 1}, writes(u"1"), Outcome{S_OK, {Event::Log(u"2")}}});
  action.differences.push_back({{kEmpty, 2}, writes(u"1"), writes(u"2")});
  Comparison comparison;
  comparison.a = "a.dll";
  comparison.b = "b.dll";
  comparison.actions = {action};

  // The changes first, each with the rows that make it (--rows), the characters that changed marked.
  const char* const changes =
      "- A: a.dll\n"
      "+ B: b.dll\n"
      "~ in the row's first language; others in their own words\n"
      "\n"
      "== Clicked_Box: 6 of 30 cases differ, in 3 rows, 3 changes\n"
      "   1 row, 3 cases: + write BOX = \"\"\n";
  EXPECT_EQ(ComparisonText(comparison, DiffLayout{60, false, true, {}}),
            std::string(changes) +
                "      1. 3 cases, BOX: \"true\", all 3 languages\n"
                "          ~ message \"Caption\", style 48 (OK button, warning\xe2\x80\xa6\n"
                "         +  write BOX = \"\"\n"
                "            result S_OK\n"
                "   1 row, 2 cases: X \"1\" \xe2\x86\x92 \"2\"\n"
                "      2. 2 cases, BOX: \"\", languages any but de (2 of 3)\n"
                "         -  write X = \"1\"\n"
                "         +  write X = \"2\"\n"
                "                       ^\n"
                "            result S_OK\n"
                "   1 row, 1 case: - write X = \"1\"; + log \"2\"\n"
                "      3. 1 case, BOX: \"\", language de\n"
                "         -  write X = \"1\"\n"
                "         +  log \"2\"\n"
                "            result S_OK\n"
                "\n"
                "(--cases lists each case; --width 0 shows every line whole)\n"
                "1 of 1 actions differ, 6 cases in all\n");
  // Without --rows, the changes alone; with colour, the changed characters in reverse and no carets.
  const std::string plain = ComparisonText(comparison, DiffLayout{60, false, false, {}});
  EXPECT_EQ(plain,
            "- A: a.dll\n"
            "+ B: b.dll\n"
            "\n"
            "== Clicked_Box: 6 of 30 cases differ, in 3 rows, 3 changes\n"
            "   1 row, 3 cases: + write BOX = \"\"\n"
            "   1 row, 2 cases: X \"1\" \xe2\x86\x92 \"2\"\n"
            "   1 row, 1 case: - write X = \"1\"; + log \"2\"\n"
            "\n"
            "(--rows lists each change's rows; --cases lists each case)\n"
            "1 of 1 actions differ, 6 cases in all\n");
  const std::string painted = ComparisonText(comparison, DiffLayout{0, false, true, Paint{true}});
  EXPECT_NE(painted.find("\x1b[1;31m         -  write X = \"\x1b[0m\x1b[7m1\x1b[0m\x1b[1;31m\"\x1b[0m\n"
                         "\x1b[32m         +  write X = \"\x1b[0m\x1b[7m2\x1b[0m\x1b[32m\"\x1b[0m\n"
                         "            result S_OK\n"),
            std::string::npos)
      << painted;
  EXPECT_EQ(painted.find('^'), std::string::npos) << painted;
  const std::string cases = ComparisonText(comparison, DiffLayout{60, true, false, {}});
  EXPECT_NE(cases.find("-- BOX = \"true\", language de\n"
                       "     message \"Caption\", style 48 (OK button, warning icon): \"Abgelehnt\"\n"
                       "   + write BOX = \"\"\n"
                       "     result S_OK\n"),
            std::string::npos)
      << cases;
  EXPECT_NE(cases.find(": \"Refused, and this text is long enough to be cut\"\n"), std::string::npos) << cases;
  EXPECT_EQ(cases.find("--cases lists"), std::string::npos) << cases;
}

// The changed module inverts one rule of the edition clicks: diff must name
// every case where the rule decides, in those two actions, and nothing else.
TEST(ChangedModule, DiffReportsExactlyTheCasesTheInvertedRuleDecides) {
  DiffSide shipped(sim::Module::NextToProgram());
  DiffSide changed(ChangedModule());
  const auto [a, b] = ExploreBoth(shipped, changed, {}, ExploreOptions{});
  const Comparison comparison = Compare(a, b);
  // The count is pinned so that an action dropped from the comparison cannot pass for one that
  // agrees.
  ASSERT_EQ(comparison.actions.size(), 23u);

  // For each edition click, the box of its own edition first and that of the other edition second;
  // the two entries mirror each other.
  const std::map<std::string, std::pair<std::string, std::string>> decided = {
      {"Clicked_TavroWS", {"TAVROWS", "TAVROKIOSK"}},
      {"Clicked_TavroKiosk", {"TAVROKIOSK", "TAVROWS"}},
  };
  for (std::size_t i = 0; i < comparison.actions.size(); ++i) {
    const ActionDifference& action = comparison.actions[i];
    EXPECT_TRUE(action.problem.empty()) << action.action << ": " << action.problem;
    const auto rule = decided.find(action.action);
    if (rule == decided.end()) {
      EXPECT_TRUE(action.differences.empty()) << action.action;
      continue;
    }
    // The own box ticked and the other edition's not: the probe of the other product decides.
    auto ruleDecides = [&](const Case& which) {
      bool own = false;
      bool other = false;
      for (std::size_t n = 0; n < action.inputs.size(); ++n) {
        const std::optional<std::u16string>& value = action.inputs[n].classes[which[n]].value;
        if (action.inputs[n].name == rule->second.first) own = value == std::u16string(u"true");
        if (action.inputs[n].name == rule->second.second) other = value == std::u16string(u"true");
      }
      return own && !other;
    };
    std::set<Case> expected;
    // The expectation is drawn from the cases the shipped module ran, with the rule worked out
    // here from the inputs alone, so it does not depend on what either module did.
    for (const Case& which : a[i].cases) {
      if (ruleDecides(which)) expected.insert(which);
    }
    std::set<Case> reported;
    for (const CaseDifference& difference : action.differences) {
      // Both outcomes must be there: a case known to one side alone would be a gap between the
      // spaces, not an effect of the rule.
      EXPECT_TRUE(difference.a && difference.b) << action.action;
      reported.insert(difference.inputs);
    }
    // If an input were renamed, the rule would select nothing and two empty sets would compare
    // equal; this keeps the test from passing that way.
    EXPECT_FALSE(expected.empty()) << action.action;
    EXPECT_EQ(reported, expected) << action.action;
    // The set has swallowed any repeats, so the list's length is compared with it.
    EXPECT_EQ(action.differences.size(), reported.size()) << action.action << ": a case reported twice";
  }
  EXPECT_EQ(comparison.differing(), 2u);
}

}  // namespace

}  // namespace kvhost
