// The names users type: each must be one kvhost knows, a near miss is
// answered with the name meant, every mistake of a file is reported in one
// run at its place, and a property nobody wrote says so when it is expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Checker.h"
#include "Names.h"
#include "RunTrace.h"
#include "Scenario.h"
#include "Shared.h"
#include "Text.h"

namespace kvhost {

namespace {

std::string ErrorOf(const std::string& text) {
  try {
    ParseScenario("s.json", text);
  } catch (const InputError& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(Names, AnswerANearMissWithTheNameMeant) {
  const std::vector<std::string> known = KnownProperties();
  const struct {
    const char* typed;
    const char* meant;  // empty: no name is near enough to be meant
  } cases[] = {
      {"FEATURE[Felica].instalState", "FEATURE[Felica].installState"},   // a letter left out
      {"FEATURE[TavroWs].actionState", "FEATURE[TavroWS].actionState"},  // case alone
      {"feature[tavrows].ACTIONSTATE", "FEATURE[TavroWS].actionState"},  // case alone, everywhere
      {"FELICIA", "FELICA"},                                             // a letter too many
      {"FEALICA", "FELICA"},                                             // a letter changed
      {"FLEICA", "FELICA"},                                              // two letters swapped
      {"Param3", "Param1"},                                              // the first of two as near
      {"FEATURE[CardReader].actionState", "FEATURE[CardReaders].actionState"},
      {"SUITE_MODE", ""},
      {"KVSummary", ""},  // seven letters short: not a slip
      {"", ""},
  };
  for (const auto& row : cases) EXPECT_EQ(Nearest(row.typed, known), row.meant) << row.typed;
  // A known name is never its own suggestion, and the table's others keep their distance.
  EXPECT_EQ(Nearest("XP", {"XP"}), "");
  EXPECT_EQ(Nearest("TAVROWS", {"TAVROKIOSK", "TAVROWS2"}), "TAVROWS2");
}

TEST(Names, KnowEveryPropertyOfTheFeaturesAndTheSamples) {
  const std::vector<std::string>& known = KnownProperties();
  for (const char* name : {"TAVROWS", "FEATURE[TavroWS].actionState", "FEATURE[SkarnTool].installState", "SKARNTOOL",
                           "CARDREADERSXP", "XP", "KVInstallSummary", "Param1", "Param2"}) {
    EXPECT_NO_THROW(CheckPropertyName(name, {}, "x")) << name;
  }
  EXPECT_EQ(known.size(), 3 * Features().count + OtherProperties().count) << "each name once";
  const struct {
    const char* name;
    std::set<std::string> extra;
    const char* error;  // empty: taken
  } cases[] = {
      {"FELICIA", {}, "unknown property \"FELICIA\" (did you mean FELICA?)"},
      {"SUITE_MODE",
       {},
       "unknown property \"SUITE_MODE\" (kvhost list features properties shows those kvhost knows; name one of your "
       "own in --extra-property)"},
      {"SUITE_MODE", {"SUITE_MODE"}, ""},
      {"FELICIA", {"FELICIA"}, ""},  // named on purpose, however near
      {"param1", {}, "unknown property \"param1\" (did you mean Param1?)"},
  };
  for (const auto& row : cases) {
    std::string error;
    try {
      CheckPropertyName(row.name, row.extra, "--extra-property");
    } catch (const InputError& thrown) {
      error = thrown.what();
    }
    EXPECT_EQ(error, row.error) << row.name;
  }
}

TEST(Names, OfActionsAndCheckboxesAreAnsweredWithTheNameMeant) {
  const auto actionError = [](const std::string& name) {
    try {
      ActionNamed(name);
    } catch (const InputError& error) {
      return std::string(error.what());
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(actionError("Clicked_Felicia"), "unknown action \"Clicked_Felicia\" (did you mean Clicked_Felica?)");
  EXPECT_EQ(actionError("clicked_tavrows"), "unknown action \"clicked_tavrows\" (did you mean Clicked_TavroWS?)");
  EXPECT_EQ(actionError("Nope"), "unknown action \"Nope\" (kvhost list shows the module's actions)");
  EXPECT_EQ(ErrorOf(R"({"steps": [{"click": {"TAVROKISOK": "true"}}]})"),
            "s.json:1:22: step 1: steps[0].click: no click handler serves \"TAVROKISOK\" (did you mean TAVROKIOSK?)");
  // CardReadersXP has no click handler: its checkbox is no click's name.
  const std::vector<std::string> checkboxes = Checkboxes();
  EXPECT_EQ(std::count(checkboxes.begin(), checkboxes.end(), "CARDREADERSXP"), 0);
  EXPECT_EQ(std::count(checkboxes.begin(), checkboxes.end(), "CARDREADERS"), 1);
}

// Each place a property is named: the starting store, what a step sets and
// what it expects, each checked, each at its key.
TEST(ScenarioNames, AreCheckedWhereverAPropertyIsNamed) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"properties": {"FEATURE[Felica].instalState": "1"}, "steps": ["InitSummary"]})",
       R"(s.json:1:17: properties["FEATURE[Felica].instalState"]: unknown property "FEATURE[Felica].instalState" (did you mean FEATURE[Felica].installState?))"},
      {R"({"steps": [{"set": {"XPP": "1"}}]})",
       R"(s.json:1:21: step 1: steps[0].set.XPP: unknown property "XPP" (did you mean XP?))"},
      {R"({"steps": [{"action": "InitSummary", "expect": {"properties": {"KVInstallSumary": ""}}}]})",
       R"(s.json:1:64: step 1: steps[0].expect.properties.KVInstallSumary: unknown property "KVInstallSumary" (did you mean KVInstallSummary?))"},
      {R"({"steps": [{"page": "P", "setup": "InitClientFeatures", "expect": {"properties": {"TAVROWS ": ""}}}]})",
       R"(s.json:1:83: step 2: steps[0].expect.properties["TAVROWS "]: unknown property "TAVROWS " (did you mean TAVROWS?))"},
      // Named on purpose: set, started with and expected.
      {R"({"extraProperties": ["MINE"], "properties": {"MINE": "1"},
          "steps": [{"set": {"MINE": "2"}, "expect": {"properties": {"MINE": "2"}}}]})",
       "(no error)"},
      // The list holds names, nothing else.
      {R"({"extraProperties": "MINE", "steps": ["InitSummary"]})", R"(s.json:1:21: extraProperties: must be a list)"},
  };
  for (const auto& row : cases) EXPECT_EQ(ErrorOf(row.text), row.error) << row.text;
}

TEST(ScenarioNames, EveryMistakeOfAFileIsReportedInOneRunAtItsPlace) {
  // Three typos, a misspelt key and a bad value, in the starting store, a
  // page's click, a step's action and its expectation: a line each, in the
  // file's order, the steps counted as if every one had been read.
  const std::string text =
      "{\"properties\": {\"FEATURE[Felica].instalState\": \"1\"},\n"
      " \"steps\": [\n"
      "  {\"page\": \"Client\", \"setup\": \"InitClientFeatures\", \"clicks\": [{\"click\": {\"FELICIA\": \"true\"}}]},\n"
      "  {\"action\": \"InitSumary\", \"expect\": {\"properties\": {\"KVInstallSumary\": \"\"}}},\n"
      "  {\"action\": \"InitSummary\", \"expects\": {}},\n"
      "  {\"computer\": {\"windows\": \"vista2\"}, \"set\": {\"XP\": \"1\"}},\n"
      "  \"ValidateClientFeatures\"\n"
      "]}";
  EXPECT_EQ(ErrorOf(text),
            "s.json:1:17: properties[\"FEATURE[Felica].instalState\"]: unknown property "
            "\"FEATURE[Felica].instalState\" (did you mean FEATURE[Felica].installState?)\n"
            "s.json:3:74: step 2: steps[0].clicks[0].click: no click handler serves \"FELICIA\" (did you mean "
            "FELICA?)\n"
            "s.json:4:14: step 3: steps[1].action: unknown action \"InitSumary\" (did you mean InitSummary?)\n"
            "s.json:4:54: step 3: steps[1].expect.properties.KVInstallSumary: unknown property \"KVInstallSumary\" "
            "(did you mean KVInstallSummary?)\n"
            "s.json:5:29: step 4: steps[2]: unknown key \"expects\" (did you mean expect?)\n"
            "s.json:6:28: step 5: steps[3].computer.windows: unknown Windows version \"vista2\" (one of 2000, xp, "
            "xp-x64, 2003, vista, 7, 8, 8.1, 10, 11 or major.minor[.build])");
}

TEST(ScenarioNames, AFileOfManyMistakesIsReportedUpToTheCap) {
  std::string steps;
  for (std::size_t i = 0; i < kMaxProblems + 5; ++i) steps += std::string(steps.empty() ? "" : ", ") + "\"Nope\"";
  const std::vector<std::string> lines = Split(ErrorOf("{\"steps\": [" + steps + "]}"), '\n');
  ASSERT_EQ(lines.size(), kMaxProblems + 1);
  EXPECT_EQ(lines[0],
            "s.json:1:12: step 1: steps[0]: unknown action \"Nope\" (kvhost list shows the module's actions)");
  EXPECT_EQ(lines[kMaxProblems - 1].substr(0, 31), "s.json:1:164: step 20: steps[19");
  EXPECT_EQ(lines[kMaxProblems], "s.json:1:172: step 21: steps[20]: more than 20 problems: kvhost stops reading here");
}

// The store after a step, and a step that expects one property.
struct Expecting {
  Step step;
  Properties store;
  StepResult result;

  Expecting(const char16_t* name, std::optional<std::u16string> value, Properties after) : store(std::move(after)) {
    step.path = "steps[0]";
    step.expects = true;
    step.expect.properties = {{name, std::move(value)}};
  }
  std::optional<Unmet> Checked() { return Check(step, store, &result); }
};

TEST(CheckerNotes, APropertyNobodyWroteSaysSoAndNamesTheOneALetterAway) {
  const struct {
    const char16_t* name;
    std::optional<std::u16string> expected;
    Properties store;
    const char* note;  // null: the expectation holds
  } cases[] = {
      {u"FEATURE[ValiditySecure].actionState",
       u"install",
       {{u"FEATURE[ValiditySecure2].actionState", u"install"}, {u"TAVROWS", u"true"}},
       "nobody wrote it; FEATURE[ValiditySecure2].actionState holds \"install\""},
      {u"Param2", u"blah", {{u"Param1", u"blah"}}, "nobody wrote it; Param1 holds \"blah\""},
      {u"MINE", u"1", {{u"mine", u""}}, "nobody wrote it; mine holds \"\""},
      {u"XP", u"1", {{u"TAVROWS", u"true"}}, "nobody wrote it"},
      {u"XP", u"1", {}, "nobody wrote it"},
      // Set, but not to what was expected: no note.
      {u"XP", u"1", {{u"XP", u""}}, ""},
      {u"XP", std::nullopt, {{u"XP", u"1"}}, ""},
      {u"XP", std::nullopt, {{u"XPP", u"1"}}, nullptr},
  };
  for (const auto& row : cases) {
    Expecting expecting(row.name, row.expected, row.store);
    const std::optional<Unmet> unmet = expecting.Checked();
    const std::string name = Utf8(row.name);
    if (row.note == nullptr) {
      EXPECT_FALSE(unmet) << name;
      continue;
    }
    ASSERT_TRUE(unmet) << name;
    EXPECT_EQ(unmet->what, "property " + name);
    EXPECT_EQ(unmet->note, row.note) << name;
  }
}

// "actual null" is nowhere: a property not set reads as everywhere else.
TEST(CheckerNotes, APropertyNotSetReadsNotSetInTheTextOfAnUnmetExpectation) {
  Unmet unmet{"property XP", "steps[0].expect.properties.XP", PropertyValue(u"1"), PropertyValue(), "nobody wrote it"};
  EXPECT_EQ(ComparedText(unmet.expected), "\"1\"");
  EXPECT_EQ(ActualText(unmet), "(not set): nobody wrote it");
  unmet.note.clear();
  EXPECT_EQ(ActualText(unmet), "(not set)");
  std::swap(unmet.expected, unmet.actual);
  EXPECT_EQ(ComparedText(unmet.expected), "(not set)");
  EXPECT_EQ(ActualText(unmet), "\"1\"");
  // What is not a property keeps its JSON: an absent verdict is null there.
  EXPECT_EQ(ComparedText(Compared(std::optional<bool>())), "null");
  EXPECT_EQ(ComparedText(Compared(std::vector<std::u16string>{u"a"})), "[\"a\"]");
}

}  // namespace

}  // namespace kvhost
