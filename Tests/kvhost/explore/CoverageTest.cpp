// Coverage: calls placed in the rows explore prints, and the bounded tables
// split into the decisions they are made of.
#include <gtest/gtest.h>

#include <map>

#include "Coverage.h"
#include "DecisionTable.h"
#include "Explore.h"
#include "Session.h"
#include "Text.h"

namespace kvhost {
namespace {

// Checks a coverage model, built once for the suite from every action the simulator lists, against
// what the module does when a session plays the same calls. The usual path takes a store and a
// computer, turns each value into a class index with ClassOf, finds the row with RowOf and
// compares the outcome recorded there with a real run. Session and coverage are shared by the
// tests, so a test that plays a call first replaces the session's properties and computer, and the
// test that counts calls works on a copy of the coverage.
class CoverageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new Session;
    session_->Open(sim::Module::NextToProgram(), /*realComputer=*/false);
    std::vector<const sim::ActionRow*> actions;
    // The loop variable must stay a reference: the address of a copy would dangle after each turn,
    // and MakeCoverage would get dead pointers.
    for (const sim::ActionRow& action : sim::Actions()) actions.push_back(&action);
    coverage_ = new Coverage(MakeCoverage(*session_, actions));
  }
  static void TearDownTestSuite() {
    delete coverage_;
    delete session_;
  }
  // Throws on an unknown name, so a misspelt action fails the test instead of handing out a null.
  // The reference points into coverage_ and lasts until the suite is torn down.
  static const ActionCoverage& Of(const std::string& name) {
    for (const ActionCoverage& action : coverage_->actions) {
      if (action.action->name == name) return action;
    }
    throw std::logic_error("no coverage of " + name);
  }
  // What the action writes on this store and computer, played for real.
  static std::map<std::u16string, std::u16string> Writes(const std::string& action, const Properties& store,
                                                         const Computer& computer) {
    // The whole store is replaced, not added to, so nothing set for an earlier call can affect
    // this one.
    session_->properties() = store;
    session_->SetComputer(computer);
    std::map<std::u16string, std::u16string> writes;
    for (const Event& event : session_->Run(*sim::FindAction(action), HostBehaviour{}).events) {
      // A later write to the same name replaces the earlier one, and a write without a value
      // counts as the empty text.
      if (event.kind == Event::Kind::kWrite) writes[event.name] = event.value.value_or(u"");
    }
    return writes;
  }

  // Static because gtest makes a new fixture object for each test, while these two must survive
  // from SetUpTestSuite to TearDownTestSuite.
  static Session* session_;
  static Coverage* coverage_;
};
Session* CoverageTest::session_ = nullptr;
Coverage* CoverageTest::coverage_ = nullptr;

// The actions explore runs whole are counted in explore's own rows; the
// bounded ones, whose rows are pairs of decisions, in their decisions.
TEST_F(CoverageTest, RowsAreExploresAndBoundedTablesAreDecisions) {
  for (const ActionCoverage& action : coverage_->actions) {
    const Exploration explored = Explore(*session_, *action.action, ExploreOptions{});
    SCOPED_TRACE(action.action->name);
    if (!explored.bounded()) {
      ASSERT_EQ(action.unit, CoverageUnit::kRows);
      // Has to be an ASSERT: parts[0] is indexed right below. The row counts are asserted for the
      // same reason, since r runs over the fresh table but also indexes the coverage's.
      ASSERT_EQ(action.parts.size(), 1u);
      const DecisionTable table = MakeTable(explored);
      ASSERT_EQ(action.parts[0].table.rows.size(), table.rows.size());
      for (std::size_t r = 0; r < table.rows.size(); ++r) {
        EXPECT_EQ(action.parts[0].table.rows[r].cells, table.rows[r].cells) << "row " << r + 1;
      }
      continue;
    }
    EXPECT_EQ(action.unit, CoverageUnit::kDecisions);
    EXPECT_GE(action.parts.size(), 8u);
    for (const CoveragePart& part : action.parts) {
      // CallsStandWhereTheModuleDecides takes an empty name to mean a part that is the whole
      // action, so a decision must have a name.
      EXPECT_FALSE(part.name.empty());
      // Each decision has to be small enough to run in full; a bounded part would leave
      // combinations without a case behind them.
      EXPECT_FALSE(part.exploration.bounded()) << part.name;
    }
  }
}

// A decision stands for what the whole action does: over cases of the whole
// space, each part's row writes what the action writes for its feature, the
// summary's text the parts' texts one after the other.
TEST_F(CoverageTest, DecisionsAddUpToWhatTheActionDoes) {
  for (const char* name : {"ValidateClientFeatures", "InitSummary", "InitMaintSummary"}) {
    const ActionCoverage& action = Of(name);
    SCOPED_TRACE(name);
    // The first part's inputs serve as the list of everything to draw a value for; which of them
    // matter to a part is told by its own varied list.
    const std::vector<Input>& inputs = action.parts.at(0).exploration.inputs;
    // A fixed seed gives the same sixty cases on every run, so the round number in a failure is
    // enough to reproduce it.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 60; ++round) {
      Properties store;
      Computer computer;
      Case which(inputs.size(), 0);
      for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on. The
        // class is picked from the upper half because the low bits repeat quickly: the first step
        // gives 3554416254, its upper half is 54236, and among ten classes that picks class 6.
        seed = seed * 1103515245u + 12345u;
        // The draw uses a class list made here for the input's kind, not inputs[i].classes, so it
        // does not depend on which classes the part holds. The three Windows classes carry the
        // indexes 0 to 2 into ExploreWindows().
        const Input full = inputs[i].kind == InputKind::kWindows
                               ? Input{InputKind::kWindows,
                                       "Windows",
                                       {{std::nullopt, ProductState::kAbsent, 0},
                                        {std::nullopt, ProductState::kAbsent, 1},
                                        {std::nullopt, ProductState::kAbsent, 2}}}
                               : Input{inputs[i].kind, inputs[i].name, PropertyClasses(inputs[i].kind)};
        // The computer keeps its default language. The seed has already moved on, so skipping here
        // still uses up one draw.
        if (inputs[i].kind == InputKind::kLanguage) continue;
        const InputClass& chosen = full.classes[(seed >> 16) % full.classes.size()];
        if (inputs[i].kind == InputKind::kWindows) {
          computer.windows = ExploreWindows()[chosen.index];
        } else if (chosen.value) {
          // A class without a value leaves the name out of the store, which is a different class
          // from storing an empty string.
          store[Utf16(inputs[i].name)] = *chosen.value;
        }
      }
      std::map<std::u16string, std::u16string> joined;
      for (const CoveragePart& part : action.parts) {
        // Inputs the part does not vary stay at class 0; only the varied positions are filled from
        // the store and the computer.
        Case sub(part.exploration.inputs.size(), 0);
        for (std::size_t i : part.varied) {
          sub[i] = static_cast<std::uint8_t>(ClassOf(part.exploration.inputs[i], store, computer));
        }
        const std::optional<std::size_t> row = RowOf(part, sub);
        ASSERT_TRUE(row) << part.name;
        for (const Event& event : part.table.outcomes[part.table.rows[*row].outcome].events) {
          // Appends, unlike Writes, which keeps the last value: if two parts write "a" and "b" to
          // one name, the result is "ab". The order of action.parts therefore has to be the order
          // in which the action builds its text.
          if (event.kind == Event::Kind::kWrite) joined[event.name] += event.value.value_or(u"");
        }
      }
      // Comparing whole maps also catches a name that only the parts or only the action writes.
      EXPECT_EQ(joined, Writes(name, store, computer)) << "round " << round;
    }
  }
}

// A value is placed in its own class, or in a near miss's when the rules'
// constants do not hold it; versions by their numbers, languages by their texts.
TEST_F(CoverageTest, ValuesFallInTheirClasses) {
  const Input property{InputKind::kProperty, "TAVROWS", PropertyClasses(InputKind::kProperty)};
  const Input sample{InputKind::kValue, "Param1", PropertyClasses(InputKind::kValue)};
  std::vector<InputClass> versionClasses, languageClasses;
  // These classes have no value or product state of their own; the index alone says which entry of
  // ExploreWindows() each one is.
  for (std::size_t i = 0; i < ExploreWindows().size(); ++i)
    versionClasses.push_back({std::nullopt, ProductState::kAbsent, i});
  for (std::size_t i = 0; i < TableLanguages().count; ++i)
    languageClasses.push_back({std::nullopt, ProductState::kAbsent, i});
  const Input windows{InputKind::kWindows, "Windows", versionClasses};
  const Input language{InputKind::kLanguage, "language", languageClasses};
  // Here the classes differ by product state alone, and the index is 0 throughout.
  const Input kiosk{InputKind::kProduct,
                    "kiosk",
                    {{std::nullopt, ProductState::kAbsent, 0},
                     {std::nullopt, ProductState::kInstalled, 0},
                     {std::nullopt, ProductState::kAccessDenied, 0}}};
  // A row fills in every column, but only the one matching its input's kind decides the class; the
  // others hold ordinary settings.
  struct Row {
    const Input* input;
    std::optional<std::u16string> value;  // for the properties
    const char* windows;                  // for the computer
    const char* language;
    ProductState kiosk;
    std::string expected;  // the class's label
  } rows[] = {
      {&property, std::nullopt, "10", "en-US", ProductState::kAbsent, "absent"},
      {&property, u"", "10", "en-US", ProductState::kAbsent, "\"\""},
      {&property, u"true", "10", "en-US", ProductState::kAbsent, "\"true\""},
      {&property, u"1", "10", "en-US", ProductState::kAbsent, "\"True\""},
      {&property, u"TRUE", "10", "en-US", ProductState::kAbsent, "\"True\""},
      {&property, u"remove", "10", "en-US", ProductState::kAbsent, "\"remove\""},
      {&sample, u"hello", "10", "en-US", ProductState::kAbsent, "\"Blah\""},
      {&sample, u"test2", "10", "en-US", ProductState::kAbsent, "\"test2\""},
      {&windows, std::nullopt, "xp", "en-US", ProductState::kAbsent, "xp"},
      {&windows, std::nullopt, "xp-x64", "en-US", ProductState::kAbsent, "2003"},
      {&windows, std::nullopt, "7", "en-US", ProductState::kAbsent, "10"},
      {&windows, std::nullopt, "2000", "en-US", ProductState::kAbsent, "10"},
      {&language, std::nullopt, "10", "de-AT", ProductState::kAbsent, "de"},
      {&language, std::nullopt, "10", "zh-TW", ProductState::kAbsent, "zh-TW"},
      {&language, std::nullopt, "10", "ru", ProductState::kAbsent, "en-US"},
      {&kiosk, std::nullopt, "10", "en-US", ProductState::kAccessDenied, "access-denied"},
  };
  for (const Row& row : rows) {
    Properties store;
    if (row.value) store[Utf16(row.input->name)] = *row.value;
    Computer computer;
    // value() throws when a name is unknown, so a typing error in the table shows up as a failure
    // here and not as a wrong class.
    computer.windows = FindWindowsVersion(row.windows).value();
    computer.language = FindLanguage(row.language).value();
    computer.products[FindProduct("kiosk").value()] = row.kiosk;
    // Labels are compared instead of indexes, so the expectations do not depend on the order of
    // the classes.
    EXPECT_EQ(ClassLabel(*row.input, ClassOf(*row.input, store, computer)), row.expected)
        << row.input->name << " " << ValueText(row.value) << " " << row.windows << " " << row.language;
  }
}

// A call stands in the row whose outcome is what the module did for it, also
// where its values are none of explore's classes: a constant with a character
// the platform's comparison passes over is that constant, any other value a
// near miss.
TEST_F(CoverageTest, CallsStandWhereTheModuleDecides) {
  // No expected outcomes are listed, because the module's own run supplies them. Each store needs
  // at least one property, since the trace message reads its first entry.
  const struct {
    const char* action;
    Properties store;
  } cases[] = {
      {"Clicked_TavroWS", {{u"TAVROWS", u"tr\u00ADue"}, {u"FEATURE[TavroWS].installState", u"\uFEFF0"}}},
      {"Clicked_CardReaders", {{u"CARDREADERS", u"t\u200Drue"}, {u"FEATURE[CardReaders].installState", u"0\u00AD"}}},
      {"Clicked_SkarnTool", {{u"SKARNTOOL", u"tr\u200Bue"}, {u"FEATURE[SkarnTool].installState", u"0"}}},
      {"Clicked_Felica", {{u"FELICA", u""}, {u"FEATURE[Felica].installState", u"\u00AD"}}},
      {"Clicked_TavroKiosk", {{u"TAVROKIOSK", u"TRUE"}, {u"FEATURE[TavroKiosk].installState", u"1"}}},
      {"Clicked_TavroKiosk", {{u"TAVROKIOSK", u"true "}, {u"FEATURE[TavroKiosk].installState", u"0"}}},
      {"ValidateTavroWS", {{u"FEATURE[TavroWS].actionState", u"in\u00ADstall"}}},
      {"InitMaintSummary",
       {{u"FEATURE[Felica].actionState", u"re\uFEFFmove"}, {u"FEATURE[Felica].installState", u"installed"}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.action) + " " + Utf8(row.store.begin()->second));
    session_->properties() = row.store;
    session_->SetComputer(Computer{});
    Outcome actual;
    for (const Event& event : session_->Run(*sim::FindAction(row.action), HostBehaviour{}).events) {
      // Reads, values and registry lookups are dropped so that actual holds what the action did.
      // The joined check at the end relies on this too, as it takes the first remaining event to
      // be the write.
      if (event.kind != Event::Kind::kRead && event.kind != Event::Kind::kValue &&
          event.kind != Event::Kind::kRegistry) {
        actual.events.push_back(event);
      }
    }
    std::vector<std::u16string> placed;
    for (const CoveragePart& part : Of(row.action).parts) {
      // A copy, because the class values are overwritten below while the shared coverage must stay
      // as it was.
      std::vector<Input> inputs = part.exploration.inputs;
      Case which(inputs.size(), 0);
      for (std::size_t i : part.varied) {
        which[i] = static_cast<std::uint8_t>(ClassOf(inputs[i], row.store, Computer{}));
        // The logged value is the store's own: the one the row's {NAME} stands for.
        if (const auto found = row.store.find(Utf16(inputs[i].name)); found != row.store.end()) {
          // Without this, an echoed value would not be recognised: "TRUE" falls in the class whose
          // sample is "True", so a log line quoting 'TRUE' becomes '{TAVROKIOSK}' only once the
          // class holds the store's spelling.
          inputs[i].classes[which[i]].value = found->second;
        }
      }
      const std::optional<std::size_t> at = RowOf(part, which);
      ASSERT_TRUE(at) << part.name;
      const Outcome& table = part.table.outcomes[part.table.rows[*at].outcome];
      if (part.name.empty()) {
        EXPECT_EQ(OutcomeKey(table), OutcomeKey(Generalised(actual, inputs, which)));
      } else {
        // A decision's row writes the feature's part of what the whole action writes.
        for (const Event& event : table.events) {
          if (event.kind == Event::Kind::kWrite) placed.push_back(event.value.value_or(u""));
        }
      }
    }
    // Only actions split into decisions have filled placed; a whole-action part was already
    // compared by its outcome key.
    if (!placed.empty()) {
      std::u16string joined;
      for (const std::u16string& text : placed) joined += text;
      EXPECT_EQ(Utf8(joined), Utf8(actual.events.at(0).value.value_or(u"")));
    }
  }
}

// Each call counts once for its row, however often it is played; a call the
// tables do not model (no host, an answer without its question) is outside.
TEST_F(CoverageTest, CallsReachRowsOnce) {
  // Reach changes the counts, so it gets a copy and the shared coverage stays untouched for the
  // other tests.
  Coverage coverage = *coverage_;
  const Properties ticked = {{u"TAVROWS", u"true"}, {u"FEATURE[TavroWS].installState", u"0"}};
  Computer german;
  german.language = FindLanguage("de-AT").value();
  // The call holds a pointer to the store, so ticked, and samples further down, must outlive the
  // calls that use them.
  PlayedCall click{sim::FindAction("Clicked_TavroWS"), &ticked, german};
  Reach(&coverage, click);
  Reach(&coverage, click);
  PlayedCall noHost = click;
  noHost.plainHost = false;
  Reach(&coverage, noHost);
  const Properties samples = {{u"Param1", u"blah"}};
  PlayedCall verdict{sim::FindAction("KVSuiteExt_Evaluate"), &ticked, Computer{}};
  Reach(&coverage, verdict);  // no KVSuiteExt_Validate before it
  // The evaluation takes Param1 and Param2 from the store of the call before it; once that store
  // is given, the same call finds a row.
  verdict.earlier = &samples;
  Reach(&coverage, verdict);

  const ActionCoverage* clicked = nullptr;
  const ActionCoverage* evaluated = nullptr;
  for (const ActionCoverage& action : coverage.actions) {
    if (action.action->name == std::string("Clicked_TavroWS")) clicked = &action;
    if (action.action->name == std::string("KVSuiteExt_Evaluate")) evaluated = &action;
  }
  ASSERT_TRUE(clicked && evaluated);
  // Three calls were given: the two equal ones share one row and count as two calls, and the one
  // without a plain host counts only as outside.
  EXPECT_EQ(clicked->Reached(), 1u);
  EXPECT_EQ(clicked->calls, 2u);
  EXPECT_EQ(clicked->outside, 1u);
  const CoveragePart& part = clicked->parts.at(0);
  // The size stands for "none found", which the ASSERT_LT below catches before the value is used
  // as an index.
  std::size_t reachedRow = part.reached.size();
  for (std::size_t r = 0; r < part.reached.size(); ++r) {
    if (part.reached[r] != 0) reachedRow = r;
  }
  ASSERT_LT(reachedRow, part.reached.size());
  EXPECT_EQ(part.reached[reachedRow], 2u);
  // The store does not mention TAVROKIOSK, so it is absent and falls under "any but". The language
  // is not among the row's inputs; it is recorded separately, with de-AT counted under its class
  // "de".
  EXPECT_EQ(
      RowInputs(part, reachedRow),
      "TAVROWS \"true\", FEATURE[TavroWS].installState \"0\", TAVROKIOSK any but \"true\", kiosk any but installed");
  EXPECT_EQ(clicked->languages, std::set<std::string>{"de"});
  EXPECT_TRUE(clicked->textsVary);
  EXPECT_EQ(evaluated->Reached(), 1u);
  EXPECT_EQ(evaluated->outside, 1u);
  EXPECT_FALSE(evaluated->textsVary);
  EXPECT_EQ(coverage.Reached(), 2u);
  // The evaluation ran on a default computer, yet adds no language to the total: its texts do not
  // vary.
  EXPECT_EQ(coverage.Languages(), std::set<std::string>{"de"});
  EXPECT_TRUE(coverage.Windows().empty());  // neither action asks for the version
  // Two reached rows times 100, over all rows of all actions; with 400 rows it would be 0.5.
  EXPECT_DOUBLE_EQ(coverage.Percent(), 200.0 / static_cast<double>(coverage.Rows()));
}

}  // namespace
}  // namespace kvhost
