// kvhost's exit statuses, for every command: verdicts that a CI system acts
// on, and the one status of a crash, which is never a verdict.
#pragma once

namespace kvhost {

enum class ExitStatus : int {
  kDone = 0,
  kUnmet = 1,     // an unmet expectation, or an action the module lacks
  kDiffer = 1,    // diff: A and B do not agree on every case
  kBadInput = 2,  // bad input, a module that cannot be loaded, output that cannot be written
  kCrashed = 70,  // a fault of kvhost or of the module it runs (Crash.h)
};

constexpr int Code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace kvhost
