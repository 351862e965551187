// The stack guard at work under the loader, each case in a process of its own
// (GuardProbe.cpp): an overflow ends the process with the cookie-failure
// status instead of returning into the overwritten address, and every load
// of a hardened DLL gets a guard of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Hardening/ProbeRun.h"
#include "ImportPatch.h"
#include "Support/Module.h"

namespace {

// Windows' own values, written here apart from the module's: the guard a
// loader replaces, and the status of a process ended by a failed cookie.
constexpr uintptr_t kDefaultGuard = 0xBB40E64Eu;
constexpr DWORD kStackBufferOverrun = 0xC0000409u;

probe::Run RunProbe(const std::string& arguments) { return probe::RunBeside("GuardProbe.exe", arguments); }

struct OverflowCase {
  const char* name;
  const char* dll;
  DWORD status;
};

// Without cookies the function returns into 0x41414141, its copied 'A's.
const OverflowCase kOverflows[] = {
    {"Hardened", "GuardFixture.dll", kStackBufferOverrun},
    {"WithoutCookies", "UnguardedFixture.dll", static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)},
};

class StackOverflow : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(StackOverflow, EndsTheProcessWithItsStatus) {
  probe::NoDebuggerOnCrash();
  const probe::Run run = RunProbe(std::string(GetParam().dll) + " overflow");
  EXPECT_EQ(run.exitCode, GetParam().status) << std::hex << "exit status 0x" << run.exitCode << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Hardening, StackOverflow, ::testing::ValuesIn(kOverflows),
                         [](const auto& info) { return std::string(info.param.name); });

// The end that Windows 7 and earlier take, without the fast-fail interrupt,
// is a row of the platform-behaviour table (StackGuard_TerminateProcess):
// the probe answers the feature check as those systems do.
// The Windows version itself, which no compatibility layer or manifest
// changes: ntdll's own answer.
DWORD WindowsMajorVersion() {
  struct VersionRecord {
    ULONG size, major, minor, build, platform;
    WCHAR servicePack[128];
  } version = {sizeof(VersionRecord), 0, 0, 0, 0, {}};
  using GetVersion = LONG(WINAPI*)(VersionRecord*);
  const auto get = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
  return get != nullptr && get(&version) == 0 ? version.major : 0;
}

// The control-flow guard at work: GuardCallProbe.exe, hardened as the DLL
// is, makes an indirect call to an address that its guard's table does not
// list. Windows 10 ends it there with a fast fail.
TEST(ControlFlowGuard, AnUnlistedIndirectTargetEndsTheProcess) {
  probe::NoDebuggerOnCrash();
  const probe::Run run = probe::RunBeside("GuardCallProbe.exe", "");
  if (probe::UnderWine()) {
    // The probe itself works: the call is made, and returns.
    EXPECT_EQ(run.exitCode, 3u) << run.output;
    EXPECT_NE(run.output.find("unlisted target returned 7"), std::string::npos) << run.output;
    GTEST_SKIP() << "Wine reads the guard's table but does not enforce it: the unlisted call returned";
  }
  if (WindowsMajorVersion() < 10)
    GTEST_SKIP() << "the control-flow guard is enforced from Windows 10 on (8.1 Update 3)";
  EXPECT_EQ(run.exitCode, kStackBufferOverrun) << std::hex << "exit status 0x" << run.exitCode << "\n" << run.output;
  EXPECT_EQ(run.output.find("unlisted target returned"), std::string::npos) << run.output;
}

// The fixture's failure path is the module's own (Frame/StackGuard.cpp): the
// shipped DLL imports the same two functions for it.
TEST(StackGuardEnd, TheModuleImportsBothEnds) {
  ASSERT_TRUE(module::Load());
  const std::vector<std::string> imports = ListImports(module::Handle(), "kernel32.dll");
  for (const char* function : {"IsProcessorFeaturePresent", "TerminateProcess"}) {
    bool found = false;
    for (const std::string& import : imports) found = found || import.substr(import.find('!') + 1) == function;
    EXPECT_TRUE(found) << function;
  }
}

// The guards of two loads in one process, the DLL freed in between. Wine
// derives the value from the process and the time, so two processes that
// follow each other closely can be given the same one; loads within one
// process are what it tells apart.
std::vector<unsigned long> GuardsOfTwoLoads(const char* dll) {
  std::vector<unsigned long> guards;
  const probe::Run run = RunProbe(std::string(dll) + " guard");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  std::istringstream lines(run.output);
  std::string label;
  std::string value;
  while (lines >> label >> value) {
    if (label == "guard") guards.push_back(std::stoul(value, nullptr, 16));
  }
  return guards;
}

class LoadGuard : public ::testing::TestWithParam<const char*> {};

TEST_P(LoadGuard, DiffersFromLoadToLoadAndFromTheDefault) {
  const std::vector<unsigned long> guards = GuardsOfTwoLoads(GetParam());
  ASSERT_EQ(guards.size(), 2u);
  for (unsigned long guard : guards) {
    EXPECT_NE(guard, kDefaultGuard) << "the loader left the default guard";
    EXPECT_NE(guard, 0u);
  }
  EXPECT_NE(guards[0], guards[1]) << "two loads got the same guard";
}

INSTANTIATE_TEST_SUITE_P(Hardening, LoadGuard, ::testing::Values("KVSuiteExt.dll", "GuardFixture.dll"),
                         [](const auto& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
