// kvhost's exit statuses, for every command: verdicts that a CI system acts
// on, and the statuses of a run that did not finish, which are never a verdict.
#pragma once

namespace kvhost {

enum class ExitStatus : int {
  kDone = 0,
  kUnmet = 1,       // an unmet expectation, or an action the module lacks
  kDiffer = 1,      // diff: A and B do not agree on every case
  kBadInput = 2,    // bad input, a module that cannot be loaded, output that cannot be written
  kCrashed = 70,    // a fault of kvhost or of the module it runs (Crash.h)
  kCutShort = 71,   // the process was ended before the run finished: the module called exit (Crash.h)
  kTimedOut = 124,  // an action did not return within the time limit (Running.h), as timeout(1) ends
};

constexpr int Code(ExitStatus status) { return static_cast<int>(status); }

}  // namespace kvhost
