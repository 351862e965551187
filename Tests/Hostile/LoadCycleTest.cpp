// A host that loads and unloads the module over and over, each time letting
// KVSuiteExt_Validate keep its values: every unload frees them, nothing
// grows. KV_LOAD_CYCLES sets the number of cycles for long runs.
#include <cstdlib>

#include "Support/ActionTest.h"

namespace {

unsigned Cycles() {
  const char* cycles = std::getenv("KV_LOAD_CYCLES");
  return cycles != nullptr ? static_cast<unsigned>(std::strtoul(cycles, nullptr, 10)) : 200;
}

class LoadCycles : public FreshModuleTest {};

TEST_F(LoadCycles, EveryUnloadFreesWhatTheModuleKept) {
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "hello, world");
  const long before = testplatform::LiveStrings();
  const unsigned cycles = Cycles();
  for (unsigned cycle = 0; cycle < cycles; ++cycle) {
    ASSERT_TRUE(module::Load());
    ASSERT_EQ(Run("KVSuiteExt_Validate"), S_OK);
    ASSERT_EQ(testplatform::LiveStrings(), before + 2) << "cycle " << cycle;
    module::Unload();
    ASSERT_EQ(testplatform::LiveStrings(), before) << "cycle " << cycle;
    host.ClearCalls();
  }
  EXPECT_EQ(testplatform::BadFrees(), 0u);
  RecordProperty("cycles", static_cast<int>(cycles));
}

}  // namespace
