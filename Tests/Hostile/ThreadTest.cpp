// Hosts that break the one-call-at-a-time rule: several threads, each with a
// host object of its own, call the module's actions at once. The module must
// not crash, leak, free a string twice or keep a reference, and every
// action must still log a verdict that matches what it stored.
// KV_THREAD_ROUNDS sets how often each thread goes through its actions (for
// long runs; the default keeps the suite quick).
#include <cstdlib>
#include <thread>

#include "Hostile/HostileHost.h"
#include "Support/ActionTest.h"

#if !defined(_WIN32)
#include "kvplatform/Control.h"
#endif

namespace {

using hostile::Entry;
using hostile::HostileHost;

struct ThreadCase {
  const char* name;
  unsigned threads;
  std::vector<std::string> actions;  // empty: all of them
  unsigned rounds;                   // by default
};

const ThreadCase kThreadCases[] = {
    // The sample actions against each other, which share the module's only state.
    {"TwoHostsValidateAndEvaluate", 2, {"KVSuiteExt_Validate", "KVSuiteExt_Evaluate"}, 500},
    {"EightHostsCallEveryAction", 8, {}, 20},
};

void PrintTo(const ThreadCase& c, std::ostream* out) { *out << c.name; }

unsigned Rounds(const ThreadCase& c) {
  const char* rounds = std::getenv("KV_THREAD_ROUNDS");
  return rounds != nullptr ? static_cast<unsigned>(std::strtoul(rounds, nullptr, 10)) : c.rounds;
}

// What one thread saw.
struct Outcome {
  unsigned calls = 0;
  std::vector<std::string> failures;
};

void RunThread(const std::vector<Entry>& actions, unsigned rounds, Outcome* outcome) {
  HostileHost host;
  for (unsigned round = 0; round < rounds; ++round) {
    for (const Entry& action : actions) {
      VARIANT_BOOL verdict = 0x1234;
      const HRESULT result = hostile::Call(action, host.object(), &verdict);
      ++outcome->calls;
      const std::string name = action.row->name;
      if (result != S_OK) outcome->failures.push_back(name + " returned " + std::to_string(result));
      if (name == "KVSuiteExt_Evaluate") {
        const std::u16string wanted = verdict == VARIANT_TRUE    ? u"KVSuiteExt_Evaluate: condition is true"
                                      : verdict == VARIANT_FALSE ? u"KVSuiteExt_Evaluate: condition is false"
                                                                 : u"";
        if (host.lastLog() != wanted) outcome->failures.push_back("the verdict does not match its log line");
      }
    }
  }
  if (host.references() != 0) outcome->failures.push_back("interface references kept");
  for (const std::string& fault : host.faults()) outcome->failures.push_back(fault);
}

class Threads : public ActionTest, public ::testing::WithParamInterface<ThreadCase> {
 protected:
  void SetUp() override {
    module::Unload();
    ActionTest::SetUp();
#if !defined(_WIN32)
    kvplatform::ShareAcrossThreads();
#endif
    // Registry opens arrive on every thread: nothing may note them in the fixture's host.
    testplatform::SetKeyOpenObserver(nullptr);
    Install(Product::kWorkstation);
    Install(Product::kAdminTools);
  }
  void TearDown() override {
    module::Unload();
    ActionTest::TearDown();
  }
};

TEST_P(Threads, HoldWithoutCrashLeakOrDoubleFree) {
  const ThreadCase& c = GetParam();
  std::vector<Entry> actions;
  for (const Entry& entry : hostile::ModuleEntries()) {
    if (c.actions.empty() || std::find(c.actions.begin(), c.actions.end(), entry.row->name) != c.actions.end()) {
      actions.push_back(entry);
    }
  }
  ASSERT_EQ(actions.size(), c.actions.empty() ? 23u : c.actions.size());
  const long before = testplatform::LiveStrings();
  const unsigned rounds = Rounds(c);
  std::vector<Outcome> outcomes(c.threads);
  std::vector<std::thread> threads;
  for (Outcome& outcome : outcomes) threads.emplace_back(RunThread, std::cref(actions), rounds, &outcome);
  for (std::thread& thread : threads) thread.join();

  unsigned calls = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    calls += outcomes[i].calls;
    EXPECT_EQ(outcomes[i].failures, std::vector<std::string>{}) << "thread " << i;
  }
  EXPECT_EQ(calls, c.threads * rounds * actions.size());
  // The module keeps the two values of the last Validate, nothing else.
  EXPECT_EQ(testplatform::LiveStrings(), before + 2);
  EXPECT_EQ(testplatform::BadFrees(), 0u);
  RecordProperty("calls", static_cast<int>(calls));
}

INSTANTIATE_TEST_SUITE_P(Hostile, Threads, ::testing::ValuesIn(kThreadCases),
                         [](const ::testing::TestParamInfo<ThreadCase>& info) { return std::string(info.param.name); });

}  // namespace
