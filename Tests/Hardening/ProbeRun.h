// Runs a probe program that sits beside the test program and waits for it:
// its exit status and what it wrote on standard output and error.
#pragma once

#include <windows.h>

#include <string>

namespace probe {

struct Run {
  DWORD exitCode = 0;
  std::string output;
};

Run RunBeside(const std::string& program, const std::string& arguments);

// An unhandled exception in a probe must end it, not start a debugger.
void NoDebuggerOnCrash();

// Whether this process runs under Wine, which names its version in ntdll.
bool UnderWine();

}  // namespace probe
