// The stack guard at work under the loader, each case in a process of its own
// (GuardProbe.cpp): an overflow ends the process with the cookie-failure
// status instead of returning into the overwritten address, and every load
// of a hardened DLL gets a guard of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "setuphostsim/Module.h"

namespace {

// Windows' own values, written here apart from the module's: the guard a
// loader replaces, and the status of a process ended by a failed cookie.
constexpr uintptr_t kDefaultGuard = 0xBB40E64Eu;
constexpr DWORD kStackBufferOverrun = 0xC0000409u;

struct ProbeRun {
  DWORD exitCode = 0;
  std::string output;
};

// Runs GuardProbe.exe with `arguments` and waits for it.
ProbeRun RunProbe(const std::string& arguments) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ProbeRun run;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  std::string command = "\"" + sim::Module::NextToProgram("GuardProbe.exe") + "\" " + arguments;
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (started) {
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read != 0) run.output.append(buffer, read);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return run;
}

// An unhandled exception in the probe must end it, not start a debugger.
void NoDebuggerOnCrash() {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExA(key, "Debugger", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
  RegCloseKey(key);
}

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
  NoDebuggerOnCrash();
  const ProbeRun run = RunProbe(std::string(GetParam().dll) + " overflow");
  EXPECT_EQ(run.exitCode, GetParam().status) << std::hex << "exit status 0x" << run.exitCode << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Hardening, StackOverflow, ::testing::ValuesIn(kOverflows),
                         [](const auto& info) { return std::string(info.param.name); });

// The guards of two loads in one process, the DLL freed in between. Wine
// derives the value from the process and the time, so two processes that
// follow each other closely can be given the same one; loads within one
// process are what it tells apart.
std::vector<unsigned long> GuardsOfTwoLoads(const char* dll) {
  std::vector<unsigned long> guards;
  const ProbeRun run = RunProbe(std::string(dll) + " guard");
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
