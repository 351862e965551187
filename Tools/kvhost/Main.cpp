// kvhost: loads the module, plays the SetupHost's part around it on a
// simulated computer, and shows what the module did.
//   kvhost list [SECTION]...
//   kvhost run ACTION [NAME=VALUE]... [computer and host options]
//   kvhost play SCENARIO... [--json] [--junit FILE] [--html FILE] [--quiet] [--update]
//   kvhost explore [ACTION]... [--format FORMAT] [--all-languages] [--html FILE]
//   kvhost diff A B [ACTION]...
// Exit status: 0 done, 1 an unmet expectation (or a missing action), 2 bad
// input, a module that cannot be loaded or output that cannot be written;
// 70 a crash (Crash.h).
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "Crash.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "Text.h"

namespace kvhost {
namespace {

int Main(const std::vector<std::string>& args) {
  Console console;
  ExitStatus status = ExitStatus::kDone;
  try {
    const CommandLine line = ParseCommandLine(args);
    if (!line.text.empty()) {
      console.Out(line.text);
    } else {
      status = line.command->run(line.options, console);
    }
  } catch (const InputError& error) {
    console.Problems(error.what());
    status = ExitStatus::kBadInput;
  } catch (const std::exception& error) {
    // Not a case that kvhost knows by name, but still bad input, never an unmet expectation.
    console.Problem(InputError(std::string("cannot go on: ") + error.what()).what());
    status = ExitStatus::kBadInput;
  }
  if (!console.outputFailure().empty()) {
    console.Problem("cannot write to standard output: " + console.outputFailure());
    return Code(ExitStatus::kBadInput);
  }
  return Code(status);
}

}  // namespace
}  // namespace kvhost

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
  kvhost::ExitOnCrash();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(kvhost::Utf8(reinterpret_cast<const char16_t*>(argv[i])));
  return kvhost::Main(args);
}
#else
int main(int argc, char** argv) {
  kvhost::ExitOnCrash();
  return kvhost::Main(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
