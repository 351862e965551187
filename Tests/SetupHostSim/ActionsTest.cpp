// The list of actions holds together: names are unique, every click handler
// is named after the feature whose checkbox it serves, and an action is
// called in its own shape. That it matches the module's exports is checked by
// the unit tests against their own list (Tests/ExportsTest.cpp).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "setuphostsim/Actions.h"

namespace {

TEST(ActionList, NamesAreUniqueAndEachIsFoundByItsName) {
  std::set<std::string> names;
  for (const sim::ActionRow& action : sim::Actions()) {
    EXPECT_TRUE(names.insert(action.name).second) << action.name << " is listed twice";
    // Compares addresses, not names: if a name were listed twice, a search by name could return
    // only one of the two rows and the check would fail for the other.
    EXPECT_EQ(sim::FindAction(action.name), &action);
    EXPECT_NE(std::string(action.summary), "") << action.name;
  }
  EXPECT_EQ(names.size(), sim::Actions().count);
  // Near misses as well as plain unknowns: the search is sensitive to case and to a trailing
  // blank, and the click prefix alone does not make a handler.
  for (const char* unknown : {"", "Clicked_Nobody", "initsummary", "InitSummary "}) {
    EXPECT_EQ(sim::FindAction(unknown), nullptr) << '"' << unknown << '"';
  }
}

TEST(ActionList, ClickHandlersServeTheCheckboxOfTheirFeature) {
  std::size_t clicks = 0;
  for (const sim::ActionRow& action : sim::Actions()) {
    const bool click = std::string(action.role) == "click";
    // Checked in both directions: a click handler must name a feature, and an action of another
    // role must not.
    EXPECT_EQ(click, action.feature != nullptr) << action.name;
    if (!click) {
      EXPECT_EQ(sim::CheckboxServed(action), "") << action.name;
      continue;
    }
    ++clicks;
    EXPECT_EQ(std::string(action.name), std::string("Clicked_") + action.feature);
    const std::string checkbox = sim::CheckboxServed(action);
    // Widening character by character is exact because checkbox names are plain ASCII. The row
    // must be found again by the very name it gave.
    EXPECT_EQ(sim::FindClickHandler(std::u16string(checkbox.begin(), checkbox.end())), &action) << checkbox;
  }
  EXPECT_EQ(clicks, 9u);
  EXPECT_EQ(sim::CheckboxServed(*sim::FindAction("Clicked_TavroAdminTool")), "TAVROADMINTOOL");
  // "TavroWS" is the feature id; the search wants the checkbox name, which is in capitals.
  for (const char16_t* other : {u"", u"TavroWS", u"XP", u"TAVROWS "}) {
    EXPECT_EQ(sim::FindClickHandler(other), nullptr);
  }
}

// Entry points that take down what they were called with.
kvsuite::HostObject* g_host = nullptr;
// Globals, because the entry points are plain functions called through an address and have no
// other way to hand back what they received.
VARIANT_BOOL* g_verdict = nullptr;
int g_calls = 0;

// The answers 21 and 22 differ, so the returned value tells which function ran and that its result
// came through.
HRESULT KV_STDCALL HostOnly(kvsuite::HostObject* host) {
  ++g_calls;
  g_host = host;
  return 21;
}

HRESULT KV_STDCALL HostAndVerdict(kvsuite::HostObject* host, VARIANT_BOOL* verdict) {
  ++g_calls;
  g_host = host;
  g_verdict = verdict;
  return 22;
}

TEST(ActionList, CallsAnActionInItsShape) {
  kvsuite::HostObject host{};
  VARIANT_BOOL verdict = 0;
  const sim::ActionRow hostOnly = {"A", sim::ActionShape::kHostOnly, "sample", nullptr, "a"};
  const sim::ActionRow withVerdict = {"B", sim::ActionShape::kHostAndVerdict, "sample", nullptr, "b"};

  // Neither row is in the list, so the shape alone decides how the address is called. A verdict is
  // offered here too and has to be left out: with 32-bit stdcall the callee removes its own
  // arguments, and one too many would unbalance the stack.
  EXPECT_EQ(sim::CallAction(hostOnly, reinterpret_cast<void*>(&HostOnly), &host, &verdict), 21);
  EXPECT_EQ(g_host, &host);
  EXPECT_EQ(sim::CallAction(withVerdict, reinterpret_cast<void*>(&HostAndVerdict), &host, &verdict), 22);
  EXPECT_EQ(g_verdict, &verdict);
  // Null pointers are handed on as they are. The globals still hold the addresses from the calls
  // above, so they become null only if this call really passes null.
  EXPECT_EQ(sim::CallAction(withVerdict, reinterpret_cast<void*>(&HostAndVerdict), nullptr, nullptr), 22);
  EXPECT_EQ(g_host, nullptr);
  EXPECT_EQ(g_verdict, nullptr);
  EXPECT_EQ(g_calls, 3);

  std::size_t verdicts = 0;
  // Each comparison adds 0 or 1, which counts the actions that take a verdict.
  for (const sim::ActionRow& action : sim::Actions()) verdicts += action.shape == sim::ActionShape::kHostAndVerdict;
  EXPECT_EQ(verdicts, 1u);
  EXPECT_EQ(sim::FindAction("KVSuiteExt_Evaluate")->shape, sim::ActionShape::kHostAndVerdict);
}

}  // namespace
