// The DLL as the Windows loader runs it: thread notifications turned off (so
// no host thread calls the entry point), and the sample values freed when
// FreeLibrary unloads it. What happens at process exit is watched from a
// program of its own (ExitProbe.cpp), since it can only be seen as the
// process ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Loader/EntryWatch.h"
#include "Support/ActionTest.h"
#include "setuphostsim/Module.h"

namespace {

struct LoadedDll {
  const char* file;
  bool quiet;  // its thread notifications are off
};

// The fixture DLL keeps the C runtime's start-up: it shows what the test
// sees when a DLL cannot turn its thread notifications off.
const LoadedDll kDlls[] = {{"KVSuiteExt.dll", true}, {"ThreadDataFixture.dll", false}};

void PrintTo(const LoadedDll& dll, std::ostream* out) { *out << dll.file; }

class ThreadNotifications : public ::testing::TestWithParam<LoadedDll> {
 protected:
  void SetUp() override { module::Unload(); }
};

TEST_P(ThreadNotifications, ReachTheEntryPointOnlyWhereTheyCouldNotBeTurnedOff) {
  const std::string path = sim::Module::NextToProgram(GetParam().file);
  HMODULE dll = LoadLibraryA(path.c_str());
  ASSERT_NE(dll, nullptr) << path;
  ASSERT_TRUE(loader::WatchEntry(dll)) << "the loader's record of the entry point was not found";
  constexpr LONG kThreads = 4;
  std::vector<std::thread> threads;
  for (LONG i = 0; i < kThreads; ++i) threads.emplace_back([] {});
  for (std::thread& thread : threads) thread.join();
  const LONG expected = GetParam().quiet ? 0 : kThreads;
  EXPECT_EQ(loader::Counts().threadAttaches, expected);
  EXPECT_EQ(loader::Counts().threadDetaches, expected);
  // What the DLL's own call at attach was told: Windows refuses it to a DLL
  // with a TLS directory, and answers the same every time.
  EXPECT_EQ(DisableThreadLibraryCalls(dll) != FALSE, GetParam().quiet);
  FreeLibrary(dll);
  EXPECT_EQ(loader::Counts().processDetaches, 1);
  EXPECT_FALSE(loader::Counts().detachReservedSet) << "FreeLibrary passes a null reserved";
}

INSTANTIATE_TEST_SUITE_P(Loader, ThreadNotifications, ::testing::ValuesIn(kDlls),
                         [](const ::testing::TestParamInfo<LoadedDll>& info) {
                           return std::string(info.param.quiet ? "Module" : "RuntimeStartUp");
                         });

class ModuleUnload : public ActionTest {
 protected:
  void SetUp() override {
    module::Unload();
    ActionTest::SetUp();
  }
};

long g_liveAfterDetach = -1;

TEST_F(ModuleUnload, ByFreeLibraryFreesBothSampleValuesInTheDetach) {
  ASSERT_TRUE(loader::WatchEntry(module::Handle()));
  loader::SetAfterDetach([] { g_liveAfterDetach = testplatform::LiveStrings(); });
  host.SetValue("Param1", "blah");
  host.SetValue("Param2", "hello, world");
  const long before = testplatform::LiveStrings();
  ASSERT_EQ(Run("KVSuiteExt_Validate"), S_OK);
  ASSERT_EQ(testplatform::LiveStrings(), before + 2);
  module::Unload();
  loader::SetAfterDetach(nullptr);
  EXPECT_EQ(loader::Counts().processDetaches, 1);
  EXPECT_FALSE(loader::Counts().detachReservedSet);
  EXPECT_EQ(g_liveAfterDetach, before);
}

}  // namespace
