// The sample actions: two parameters kept between calls, a fixed condition
// over them, and a fixed message box.
#include "Support/ActionTest.h"

namespace {

// Every test starts from a freshly loaded module, whose two values are absent.
class SampleTest : public FreshModuleTest {
 protected:
  // Goes to the module directly, because this action also takes a place for its verdict while Run
  // is given only an action name.
  HRESULT Evaluate(VARIANT_BOOL* verdict) { return module::Evaluate()(host.object(), verdict); }
};

TEST_F(SampleTest, ValidateReadsBothValuesAndLogsThem) {
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "hello, world");
  EXPECT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  EXPECT_EQ(host.Calls(), (HostCalls{GetValue("Param1"), GetValue("Param2"),
                                     Log("KVSuiteExt_Validate: Param1: 'blah', Param2: 'hello, world'")}));
}

TEST_F(SampleTest, ValidateLogsAbsentValuesAsEmptyAndStopsAtANul) {
  // The explicit length 6 keeps the NUL inside the value: t, e, NUL, s, t, 2. Built from the
  // literal alone, the string would already end after "te" and the test would say nothing about
  // how the module logs it.
  host.SetValue("Param2", std::string("te\0st2", 6));
  EXPECT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  EXPECT_EQ(host.Log(), std::vector<std::string>{"KVSuiteExt_Validate: Param1: '', Param2: 'te'"});
}

TEST_F(SampleTest, EvaluateBeforeAnyValidateIsFalse) {
  // 0x1234 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a verdict that is left unwritten
  // fails the check below.
  VARIANT_BOOL verdict = 0x1234;
  EXPECT_EQ(Evaluate(&verdict), S_OK);
  EXPECT_EQ(verdict, VARIANT_FALSE);
  EXPECT_EQ(host.Calls(), HostCalls{Log("KVSuiteExt_Evaluate: condition is false")});
}

struct ConditionCase {
  const char* param1;  // null: absent
  const char* param2;
  bool holds;
};

// The condition holds when Param1 is "blah" or "test2" and Param2 is "blah" or "hello, world",
// which gives the four true rows. The comparison is exact: a capital letter or a trailing blank is
// enough to make it false, and the two sets are not interchangeable.
const ConditionCase kConditions[] = {
    {"blah", "blah", true},
    {"test2", "hello, world", true},
    {"blah", "hello, world", true},
    {"test2", "blah", true},
    {"blah", "test2", false},
    {"Blah", "blah", false},
    {"blah ", "blah", false},
    {"test2", "Hello, world", false},
    {nullptr, "blah", false},
    {"blah", nullptr, false},
    {"", "", false},
    {"hello, world", "blah", false},
};

class Condition : public SampleTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(Condition, HoldsOnlyForTheFixedPairs) {
  const ConditionCase& c = GetParam();
  if (c.param1) host.SetValue("Param1", c.param1);
  if (c.param2) host.SetValue("Param2", c.param2);
  ASSERT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  // Drops the reads and the log line of Validate. The list compared at the end then also shows
  // that Evaluate works from the kept values and does not ask the host for them again.
  host.ClearCalls();
  for (int call = 0; call < 2; ++call) {  // values stay between Validate calls
    VARIANT_BOOL verdict = 0x1234;
    EXPECT_EQ(Evaluate(&verdict), S_OK);
    EXPECT_EQ(verdict, c.holds ? VARIANT_TRUE : VARIANT_FALSE);
  }
  const std::string line = c.holds ? "KVSuiteExt_Evaluate: condition is true"
                                   : "KVSuiteExt_Evaluate: condition is false";
  EXPECT_EQ(host.Calls(), (HostCalls{Log(line), Log(line)}));
}

INSTANTIATE_TEST_SUITE_P(Samples, Condition, ::testing::ValuesIn(kConditions));

TEST_F(SampleTest, EvaluateComparesParam2OnlyWhenParam1Matches) {
  // Each comparison allocates its constant: a Param1 that matches neither
  // constant costs two comparisons, one that matches the first one costs one
  // more for Param2.
  host.SetValue("Param1", "nope");
  Run("KVSuiteExt_Validate");
  VARIANT_BOOL verdict = 0;
  // Reset after Validate, so that the count covers the allocations of Evaluate alone.
  testplatform::ResetCounters();
  Evaluate(&verdict);
  const unsigned mismatch = testplatform::AllocationsAttempted();
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "blah");
  Run("KVSuiteExt_Validate");
  testplatform::ResetCounters();
  Evaluate(&verdict);
  // If the first run made n attempts, this one must make n + 1: the two failed comparisons come
  // off, one is added for Param1 and two for Param2. What both runs share is already inside
  // mismatch.
  EXPECT_EQ(testplatform::AllocationsAttempted(), mismatch - 2 + 1 + 2);
}

TEST_F(SampleTest, EvaluateWithoutABooleanAsksNothing) {
  EXPECT_EQ(Evaluate(nullptr), E_POINTER);
  // Reference calls are listed too, so the empty list means that the null pointer is refused
  // before the host is touched in any recorded way.
  EXPECT_EQ(host.Calls(/*withReferences=*/true), HostCalls{});
}

TEST_F(SampleTest, ValidateThatFailsAfterItsFirstReadKeepsTheNewParam1) {
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "blah");
  ASSERT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  host.SetValue("Param1", "test2");
  host.SetValue("Param2", "hello, world");
  host.ClearCalls();
  // Armed last, after the successful Validate, so that the failure falls into the second run.
  testplatform::FailAllocationAt(2);  // the name "Param2"
  EXPECT_EQ(Run("KVSuiteExt_Validate"), E_OUTOFMEMORY);
  EXPECT_EQ(host.Calls(), HostCalls{GetValue("Param1")});
  // Param1 is the new value and Param2 was emptied before its read: false.
  VARIANT_BOOL verdict = 0x1234;
  EXPECT_EQ(Evaluate(&verdict), S_OK);
  // An old Param2 would show here: "test2" with the earlier "blah" is one of the pairs that hold,
  // so the verdict would be true.
  EXPECT_EQ(verdict, VARIANT_FALSE);
}

TEST_F(SampleTest, ValidateThatFailsBeforeItsFirstReadHasEmptiedParam1) {
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "blah");
  ASSERT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  host.ClearCalls();
  testplatform::FailAllocationAt(1);  // the name "Param1"
  EXPECT_EQ(Run("KVSuiteExt_Validate"), E_OUTOFMEMORY);
  EXPECT_EQ(host.Calls(), HostCalls{});
  // The kept "blah" was emptied before the host was asked: with Param2 still
  // "blah" the condition would hold over the old Param1.
  VARIANT_BOOL verdict = 0x1234;
  EXPECT_EQ(Evaluate(&verdict), S_OK);
  EXPECT_EQ(verdict, VARIANT_FALSE);
  EXPECT_EQ(host.Log(), std::vector<std::string>{"KVSuiteExt_Evaluate: condition is false"});
}

TEST_F(SampleTest, UnloadingFreesBothValues) {
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "hello, world");
  // Taken after the host has its values, so that only strings kept by the module add to it.
  const long before = testplatform::LiveStrings();
  ASSERT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  // Exactly the two kept values remain; the names and the log text that Validate needed on the way
  // are gone again.
  EXPECT_EQ(testplatform::LiveStrings(), before + 2);
  module::Unload();
  EXPECT_EQ(testplatform::LiveStrings(), before);
  EXPECT_EQ(testplatform::BadFrees(), 0u);
}

class MessageBoxResult : public SampleTest, public ::testing::WithParamInterface<HRESULT> {};

TEST_P(MessageBoxResult, IsWhatTheHostsMessageBoxReturned) {
  host.showMessageResult = GetParam();
  EXPECT_EQ(Run("ShowMessageBox"), GetParam());
  EXPECT_EQ(host.Calls(), (HostCalls{{"ShowMessage", {"Hello", "DLL Action", "0", "0"}}}));
}

// S_FALSE is a success code other than S_OK, so it shows that the result is passed on as it is and
// not reduced to success or failure.
INSTANTIATE_TEST_SUITE_P(Samples, MessageBoxResult, ::testing::Values(S_OK, S_FALSE, E_FAIL, E_OUTOFMEMORY));

}  // namespace
