// What kvhost is running, for the one line of a run that does not finish:
// the place (a scenario's step) and the module's action being called. Each
// call of an action runs under a time limit, watched by a thread of its own;
// past it kvhost says where it was and ends with ExitStatus::kTimedOut: a
// call that never returns cannot be stopped, and the process it runs in can
// no longer be trusted.
#pragma once

#include <chrono>
#include <string>

#include "ExitStatus.h"

namespace kvhost {

// The longest one call of an action may take by default; --time-limit sets another.
constexpr std::chrono::seconds kDefaultTimeLimit{60};
// 0: no limit.
void SetTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds TimeLimit();

// Where kvhost is while it lives ("examples/a.json: step 3 (label)"); the
// innermost counts. One thread sets places: the one that calls the module.
class Place {
 public:
  explicit Place(std::string text);
  ~Place();
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
};

// One call of the module's action `action` (a name of the module's exports),
// timed while it lasts.
class ModuleCall {
 public:
  explicit ModuleCall(const char* action);
  ~ModuleCall();
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;
};

// "PLACE: ACTION" of the call running now, or the place alone, or empty.
std::string RunningNow();
// The action being called now, or null.
const char* ActionNow();

// Ends the process with ExitStatus::kCutShort and the line that says where
// it was: the module has ended the process (exit, ExitProcess) before the run finished.
[[noreturn]] void EndCutShort();

// Ends the process at once with `status`, after the trace written so far
// and "kvhost: LINE" on standard error; nothing else runs, neither the
// module's code nor handlers at exit.
[[noreturn]] void EndProcess(ExitStatus status, const std::string& line);

}  // namespace kvhost
