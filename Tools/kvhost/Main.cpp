// kvhost: loads the module, plays the SetupHost's part around it on a
// simulated computer, and shows what the module did. Its commands and their
// help are the table of cli/Commands.cpp, its options that of
// cli/CommandLine.cpp, its exit statuses base/ExitStatus.h; the guide,
// Tools/kvhost/README.md, describes them.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "Crash.h"
#include "Errors.h"
#include "ExitStatus.h"
#include "Running.h"
#include "Text.h"
#include "setuphostsim/Text.h"

namespace kvhost {
namespace {

int Main(const std::vector<std::string>& args) {
  Console console;
  ExitStatus status = ExitStatus::kDone;
  try {
    const CommandLine line = ParseCommandLine(args);
    if (line.options.timeLimit) SetTimeLimit(*line.options.timeLimit);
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
  for (int i = 1; i < argc; ++i) {
    const sim::Converted<std::string> arg = sim::ToUtf8(reinterpret_cast<const char16_t*>(argv[i]));
    if (!arg.ok()) {
      // No name, value or file name that kvhost takes is such a text; shown as U+FFFD, it would be another.
      std::fprintf(stderr, "kvhost: argument %d is not well-formed UTF-16 (an unpaired surrogate at %u)\n", i,
                   static_cast<unsigned>(arg.firstIllFormed + 1));
      kvhost::RunFinished();
      return kvhost::Code(kvhost::ExitStatus::kBadInput);
    }
    args.push_back(arg.text);
  }
  const int status = kvhost::Main(args);
  kvhost::RunFinished();
  return status;
}
#else
int main(int argc, char** argv) {
  kvhost::ExitOnCrash();
  const int status = kvhost::Main(std::vector<std::string>(argv + 1, argv + argc));
  kvhost::RunFinished();
  return status;
}
#endif
