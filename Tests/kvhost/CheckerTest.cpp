// A step's expectations held against what it did: every part of an
// expectation is compared, a part left out is not, and what fails is the
// first that fails in the documented order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Checker.h"
#include "Scenario.h"

namespace kvhost {

namespace {

// What a step did: its result and its events, and the store after it.
struct Did {
  HRESULT result = S_OK;
  std::vector<Event> events;
  Properties store;
};

// Reads a step's "expect" as a scenario gives it, for an action of its shape.
Step Expecting(const std::string& expect, const char* action = "Clicked_TavroKiosk") {
  const Scenario scenario =
      ParseScenario("s.json", std::string(R"({"steps": [{"action": ")") + action + R"(", "expect": )" + expect + "}]}");
  return scenario.steps.front();
}

// What was unmet ("" when all held), and what held before it.
std::pair<std::string, std::vector<std::string>> Checked(const Step& step, const Did& did) {
  StepResult result;
  result.result = did.result;
  result.events = did.events;
  const std::optional<Unmet> unmet = Check(step, did.store, &result);
  return {unmet ? unmet->what : "", result.met};
}

const Event kWarning = Event::Message(u"Kelvorin client", u"Tavro Kiosk is checked.", 48);

TEST(Checker, ComparesEveryPartOfAnExpectationThatIsGiven) {
  const struct {
    const char* expect;
    Did did;
    const char* unmet;  // "" when it holds
  } cases[] = {
      // The result, by name or number.
      {R"({"result": "S_OK"})", {S_OK, {}, {}}, ""},
      {R"({"result": "S_OK"})", {E_INVALIDARG, {}, {}}, "result"},
      {R"({"result": "E_POINTER"})", {S_OK, {}, {}}, "result"},
      {R"({"result": "0x80004005"})", {static_cast<HRESULT>(0x80004005), {}, {}}, ""},
      // The log: every line, in order, and no more.
      {R"({"log": ["a", "b"]})", {S_OK, {Event::Log(u"a"), Event::Log(u"b")}, {}}, ""},
      {R"({"log": ["a"]})", {S_OK, {Event::Log(u"a"), Event::Log(u"b")}, {}}, "log lines"},
      {R"({"log": ["b", "a"]})", {S_OK, {Event::Log(u"a"), Event::Log(u"b")}, {}}, "log lines"},
      {R"({"log": ["a", "c"]})", {S_OK, {Event::Log(u"a"), Event::Log(u"b")}, {}}, "log lines"},
      {R"({"log": []})", {S_OK, {Event::Log(u"a")}, {}}, "log lines"},
      {R"({"log": []})", {S_OK, {kWarning}, {}}, ""},
      // Dialogs likewise.
      {R"({"dialogs": ["KVDrivers"]})", {S_OK, {Event::Dialog(u"KVDrivers")}, {}}, ""},
      {R"({"dialogs": ["KVDrivers"]})", {S_OK, {Event::Dialog(u"KVMaintDrivers")}, {}}, "dialogs"},
      {R"({"dialogs": []})", {S_OK, {Event::Dialog(u"KVDrivers")}, {}}, "dialogs"},
      // Message boxes: each part given is compared, each left out is not; the list is whole.
      {R"({"messages": []})", {S_OK, {}, {}}, ""},
      {R"({"messages": []})", {S_OK, {kWarning}, {}}, "message boxes"},
      {R"({"messages": [{}]})", {S_OK, {kWarning}, {}}, ""},
      {R"({"messages": [{}]})", {S_OK, {}, {}}, "message boxes"},
      {R"({"messages": [{}]})", {S_OK, {kWarning, kWarning}, {}}, "message boxes"},
      {R"({"messages": [{"caption": "Kelvorin client", "text": "Tavro Kiosk is checked.", "style": 48}]})",
       {S_OK, {kWarning}, {}},
       ""},
      {R"({"messages": [{"caption": "Kelvorin Client"}]})", {S_OK, {kWarning}, {}}, "message boxes"},
      {R"({"messages": [{"text": "Tavro Kiosk is checked"}]})", {S_OK, {kWarning}, {}}, "message boxes"},
      {R"({"messages": ["Tavro Kiosk is checked."]})", {S_OK, {kWarning}, {}}, ""},
      {R"({"messages": ["Tavro WS is checked."]})", {S_OK, {kWarning}, {}}, "message boxes"},
      {R"({"messages": [{"style": 16}]})", {S_OK, {kWarning}, {}}, "message boxes"},
      {R"({"messages": [{"style": 48}, {"style": 16}]})",
       {S_OK, {kWarning, Event::Message(u"Kelvorin client", u"x", 16)}, {}},
       ""},
      {R"({"messages": [{"style": 16}, {"style": 48}]})",
       {S_OK, {kWarning, Event::Message(u"Kelvorin client", u"x", 16)}, {}},
       "message boxes"},
      // Properties after the step: a value, the empty string and not set are three.
      {R"({"properties": {"TAVROKIOSK": ""}})", {S_OK, {}, {{u"TAVROKIOSK", u""}}}, ""},
      {R"({"properties": {"TAVROKIOSK": ""}})", {S_OK, {}, {}}, "property TAVROKIOSK"},
      {R"({"properties": {"TAVROKIOSK": null}})", {S_OK, {}, {{u"TAVROKIOSK", u""}}}, "property TAVROKIOSK"},
      {R"({"properties": {"TAVROKIOSK": null}})", {S_OK, {}, {{u"TAVROWS", u""}}}, ""},
      {R"({"properties": {"TAVROKIOSK": "true"}})", {S_OK, {}, {{u"TAVROKIOSK", u"true "}}}, "property TAVROKIOSK"},
      {R"({"properties": {"TAVROKIOSK": "", "XP": "1"}})",
       {S_OK, {}, {{u"TAVROKIOSK", u""}, {u"XP", u"0"}}},
       "property XP"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Checked(Expecting(row.expect), row.did).first, row.unmet) << row.expect;
  }
}

TEST(Checker, HoldsAVerdictAgainstTheOneTheActionGave) {
  const Event yes = Event::Verdict(-1);
  const Event no = Event::Verdict(0);
  const struct {
    const char* expect;
    std::vector<Event> events;
    const char* unmet;
  } cases[] = {
      {R"({"verdict": true})", {yes}, ""},       {R"({"verdict": false})", {no}, ""},
      {R"({"verdict": true})", {no}, "verdict"}, {R"({"verdict": false})", {yes}, "verdict"},
      {R"({"verdict": false})", {}, "verdict"},  // none given is neither
      {R"({"verdict": true})", {}, "verdict"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(Checked(Expecting(row.expect, "KVSuiteExt_Evaluate"), {S_OK, row.events, {}}).first, row.unmet)
        << row.expect << " over " << row.events.size() << " verdicts";
  }
}

TEST(Checker, ReportsTheFirstThatFailsInOrderAndWhatHeldBeforeIt) {
  // Given in another order in the file: checked result, verdict, log, dialogs, messages, properties.
  const Step step =
      Expecting(R"({"properties": {"XP": "1", "TAVROWS": "true"}, "messages": [], "dialogs": [], "log": ["a"],
                    "result": "S_OK"})");
  const Did allHold{S_OK, {Event::Log(u"a")}, {{u"XP", u"1"}, {u"TAVROWS", u"true"}}};
  EXPECT_EQ(Checked(step, allHold),
            (std::pair<std::string, std::vector<std::string>>{
                "", {"result", "log lines", "dialogs", "message boxes", "property XP", "property TAVROWS"}}));
  Did twoFail = allHold;
  twoFail.events.push_back(kWarning);
  twoFail.store[u"TAVROWS"] = u"";
  EXPECT_EQ(Checked(step, twoFail),
            (std::pair<std::string, std::vector<std::string>>{"message boxes", {"result", "log lines", "dialogs"}}));
  // Recording names every expectation that fails, in the same order.
  StepResult result;
  result.result = twoFail.result;
  result.events = twoFail.events;
  std::vector<std::string> unmets;
  for (const Unmet& unmet : Unmets(step, twoFail.store, result)) unmets.push_back(unmet.what);
  EXPECT_EQ(unmets, (std::vector<std::string>{"message boxes", "property TAVROWS"}));
}

TEST(Checker, SaysWhereTheExpectationStandsAndWhatEachSideHeld) {
  const Step step = Expecting(R"({"messages": [{"style": 16}], "properties": {"XP": "1"}})");
  StepResult result;
  result.events = {kWarning};
  const std::optional<Unmet> unmet = Check(step, {}, &result);
  ASSERT_TRUE(unmet);
  EXPECT_EQ(unmet->place, "steps[0].expect.messages");
  const auto& expected = std::get<std::vector<MessageParts>>(unmet->expected);
  const auto& actual = std::get<std::vector<MessageParts>>(unmet->actual);
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(expected[0].style, std::optional<LONG>(16));
  EXPECT_FALSE(expected[0].caption) << "a part left out stays out";
  ASSERT_EQ(actual.size(), 1u);
  EXPECT_EQ(actual[0].caption, std::optional<std::u16string>(u"Kelvorin client"));
  EXPECT_EQ(actual[0].text, std::optional<std::u16string>(u"Tavro Kiosk is checked."));
  EXPECT_EQ(actual[0].style, std::optional<LONG>(48));

  const Step property = Expecting(R"({"properties": {"XP": "1"}})");
  const std::optional<Unmet> xp = Check(property, {{u"XP", u"0"}}, &result);
  ASSERT_TRUE(xp);
  EXPECT_EQ(xp->place, "steps[0].expect.properties.XP");
  EXPECT_EQ(std::get<PropertyValue>(xp->expected), PropertyValue(u"1"));
  EXPECT_EQ(std::get<PropertyValue>(xp->actual), PropertyValue(u"0"));
}

}  // namespace

}  // namespace kvhost
