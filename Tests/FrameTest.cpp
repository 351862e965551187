// The action frame, for every action: what a missing host object or
// interface gives, and the idioms every action is built from. The allocation
// failures at each point are in AllocationSweepTest.cpp.
#include "Support/ActionTest.h"

namespace {

// Hides the one difference in signature: KVSuiteExt_Evaluate takes a second argument for its
// verdict, which is dropped here because these tests look at the result and the calls alone.
HRESULT RunAny(const std::string& action, FakeHost& host) {
  if (action == "KVSuiteExt_Evaluate") {
    VARIANT_BOOL verdict = 0x1234;
    return module::Evaluate()(host.object(), &verdict);
  }
  return module::Action(action)(host.object());
}

// Evaluate has to be added by hand, since the module helper lists only the actions that take the
// host object alone.
std::vector<std::string> AllActions() {
  std::vector<std::string> names = module::SingleArgumentActions();
  names.push_back("KVSuiteExt_Evaluate");
  return names;
}

// States which interface an action must ask for; an action that asks for the basic one has to be
// named here, or the two refusal tests expect the wrong interface.
bool UsesBasicInterface(const std::string& action) {
  return action == "KVSuiteExt_Validate" || action == "KVSuiteExt_Evaluate";
}

class EveryAction : public ActionTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EveryAction, IsExportedUnderItsPlainName) {
  if (GetParam() == "KVSuiteExt_Evaluate") {
    EXPECT_NE(module::Evaluate(), nullptr);
  } else {
    EXPECT_NE(module::Action(GetParam()), nullptr);
  }
}

TEST_P(EveryAction, NullHostObjectGivesPointerError) {
  if (GetParam() == "KVSuiteExt_Evaluate") {
    // 0x1234 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so any store to the verdict would
    // show.
    VARIANT_BOOL verdict = 0x1234;
    EXPECT_EQ(module::Evaluate()(nullptr, &verdict), E_POINTER);
    EXPECT_EQ(verdict, 0x1234);
  } else {
    EXPECT_EQ(module::Action(GetParam())(nullptr), E_POINTER);
  }
}

TEST_P(EveryAction, HostWithoutItsInterfaceGivesInvalidArgumentAndNoOtherCall) {
  host.refuseHostApi = true;
  host.refuseHostApiBasic = true;
  EXPECT_EQ(RunAny(GetParam(), host), E_INVALIDARG);
  const std::string wanted = UsesBasicInterface(GetParam()) ? "HostApiBasic" : "HostApi";
  // The exact list rules out a second query for the other interface and a Release of a pointer
  // that was never given.
  EXPECT_EQ(host.Calls(/*withReferences=*/true), (HostCalls{{"QueryInterface", {wanted}}}));
}

TEST_P(EveryAction, AsksForTheOtherInterfaceInVain) {
  // Each action wants exactly one of the two interfaces; the other one on
  // offer must not be taken instead.
  const bool basic = UsesBasicInterface(GetParam());
  // Only the wanted interface is refused. For KVSuiteExt_Validate, basic is true, so HostApi stays
  // on offer and HostApiBasic is refused.
  host.refuseHostApi = !basic;
  host.refuseHostApiBasic = basic;
  EXPECT_EQ(RunAny(GetParam(), host), E_INVALIDARG);
  EXPECT_EQ(host.Calls(), HostCalls{});
}

TEST_P(EveryAction, InterfaceCountsAsObtainedByItsPointerAlone) {
  // The query reports failure although it hands over a pointer; the action must go on, which the
  // non-empty call list confirms.
  host.failingQueryResult = true;
  EXPECT_EQ(RunAny(GetParam(), host), S_OK);
  EXPECT_NE(host.Calls(), HostCalls{});
}

TEST_P(EveryAction, HoldsOneReferenceAndReleasesItOnce) {
  RunAny(GetParam(), host);
  const HostCalls calls = host.Calls(/*withReferences=*/true);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().operation, "QueryInterface");
  EXPECT_EQ(calls.back(), (HostCall{"Release", {}}));
  int balance = 0;
  for (const HostCall& call : calls) {
    if (call.operation == "QueryInterface" || call.operation == "AddRef") ++balance;
    if (call.operation == "Release") --balance;
    // Checked after each call, because a Release that comes too early could still be balanced by a
    // later AddRef and leave the total at zero.
    EXPECT_GE(balance, 0);
  }
  EXPECT_EQ(balance, 0);
}

TEST_P(EveryAction, IgnoresTheResultsOfHostOperations) {
  // A second host on which everything succeeds supplies the expected calls; the failing host must
  // see the same ones in the same order.
  FakeHost succeeding;
  Observe(succeeding);
  RunAny(GetParam(), succeeding);
  Observe(host);
  host.operationResult = E_FAIL;
  host.showMessageResult = E_FAIL;
  // ShowMessageBox is the exception: it hands the result of the host's message call back to its
  // caller.
  const HRESULT expected = GetParam() == "ShowMessageBox" ? E_FAIL : S_OK;
  EXPECT_EQ(RunAny(GetParam(), host), expected);
  EXPECT_EQ(host.Calls(), succeeding.Calls());
}

TEST_P(EveryAction, RemembersNothingBetweenTwoRuns) {
  RunAny(GetParam(), host);
  const HostCalls first = host.Calls();
  // Drops the recorded calls of the first run so that the second list can be compared with it
  // alone.
  host.ClearCalls();
  RunAny(GetParam(), host);
  EXPECT_EQ(host.Calls(), first);
}

INSTANTIATE_TEST_SUITE_P(Frame, EveryAction, ::testing::ValuesIn(AllActions()),
                         [](const auto& info) { return info.param; });

TEST_F(ActionTest, ShortConversionOfADialogNameCountsAsAllocationFailure) {
  for (const char* action : {"ShowDriversModal", "ShowMaintDriversModal", "ShowMessageBox"}) {
    SCOPED_TRACE(action);
    // A new host for each action, so that the empty call list and the reference count speak for
    // that action only.
    FakeHost fresh;
    testplatform::ShortenConversionAt(1);
    EXPECT_EQ(module::Action(action)(fresh.object()), E_OUTOFMEMORY);
    EXPECT_EQ(fresh.Calls(), HostCalls{});
    EXPECT_EQ(fresh.References(), 0);
    // Switches the shortening off again so that it does not reach into later conversions.
    testplatform::ShortenConversionAt(0);
  }
}

// The idioms, seen through the simplest action that uses them all.
TEST_F(ActionTest, AbsentValueIsLoggedEmptyAndIsNoTick) {
  // With the feature installed, an absent box must act as a cleared one and ask for "remove".
  host.Set("FEATURE[CardReaders].installState", "1");
  EXPECT_EQ(Run("Clicked_CardReaders"), S_OK);
  EXPECT_EQ(host.Calls(),
            (HostCalls{Get("CARDREADERS"), Log("CARDREADERS = ''"), Get("FEATURE[CardReaders].installState"),
                       Set("FEATURE[CardReaders].actionState", "remove")}));
}

TEST_F(ActionTest, ValueIsLoggedUpToAnEmbeddedNul) {
  // The length 5 is needed: without it the string would be built only up to the NUL and hold just
  // "tr".
  host.SetWide("CARDREADERS", std::u16string(u"tr\0ue", 5));
  host.Set("FEATURE[CardReaders].installState", "0");
  EXPECT_EQ(Run("Clicked_CardReaders"), S_OK);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{"CARDREADERS = 'tr'"}));
}

TEST_F(ActionTest, HostThatAnswersNothingReadsAsEmpty) {
  host.Set("CARDREADERS", "true");
  host.Set("FEATURE[CardReaders].installState", "0");
  // Set after the values are stored, so they exist but do not reach the action. Had the stored "0"
  // been read, a cleared box would have written "" instead of "remove".
  host.answerNothing = true;
  EXPECT_EQ(Run("Clicked_CardReaders"), S_OK);
  // Absent box: not ticked; absent install state: installed.
  EXPECT_EQ(host.Get("FEATURE[CardReaders].actionState"), "remove");
  EXPECT_EQ(host.Log(), (std::vector<std::string>{"CARDREADERS = ''"}));
}

TEST_F(ActionTest, UnicodeValuesTravelUnchanged) {
  host.Set("CARDREADERS", u8"tr\u00fce \u6e05\u9664");
  host.Set("FEATURE[CardReaders].installState", "0");
  EXPECT_EQ(Run("Clicked_CardReaders"), S_OK);
  EXPECT_EQ(host.Log(), (std::vector<std::string>{u8"CARDREADERS = 'tr\u00fce \u6e05\u9664'"}));
}

}  // namespace
